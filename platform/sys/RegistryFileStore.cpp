#include "platform/sys/RegistryFileStore.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"

namespace {

constexpr std::string_view Magic{"HLVREG1\0", 8};
constexpr std::uintmax_t MaxFileBytes = 64u * 1024u * 1024u;
// Smallest key and value records: a 16-bit name length and two 32-bit counts or a type and a length.
constexpr std::size_t MinKeyBytes = 2 + 4 + 4;
constexpr std::size_t MinValueBytes = 2 + 4 + 4;

std::uint64_t Checksum(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void WriteKey(ByteWriter& out, const RegistryKeyNode& key)
{
    out.U16(static_cast<std::uint16_t>(key.Name.size()));
    out.Bytes(key.Name);
    out.U32(static_cast<std::uint32_t>(key.Values.size()));
    for (const auto& entry : key.Values) {
        out.U16(static_cast<std::uint16_t>(entry.Name.size()));
        out.Bytes(entry.Name);
        out.I32(entry.Value.Type);
        out.U32(static_cast<std::uint32_t>(entry.Value.Data.size()));
        out.Bytes(entry.Value.Data);
    }
    out.U32(static_cast<std::uint32_t>(key.SubKeys.size()));
    for (const auto& sub : key.SubKeys) {
        WriteKey(out, sub);
    }
}

bool HasDuplicateName(const std::vector<std::string>& names)
{
    std::vector<std::string> upper;
    upper.reserve(names.size());
    for (const auto& name : names) {
        upper.push_back(Cp1252Upper(name));
    }
    std::sort(upper.begin(), upper.end());
    return std::adjacent_find(upper.begin(), upper.end()) != upper.end();
}

// Reads one key; false (with the reason in in's error) when the data is damaged.
bool ReadKey(ByteReader& in, RegistryKeyNode& key, std::size_t depth)
{
    if (depth > RegMaxKeyDepth) {
        in.Fail("keys nested too deep");
        return false;
    }
    const std::uint16_t nameLength = in.U16();
    if (depth > 0 && (nameLength == 0 || nameLength > RegMaxKeyNameLength)) {
        in.Fail("a key name of length " + std::to_string(nameLength));
        return false;
    }
    key.Name = in.Bytes(nameLength);
    if (depth > 0 && key.Name.find('\\') != std::string::npos) {
        in.Fail("a key name holding \"\\\"");
        return false;
    }
    const std::uint32_t valueCount = in.U32();
    if (!in.CheckCount(valueCount, MinValueBytes, in.Remaining(), "values")) {
        return false;
    }
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < valueCount && in.Ok(); ++i) {
        RegistryValueEntry entry;
        const std::uint16_t length = in.U16();
        if (length > RegMaxValueNameLength) {
            in.Fail("a value name of length " + std::to_string(length));
            return false;
        }
        entry.Name = in.Bytes(length);
        entry.Value.Type = in.I32();
        const std::uint32_t dataLength = in.U32();
        if (!in.Need(dataLength, "value data")) {
            return false;
        }
        entry.Value.Data = in.Bytes(dataLength);
        names.push_back(entry.Name);
        key.Values.push_back(std::move(entry));
    }
    if (HasDuplicateName(names)) {
        in.Fail("two values of the same name in key \"" + key.Name + "\"");
        return false;
    }
    const std::uint32_t subCount = in.U32();
    if (!in.CheckCount(subCount, MinKeyBytes, in.Remaining(), "subkeys")) {
        return false;
    }
    names.clear();
    for (std::uint32_t i = 0; i < subCount && in.Ok(); ++i) {
        RegistryKeyNode sub;
        if (!ReadKey(in, sub, depth + 1)) {
            return false;
        }
        names.push_back(sub.Name);
        key.SubKeys.push_back(std::move(sub));
    }
    if (HasDuplicateName(names)) {
        in.Fail("two subkeys of the same name in key \"" + key.Name + "\"");
        return false;
    }
    std::stable_sort(key.SubKeys.begin(), key.SubKeys.end(), [](const RegistryKeyNode& a, const RegistryKeyNode& b) {
        return Cp1252Upper(a.Name) < Cp1252Upper(b.Name);
    });
    return in.Ok();
}

bool IsEmpty(const RegistryKeyNode& key)
{
    return key.Values.empty() && key.SubKeys.empty();
}

} // namespace

RegistryFileStore::RegistryFileStore(std::filesystem::path file, Mode mode) : file_(std::move(file)), mode_(mode)
{
    Refresh();
}

std::filesystem::path RegistryFileStore::DefaultPath(const std::filesystem::path& appPath)
{
    const char* fromEnvironment = std::getenv("HALVERN_REGISTRY");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return std::filesystem::path(fromEnvironment);
    }
    return appPath / "registry.dat";
}

std::string RegistryFileStore::Serialize(const RegistryTree& tree)
{
    ByteWriter body;
    std::uint32_t count = 0;
    for (const auto& [root, key] : tree) {
        count += IsEmpty(key) ? 0 : 1;
    }
    body.U32(count);
    for (const auto& [root, key] : tree) {
        if (!IsEmpty(key)) {
            body.I32(root);
            WriteKey(body, key);
        }
    }
    const std::string bodyBytes = body.Text();
    ByteWriter out;
    out.Bytes(Magic);
    out.U64(Checksum(bodyBytes));
    out.Bytes(bodyBytes);
    return out.Text();
}

Result<RegistryTree> RegistryFileStore::Parse(const std::string& bytes)
{
    if (bytes.size() < Magic.size() + 8 || std::string_view(bytes).substr(0, Magic.size()) != Magic) {
        return Result<RegistryTree>::Fail("it is not a registry file");
    }
    ByteReader header(std::string_view(bytes).substr(Magic.size(), 8));
    const std::uint64_t checksum = header.U64();
    const std::string_view body = std::string_view(bytes).substr(Magic.size() + 8);
    if (Checksum(body) != checksum) {
        return Result<RegistryTree>::Fail("its checksum does not match its content");
    }
    ByteReader in(body);
    RegistryTree tree;
    const std::uint32_t rootCount = in.U32();
    in.CheckCount(rootCount, 4 + MinKeyBytes, in.Remaining(), "root keys");
    for (std::uint32_t i = 0; i < rootCount && in.Ok(); ++i) {
        const std::int32_t root = in.I32();
        if (!IsRegRootKey(root) || tree.count(root) != 0) {
            in.Fail("a root key number " + std::to_string(root));
            break;
        }
        RegistryKeyNode key;
        if (ReadKey(in, key, 0)) {
            tree[root] = std::move(key);
        }
    }
    if (in.Ok() && !in.AtEnd()) {
        in.Fail("bytes after the last key");
    }
    if (in.Failed()) {
        return Result<RegistryTree>::Fail(in.Error());
    }
    return tree;
}

bool RegistryFileStore::Refresh()
{
    std::error_code error;
    const bool exists = std::filesystem::exists(file_, error);
    std::string bytes;
    if (exists) {
        Result<std::string> read = ReadWholeFile(file_, MaxFileBytes);
        if (!read) {
            loadStatus_ = Status::Fail("The registry file " + FromFsPath(file_) + " cannot be read: " + read.Error());
            loaded_ = false;
            return false;
        }
        bytes = std::move(read).Value();
    }
    if (loaded_ && exists == lastExisted_ && bytes == lastBytes_) {
        return loadStatus_.Ok();
    }
    lastExisted_ = exists;
    lastBytes_ = bytes;
    loaded_ = true;
    if (!exists) {
        memory_.SetTree({});
        loadStatus_ = Status();
        return true;
    }
    Result<RegistryTree> tree = Parse(bytes);
    if (!tree) {
        loadStatus_ = Status::Fail("The registry file " + FromFsPath(file_) + " is damaged: " + tree.Error());
        return false;
    }
    memory_.SetTree(std::move(tree).Value());
    loadStatus_ = Status();
    return true;
}

template <typename Change> std::int32_t RegistryFileStore::Modify(Change change)
{
    if (!Refresh()) {
        return RegBadDb;
    }
    if (mode_ == Mode::ReadOnly) {
        return RegAccessDenied;
    }
    RegistryTree before = memory_.Tree();
    const std::int32_t code = change(memory_);
    if (code != RegSuccess) {
        memory_.SetTree(std::move(before));
        return code;
    }
    std::string bytes = Serialize(memory_.Tree());
    if (lastExisted_ && bytes == lastBytes_) {
        return RegSuccess;
    }
    if (!WriteFileAtomic(file_, bytes)) {
        memory_.SetTree(std::move(before));
        return RegCantWrite;
    }
    lastBytes_ = std::move(bytes);
    lastExisted_ = true;
    return RegSuccess;
}

std::int32_t RegistryFileStore::OpenKey(std::int32_t root, const std::string& path, std::uint32_t access)
{
    if (!Refresh()) {
        return RegBadDb;
    }
    const std::int32_t code = memory_.OpenKey(root, path, access);
    if (code == RegSuccess && mode_ == Mode::ReadOnly && (access & RegWriteAccess) != 0) {
        return RegAccessDenied;
    }
    return code;
}

std::int32_t RegistryFileStore::CreateKey(std::int32_t root, const std::string& path)
{
    return Modify([&](MemoryRegistryStore& store) { return store.CreateKey(root, path); });
}

std::int32_t RegistryFileStore::DeleteKey(std::int32_t root, const std::string& path)
{
    return Modify([&](MemoryRegistryStore& store) { return store.DeleteKey(root, path); });
}

std::int32_t RegistryFileStore::QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                                           RegValueData& out)
{
    return Refresh() ? memory_.QueryValue(root, path, name, out) : RegBadDb;
}

std::int32_t RegistryFileStore::SetValue(std::int32_t root, const std::string& path, const std::string& name,
                                         const RegValueData& value)
{
    return Modify([&](MemoryRegistryStore& store) { return store.SetValue(root, path, name, value); });
}

std::int32_t RegistryFileStore::DeleteValue(std::int32_t root, const std::string& path, const std::string& name)
{
    return Modify([&](MemoryRegistryStore& store) { return store.DeleteValue(root, path, name); });
}

std::int32_t RegistryFileStore::EnumKey(std::int32_t root, const std::string& path, std::uint32_t index,
                                        std::string& name)
{
    return Refresh() ? memory_.EnumKey(root, path, index, name) : RegBadDb;
}

std::int32_t RegistryFileStore::EnumValue(std::int32_t root, const std::string& path, std::uint32_t index,
                                          std::string& name)
{
    return Refresh() ? memory_.EnumValue(root, path, index, name) : RegBadDb;
}

std::int32_t RegistryFileStore::QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info)
{
    return Refresh() ? memory_.QueryInfoKey(root, path, info) : RegBadDb;
}
