// cRegistry: reading and writing single registry values, testing, creating and deleting keys, listing a
// key's values and subkeys, and registering a file type with its shell verbs, over a RegistryStore.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "common/OneBasedList.h"
#include "common/RegistryStore.h"

using RegByteArray = std::vector<std::uint8_t>;

// A value as the class reads and writes it: empty, text (Windows-1252), a 16- or 32-bit integer, or bytes.
using RegVariant = std::variant<std::monostate, std::string, std::int16_t, std::int32_t, RegByteArray>;

// The value as text: empty for empty, the text itself, an integer in decimal, the bytes as characters.
std::string RegVariantText(const RegVariant& value);

// The numbers of the errors the class raises.
enum RegistryErrorNumber : std::int32_t {
    RegistryErrFailed = 26001,
    RegistryErrWriteFailed = static_cast<std::int32_t>(0x800469A9u),     // -2147194455
    RegistryErrEnumerate = static_cast<std::int32_t>(0x800469AAu),       // -2147194454
    RegistryErrParameterList = static_cast<std::int32_t>(0x800469ACu),   // -2147194452
    RegistryErrClassNotDefined = static_cast<std::int32_t>(0x800469ADu), // -2147194451
};

// An error of the class: its number, its source (the program's name followed by ".cRegistry") and its
// description. Number 0 means no error.
struct RegistryErrorInfo {
    std::int32_t Number = 0;
    std::string Source;
    std::string Description;
};

// The exception by which the class raises an error to its caller.
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(RegistryErrorInfo info);
    const RegistryErrorInfo& Info() const { return info_; }
    std::int32_t Number() const { return info_.Number; }
    const std::string& Source() const { return info_.Source; }
    const std::string& Description() const { return info_.Description; }

private:
    RegistryErrorInfo info_;
};

// One object holds the address of the value it works on (ClassKey, SectionKey, ValueKey, Machine) and the
// options of the next read or write (ValueType, Default). Every property starts at zero or empty. Set the
// address (and ValueType before a write, Default before a read), then call the operation. No key stays
// open between calls.
class cRegistry {
public:
    // programName is the program's executable name; errors carry programName + ".cRegistry" as source.
    cRegistry(RegistryStore& store, std::string programName);

    // The remote computer, with its leading "\\"; empty means the local registry. Setting a name of fewer
    // than 3 characters clears it; a name without the leading "\\" gets them.
    const std::string& Machine() const { return machine_; }
    void Machine(const std::string& sMachine);

    // Whether SectionKey opens under ClassKey for query access.
    bool KeyExists();
    // Creates (or opens) SectionKey under ClassKey; raises RegistryErrFailed when it cannot.
    bool CreateKey();
    // Deletes SectionKey (a key without subkeys); raises RegistryErrFailed when it cannot.
    bool DeleteKey();
    // Deletes the value ValueKey of SectionKey; raises RegistryErrFailed when the key cannot be opened or
    // the value cannot be deleted.
    bool DeleteValue();

    // Reads the value; Default when it cannot be read (ValueType then stays), else ValueType becomes the
    // stored type. Texts come without their terminating zero byte (expanded for REG_EXPAND_SZ), REG_DWORD
    // and REG_DWORD_BIG_ENDIAN as 32-bit integers, every other type as its bytes.
    RegVariant Value();
    // Writes the value as ValueType says (creating the key): texts (REG_EXPAND_SZ when they hold a %...%
    // reference), bytes for REG_BINARY, 16- and 32-bit integers as REG_DWORD. Raises on failure.
    void Value(const RegVariant& vValue);

    // The names of the key's values (1-based) and their count; a missing key gives none. Always true.
    bool EnumerateValues(OneBasedList<std::string>& sKeyNames, std::int32_t& iKeyCount);
    // The names of the key's subkeys (1-based) and their count; a missing key gives none. Always true;
    // raises RegistryErrEnumerate when the store fails while listing.
    bool EnumerateSections(OneBasedList<std::string>& sSect, std::int32_t& iSectCount);

    // Registers the file type sAssociation as class sClassName opened by the program sExePath, with the
    // verbs asked for and the icon lDefaultIconIndex (none when -1 or less).
    void CreateEXEAssociation(const std::string& sExePath, const std::string& sClassName,
                              const std::string& sClassDescription, const std::string& sAssociation,
                              const std::string& sOpenMenuText = "", bool bSupportPrint = false,
                              const std::string& sPrintMenuText = "", bool bSupportNew = false,
                              const std::string& sNewMenuText = "", bool bSupportInstall = false,
                              const std::string& sInstallMenuText = "", std::int32_t lDefaultIconIndex = -1);
    // Adds verbs to a registered class: vItems are triples of verb name, menu text and command. Errors are
    // not raised: they are left in LastError().
    void CreateAdditionalEXEAssociations(const std::string& sClassName, const std::vector<RegVariant>& vItems);

    std::int32_t ValueType() const { return valueType_; }
    void ValueType(std::int32_t eValueType) { valueType_ = eValueType; }
    std::int32_t ClassKey() const { return classKey_; }
    void ClassKey(std::int32_t eKey) { classKey_ = eKey; }
    const std::string& SectionKey() const { return sectionKey_; }
    void SectionKey(const std::string& sSectionKey) { sectionKey_ = sSectionKey; }
    const std::string& ValueKey() const { return valueKey_; }
    void ValueKey(const std::string& sValueKey) { valueKey_ = sValueKey; }

    // Sets the five properties in this order, then reads the value.
    RegVariant ValueEx(std::int32_t classKey, const std::string& sectionKey, const std::string& valueKey,
                       std::int32_t valueType, const RegVariant& defaultValue);
    // Sets the five properties, then writes newValue (Default instead when it is REG_SZ and empty as text).
    void ValueEx(std::int32_t classKey, const std::string& sectionKey, const std::string& valueKey,
                 std::int32_t valueType, const RegVariant& defaultValue, const RegVariant& newValue);

    const RegVariant& Default() const { return default_; }
    void Default(const RegVariant& vDefault) { default_ = vDefault; }

    // The error left by CreateAdditionalEXEAssociations (Number 0 when it ended without one).
    const RegistryErrorInfo& LastError() const { return lastError_; }

private:
    // Writes text as the default-style value of SectionKey under HKEY_CLASSES_ROOT and under
    // HKEY_LOCAL_MACHINE "SOFTWARE\Classes\"; ClassKey is left at HKEY_LOCAL_MACHINE.
    void SetClassValue(const std::string& sValue);
    static std::int32_t SwapEndian(std::int32_t value);
    // Text with its %NAME% references replaced by the environment's values (unknown ones stay).
    static std::string ExpandEnvStr(const std::string& text);

    [[noreturn]] void Raise(std::int32_t number, const std::string& description) const;
    std::string KeyText() const;
    std::string WriteFailureText(const RegVariant& value) const;

    RegistryStore& store_;
    std::string source_;
    std::string machine_;
    std::int32_t classKey_ = 0;
    std::string sectionKey_;
    std::string valueKey_;
    std::int32_t valueType_ = RegNone;
    RegVariant default_;
    RegistryErrorInfo lastError_;
};
