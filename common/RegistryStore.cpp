/*
 * Holds the parts of the registry interface that need no stored keys: the test for a root number,
 * the texts of the result codes and the default answer to a remote connection.
 */
#include "common/RegistryStore.h"

bool IsRegRootKey(std::int32_t root)
{
    // The roots are consecutive, and as signed numbers they are negative, from -2147483648 to
    // -2147483642, so 0 and positive numbers fail.
    return root >= HkeyClassesRoot && root <= HkeyDynData;
}

std::string RegErrorText(std::int32_t code)
{
    switch (code) {
    case RegSuccess:
        return "The operation completed successfully.";
    case RegFileNotFound:
        return "The system cannot find the file specified.";
    case RegAccessDenied:
        return "Access is denied.";
    case RegInvalidHandle:
        return "The handle is invalid.";
    case RegInvalidData:
        return "The data is invalid.";
    case RegBadNetPath:
        return "The network path was not found.";
    case RegInvalidParameter:
        return "The parameter is incorrect.";
    case RegMoreData:
        return "More data is available.";
    case RegNoMoreItems:
        return "No more data is available.";
    case RegBadDb:
        return "The configuration registry database is corrupt.";
    default:
        return "Unknown error " + std::to_string(code);
    }
}

// A store that does not override this reaches no other computer, whatever the name or root.
std::int32_t RegistryStore::ConnectRegistry(const std::string&, std::int32_t, RegistryStore*& remote)
{
    remote = nullptr;
    return RegBadNetPath;
}
