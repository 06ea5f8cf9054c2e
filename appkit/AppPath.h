// The program folder: every data path of a program ("Theaters/", "TAPES/", ini files) hangs on it.
#pragma once

#include <filesystem>

// The folder named by HALVERN_HOME when it is set and not empty, else the folder of the executable.
std::filesystem::path AppPath();
