// Files of the display that do not read cleanly: their bytes are kept in a copy before the program saves
// over them, and the user is told which file it was and where the copy is.
#pragma once

#include <filesystem>
#include <string>

// A file whose reading met something its layout does not allow (a missing section or key, a line that is
// neither a section nor a key, a NUL byte, a wrong length). It was read as far as it goes.
struct FileFault {
    std::filesystem::path File;
    std::string What; // for the user: "the section [CONNLIST2] is missing"
};

struct KeptFault {
    // A copy holds the file's bytes, so the program may save over the file. When false, no copy could be
    // made and the file must be kept as it is.
    bool Copied = false;
    std::string Text; // what the user is told (Windows-1252)
};

// Copies the file aside ("<name>.damaged", or ".damaged2" ... when taken) and says which file did not
// read cleanly, why, and where its copy is; or, when no copy can be made, that it will not be saved over.
KeptFault KeepDamagedFile(const FileFault& fault);
