/*
 * Tries to copy a badly read file aside and builds the user's message from the outcome. The Copied
 * flag and the text must agree, since the flag decides whether the program may save over the file.
 */
#include "display/base/FileFaults.h"

#include "common/DamagedFile.h"
#include "common/FileUtil.h"

KeptFault KeepDamagedFile(const FileFault& fault)
{
    const std::string told = "The file \"" + FromFsPath(fault.File) + "\" does not read cleanly: " + fault.What + ".\n";
    const Result<std::filesystem::path> copy = CopyAside(fault.File);
    if (!copy) {
        return {false, told + "It was read as far as it goes. It could not be copied aside (" + copy.Error() +
                           "), so it is kept as it is and not saved over."};
    }
    return {true, told +
                      "It was read as far as it goes, and it will be saved again from what was read; the file "
                      "as it was is kept as \"" +
                      FromFsPath(*copy) + "\"."};
}
