/*
 * Gives access to a RegistryStore through properties that name the current place: class key,
 * section, value name, value type and default. Callers set these first and the operations then act
 * on them, so a method that changes one of them also affects the next call. The two Value methods
 * convert between RegVariant and stored bytes, and the file association methods write their
 * entries through SetClassValue, which calls Value twice. A failed write or delete raises a
 * RegistryError through Raise, while a failed read returns the default;
 * CreateAdditionalEXEAssociations keeps such an error in lastError_ instead.
 */
#include "common/Registry.h"

#include <cstdlib>
#include <utility>

#include "common/Cp1252.h"
#include "common/TextUtil.h"

namespace {

// The key path below which HKEY_LOCAL_MACHINE keeps the registered file types.
const char* const MachineClassesKey = "SOFTWARE\\Classes\\";

// The description Windows gives an error raised without one.
const char* const NoOwnDescription = "Application-defined or object-defined error";

// Takes at most four bytes, lowest first; missing ones count as zero, so the bytes 01 02 give
// 0x0201 = 513 and empty data gives 0.
std::uint32_t LittleEndian32(const std::string& data)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
        // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // over the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return value;
}

std::string LittleEndianBytes(std::uint32_t value)
{
    std::string data(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return data;
}

// A text is stored as REG_EXPAND_SZ when it holds a "%" and another "%" at least two places after it
// (so "%%" alone is not a reference).
bool HoldsEnvReference(const std::string& text)
{
    // A search that starts past the end finds nothing, so a "%" as the last character is handled
    // without a length check.
    std::size_t first = text.find('%');
    return first != std::string::npos && text.find('%', first + 2) != std::string::npos;
}

// A stored text without its terminating zero byte. Data that lacks the terminator keeps all its bytes.
std::string StoredText(const std::string& data)
{
    // Just one zero byte is dropped. A multi-string keeps its inner separators: "a\0b\0\0" becomes
    // "a\0b\0".
    if (!data.empty() && data.back() == '\0') {
        return data.substr(0, data.size() - 1);
    }
    return data;
}

// Restores a text property when the operation that changed it ends, also by an error.
class RestoreText {
public:
    explicit RestoreText(std::string& target) : target_(target), saved_(target) {}
    ~RestoreText() { target_ = std::move(saved_); }
    RestoreText(const RestoreText&) = delete;
    RestoreText& operator=(const RestoreText&) = delete;

private:
    std::string& target_;
    std::string saved_;
};

} // namespace

// Numbers become decimal text and bytes are taken over one by one as characters. A variant holding
// none of the four kinds gives an empty text, which the ValueEx that writes treats like an empty
// string.
std::string RegVariantText(const RegVariant& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* small = std::get_if<std::int16_t>(&value)) {
        return std::to_string(*small);
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* bytes = std::get_if<RegByteArray>(&value)) {
        return std::string(bytes->begin(), bytes->end());
    }
    return {};
}

// The base class is initialised before info_, so Description is read before info is moved from.
RegistryError::RegistryError(RegistryErrorInfo info) : std::runtime_error(info.Description), info_(std::move(info)) {}

cRegistry::cRegistry(RegistryStore& store, std::string programName)
    : store_(store), source_(std::move(programName) + ".cRegistry")
{
}

// Does not return. Callers rely on that, for example where Value uses a pointer right after the
// null check that raises.
void cRegistry::Raise(std::int32_t number, const std::string& description) const
{
    throw RegistryError(RegistryErrorInfo{number, source_, description});
}

// The quote before the section is left open so that a caller can go on with "',Key: '". Class key
// 5 and section "App" give '5',Section: 'App.
std::string cRegistry::KeyText() const
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    return '\'' + std::to_string(classKey_) + "',Section: '" + sectionKey_;
}

std::string cRegistry::WriteFailureText(const RegVariant& value) const
{
    return "Failed to set registry value Key: " + KeyText() + "',Key: '" + valueKey_ + "' to value: '" +
           RegVariantText(value) + "'";
}

void cRegistry::Machine(const std::string& sMachine)
{
    // Fewer than three characters, which includes a bare "\\", select the local registry. "PC1"
    // becomes "\\PC1", and a name that already starts with two backslashes is kept as it is.
    if (sMachine.size() < 3) {
        machine_.clear();
    } else if (sMachine.rfind("\\\\", 0) == 0) {
        machine_ = sMachine;
    } else {
        machine_ = "\\\\" + sMachine;
    }
}

bool cRegistry::KeyExists()
{
    // False means that the key could not be opened for reading, whatever the reason. The question
    // goes to store_ directly, without the connection to machine_ that Value makes.
    return store_.OpenKey(classKey_, sectionKey_, KeyQueryValue) == RegSuccess;
}

bool cRegistry::CreateKey()
{
    if (store_.CreateKey(classKey_, sectionKey_) != RegSuccess) {
        Raise(RegistryErrFailed, "Failed to create registry Key: '" + sectionKey_);
    }
    return true;
}

bool cRegistry::DeleteKey()
{
    if (store_.DeleteKey(classKey_, sectionKey_) != RegSuccess) {
        Raise(RegistryErrFailed, "Failed to delete registry Key: " + KeyText());
    }
    return true;
}

bool cRegistry::DeleteValue()
{
    // Opening the key first gives a missing or inaccessible key its own message, distinct from a
    // failure to delete the value.
    if (store_.OpenKey(classKey_, sectionKey_, KeyAllBasic) != RegSuccess) {
        Raise(RegistryErrFailed, "Failed to open key " + KeyText() + "' for delete access");
    }
    if (store_.DeleteValue(classKey_, sectionKey_, valueKey_) != RegSuccess) {
        Raise(RegistryErrFailed, "Failed to delete registry Key: " + KeyText() + "',Key: '" + valueKey_);
    }
    return true;
}

// Reading never raises an error of its own for a failed connection or query; the caller gets
// default_ and valueType_ stays unchanged.
RegVariant cRegistry::Value()
{
    RegistryStore* source = &store_;
    if (!machine_.empty() && store_.ConnectRegistry(machine_, classKey_, source) != RegSuccess) {
        return default_;
    }
    RegValueData stored;
    std::int32_t code = source->QueryValue(classKey_, sectionKey_, valueKey_, stored);
    if (code != RegSuccess && code != RegMoreData) {
        return default_;
    }
    // The stored type replaces the one the caller set, so a later write through Value follows the
    // type found here.
    valueType_ = stored.Type;
    switch (stored.Type) {
    case RegSz:
    case RegMultiSz:
        return StoredText(stored.Data);
    case RegExpandSz:
        // The caller receives the expanded text; writing that result back stores the expansion,
        // not the original reference.
        return ExpandEnvStr(StoredText(stored.Data));
    case RegDword:
        return static_cast<std::int32_t>(LittleEndian32(stored.Data));
    case RegDwordBigEndian:
        // The first stored byte is the highest. The bytes 00 00 00 01 are read as 0x01000000 and
        // swapped to 1.
        return SwapEndian(static_cast<std::int32_t>(LittleEndian32(stored.Data)));
    default:
        return RegByteArray(stored.Data.begin(), stored.Data.end());
    }
}

void cRegistry::Value(const RegVariant& vValue)
{
    RegistryStore* target = &store_;
    if (!machine_.empty() && store_.ConnectRegistry(machine_, classKey_, target) != RegSuccess) {
        Raise(RegistryErrWriteFailed, WriteFailureText(vValue));
    }
    // The key is created before the value is looked at, so it exists even when the value is then
    // refused or skipped.
    if (target->CreateKey(classKey_, sectionKey_) != RegSuccess) {
        Raise(RegistryErrFailed, WriteFailureText(vValue));
    }
    std::int32_t code = RegSuccess;
    switch (valueType_) {
    case RegSz:
    case RegExpandSz: {
        std::string text = RegVariantText(vValue);
        // The text decides the stored type, not valueType_: "%TEMP%\x" is stored as RegExpandSz
        // even under RegSz, and plain text as RegSz even under RegExpandSz.
        RegValueData data{HoldsEnvReference(text) ? RegExpandSz : RegSz, text + '\0'};
        code = target->SetValue(classKey_, sectionKey_, valueKey_, data);
        break;
    }
    case RegBinary: {
        const auto* bytes = std::get_if<RegByteArray>(&vValue);
        if (bytes == nullptr) {
            Raise(RegistryErrFailed, NoOwnDescription);
        }
        RegValueData data{RegBinary, std::string(bytes->begin(), bytes->end())};
        code = target->SetValue(classKey_, sectionKey_, valueKey_, data);
        break;
    }
    case RegDword:
    case RegDwordBigEndian: {
        std::uint32_t number = 0;
        if (const auto* small = std::get_if<std::int16_t>(&vValue)) {
            // Widening through a signed 32-bit number keeps the sign: -1 becomes 0xFFFFFFFF, not
            // 0x0000FFFF.
            number = static_cast<std::uint32_t>(static_cast<std::int32_t>(*small));
        } else if (const auto* whole = std::get_if<std::int32_t>(&vValue)) {
            number = static_cast<std::uint32_t>(*whole);
        } else {
            return; // a value of another kind writes nothing
        }
        // Both number types are stored as RegDword with the lowest byte first, so no swap is made
        // here.
        code = target->SetValue(classKey_, sectionKey_, valueKey_, RegValueData{RegDword, LittleEndianBytes(number)});
        break;
    }
    // Types such as RegMultiSz can be read but not written; the code set here leads to the error
    // below.
    default:
        code = RegInvalidData;
        break;
    }
    if (code != RegSuccess) {
        Raise(RegistryErrWriteFailed, WriteFailureText(vValue));
    }
}

// The result is true even when the key cannot be opened, so only iKeyCount tells whether names
// were found. sKeyNames is filled from index 1.
bool cRegistry::EnumerateValues(OneBasedList<std::string>& sKeyNames, std::int32_t& iKeyCount)
{
    sKeyNames.Clear();
    iKeyCount = 0;
    if (store_.OpenKey(classKey_, sectionKey_, KeyQueryValue) != RegSuccess) {
        return true;
    }
    RegKeyInfo info;
    if (store_.QueryInfoKey(classKey_, sectionKey_, info) != RegSuccess) {
        return true;
    }
    for (std::uint32_t index = 0;; ++index) {
        std::string name;
        // Indexes are tried upwards until a call fails. A name longer than the maximum queried
        // above ends the list too.
        if (store_.EnumValue(classKey_, sectionKey_, index, name) != RegSuccess ||
            name.size() > info.MaxValueNameLength) {
            break;
        }
        sKeyNames.Add(name);
        ++iKeyCount;
    }
    return true;
}

bool cRegistry::EnumerateSections(OneBasedList<std::string>& sSect, std::int32_t& iSectCount)
{
    // Names are read into a buffer of this many characters, the terminating zero included.
    constexpr std::size_t NameBufferSize = 255;
    sSect.Clear();
    iSectCount = 0;
    if (store_.OpenKey(classKey_, sectionKey_, KeyEnumerateSubKeys) != RegSuccess) {
        return true;
    }
    for (std::uint32_t index = 0;; ++index) {
        std::string name;
        std::int32_t code = store_.EnumKey(classKey_, sectionKey_, index, name);
        if (code == RegNoMoreItems || code == RegMoreData) {
            break;
        }
        // Unlike EnumerateValues, an unexpected code raises an error here; names added before it
        // stay in the list.
        if (code != RegSuccess) {
            Raise(RegistryErrEnumerate, RegErrorText(code));
        }
        if (name.size() >= NameBufferSize) {
            break; // the name does not fit the buffer: the list ends here
        }
        sSect.Add(name.substr(0, name.find('\0')));
        ++iSectCount;
    }
    return true;
}

// Writes the text below HkeyClassesRoot and again below the machine's classes key, so section
// ".abc" also goes to "SOFTWARE\Classes\.abc". If the first write raises, the second is not tried.
// The section is restored afterwards, but classKey_ stays at HkeyLocalMachine. valueKey_ and
// valueType_ must be set beforehand.
void cRegistry::SetClassValue(const std::string& sValue)
{
    RestoreText restore(sectionKey_);
    const std::string section = sectionKey_;
    classKey_ = HkeyClassesRoot;
    Value(sValue);
    classKey_ = HkeyLocalMachine;
    sectionKey_ = MachineClassesKey + section;
    Value(sValue);
}

void cRegistry::CreateEXEAssociation(const std::string& sExePath, const std::string& sClassName,
                                     const std::string& sClassDescription, const std::string& sAssociation,
                                     const std::string& sOpenMenuText, bool bSupportPrint,
                                     const std::string& sPrintMenuText, bool bSupportNew,
                                     const std::string& sNewMenuText, bool bSupportInstall,
                                     const std::string& sInstallMenuText, std::int32_t lDefaultIconIndex)
{
    std::string program = Trim(sExePath);
    if (program.empty() || program.front() != '"') {
        program.insert(program.begin(), '"');
    }
    // The length check matters for an empty path: it is a single quote character by now, which
    // would otherwise pass as its own closing quote.
    if (program.size() < 2 || program.back() != '"') {
        program.push_back('"');
    }
    // The quotes keep a document path with spaces together as one argument. The lone "%" does not
    // count as an environment reference, so it does not turn the command into RegExpandSz.
    const std::string quotedArgument = "\"%1\"";
    // An empty value name addresses the default value of a key, where Windows looks for class
    // names, menu texts and commands.
    valueKey_.clear();
    valueType_ = RegSz;
    auto set = [&](const std::string& section, const std::string& text) {
        sectionKey_ = section;
        SetClassValue(text);
    };
    auto orDefault = [](const std::string& text, const std::string& fallback) {
        return text.empty() ? fallback : text;
    };
    const std::string shell = sClassName + "\\shell\\";
    set("." + sAssociation, sClassName);
    set(sClassName, sClassDescription);
    set(shell + "open", orDefault(sOpenMenuText, "&Open"));
    set(shell + "open\\command", program + " " + quotedArgument);
    if (bSupportPrint) {
        set(shell + "print", orDefault(sPrintMenuText, "&Print"));
        set(shell + "print\\command", program + " /p " + quotedArgument);
    }
    if (bSupportInstall) {
        set(shell + "add", orDefault(sInstallMenuText, "&Install " + sAssociation));
        set(shell + "add\\command", program + " /a " + quotedArgument);
    }
    if (bSupportNew) {
        set(shell + "new", orDefault(sNewMenuText, "&New"));
        set(shell + "new\\command", program + " /n " + quotedArgument);
    }
    // An index of -1 or less writes no icon entry.
    if (lDefaultIconIndex > -1) {
        set(sClassName + "\\DefaultIcon", program + "," + std::to_string(lDefaultIconIndex));
    }
}

void cRegistry::CreateAdditionalEXEAssociations(const std::string& sClassName, const std::vector<RegVariant>& vItems)
{
    lastError_ = RegistryErrorInfo{};
    // Items come in threes: verb, menu text, command. An empty list passes this check and then
    // only tests that the class exists.
    if (vItems.size() % 3 != 0) {
        lastError_ = RegistryErrorInfo{
            RegistryErrParameterList, source_,
            "Invalid parameter list passed to CreateAdditionalEXEAssociations - expected Name/Text/Command"};
        return;
    }
    classKey_ = HkeyClassesRoot;
    sectionKey_ = sClassName;
    if (!KeyExists()) {
        lastError_ = RegistryErrorInfo{RegistryErrClassNotDefined, source_,
                                       "Error - attempt to create additional associations before class defined."};
        return;
    }
    valueKey_.clear();
    valueType_ = RegSz;
    // Errors end up in lastError_ rather than with the caller. Entries written before the failing
    // one are not undone.
    try {
        for (std::size_t i = 0; i + 2 < vItems.size(); i += 3) {
            const std::string verb = sClassName + "\\shell\\" + RegVariantText(vItems[i]);
            sectionKey_ = verb;
            SetClassValue(RegVariantText(vItems[i + 1]));
            sectionKey_ = verb + "\\command";
            SetClassValue(RegVariantText(vItems[i + 2]));
        }
    } catch (const RegistryError& error) {
        lastError_ = error.Info();
    }
}

RegVariant cRegistry::ValueEx(std::int32_t classKey, const std::string& sectionKey, const std::string& valueKey,
                              std::int32_t valueType, const RegVariant& defaultValue)
{
    ClassKey(classKey);
    SectionKey(sectionKey);
    ValueKey(valueKey);
    // This type lasts only until a successful read, as Value then sets the stored one.
    ValueType(valueType);
    Default(defaultValue);
    return Value();
}

void cRegistry::ValueEx(std::int32_t classKey, const std::string& sectionKey, const std::string& valueKey,
                        std::int32_t valueType, const RegVariant& defaultValue, const RegVariant& newValue)
{
    ClassKey(classKey);
    SectionKey(sectionKey);
    ValueKey(valueKey);
    ValueType(valueType);
    Default(defaultValue);
    // An empty new text is replaced by the default, but only for RegSz; under other types newValue
    // is passed on unchanged.
    if (valueType_ == RegSz && RegVariantText(newValue).empty()) {
        Value(default_);
    } else {
        Value(newValue);
    }
}

std::int32_t cRegistry::SwapEndian(std::int32_t value)
{
    // Unsigned bits make the right shifts fill with zeros, also for negative values. 0x12345678
    // becomes 0x78563412.
    auto bits = static_cast<std::uint32_t>(value);
    bits = ((bits & 0xFFu) << 24) | ((bits & 0xFF00u) << 8) | ((bits >> 8) & 0xFF00u) | (bits >> 24);
    return static_cast<std::int32_t>(bits);
}

// Scans text once from left to right. Inserted values are not searched again, so a "%" inside a
// variable's value stays as it is.
std::string cRegistry::ExpandEnvStr(const std::string& text)
{
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find('%', pos);
        if (open == std::string::npos) {
            result += text.substr(pos);
            break;
        }
        result += text.substr(pos, open - pos);
        std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            result += text.substr(open);
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name is treated as unknown without asking the environment, so "%%" comes out
        // unchanged.
        const char* found = name.empty() ? nullptr : std::getenv(Cp1252ToUtf8(name).c_str());
        if (found != nullptr) {
            result += Utf8ToCp1252(found);
            pos = close + 1;
        } else {
            // An unknown name stays as written; its closing "%" may open the next reference.
            result += text.substr(open, close - open);
            // Going on at the closing "%" lets it open a new pair: in "%NONE%PATH%" with NONE
            // unknown, "%NONE" is copied and "%PATH%" is still expanded. The position moves
            // forward on every pass because close lies after open.
            pos = close;
        }
    }
    return result;
}
