/*
 * Keeps a registry as a map from root number to a tree of nested key nodes and answers the store
 * operations by walking that tree. Most operations go through Find, which checks the root, splits
 * the path and descends name by name, and they hand its code back unchanged when there is no key.
 * Creating and deleting keys walk the tree themselves, because they must add missing levels or
 * stop at the parent. Subkeys stay sorted as they are inserted, and enumeration relies on that
 * order. Pointers to nodes are used within one call and not kept, since inserting or erasing moves
 * nodes.
 */
#include "common/RegistryMemoryStore.h"

#include <algorithm>

#include "common/Cp1252.h"

namespace {

// Order of subkeys within their parent; CreateKey's binary search depends on the list already
// being sorted this way.
bool NameLess(const std::string& a, const std::string& b)
{
    return Cp1252Upper(a) < Cp1252Upper(b);
}

RegistryKeyNode* FindChild(RegistryKeyNode& node, const std::string& name)
{
    for (auto& child : node.SubKeys) {
        if (EqualsNoCase(child.Name, name)) {
            return &child;
        }
    }
    return nullptr;
}

RegistryValueEntry* FindValue(RegistryKeyNode& node, const std::string& name)
{
    for (auto& entry : node.Values) {
        if (EqualsNoCase(entry.Name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

// Reduces a computer name to its map key, so that "\\host" and "HOST" both become "HOST" when
// stores are added and looked up.
std::string MachineKey(const std::string& machine)
{
    std::string name = machine.rfind("\\\\", 0) == 0 ? machine.substr(2) : machine;
    return Cp1252Upper(name);
}

} // namespace

bool SplitRegistryPath(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::string text = path;
    // One final separator is dropped, so "A\B\" gives A and B, and "\" alone becomes the empty
    // path of the root. A second one leaves an empty name, which fails below.
    if (!text.empty() && text.back() == '\\') {
        text.pop_back();
    }
    if (text.empty()) {
        return true;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\\', start);
        std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The depth is tested before the name is added: with RegMaxKeyDepth names already held,
        // one more fails. The names gathered so far are cleared, so a failed split leaves no
        // partial path.
        if (name.empty() || name.size() > RegMaxKeyNameLength || names.size() >= RegMaxKeyDepth) {
            names.clear();
            return false;
        }
        names.push_back(std::move(name));
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// Sets code on each way out, so callers can return it as it stands. The root is checked before the
// path: a bad root with a malformed path gives RegInvalidHandle.
RegistryKeyNode* MemoryRegistryStore::Find(std::int32_t root, const std::string& path, std::int32_t& code)
{
    if (!IsRegRootKey(root)) {
        code = RegInvalidHandle;
        return nullptr;
    }
    std::vector<std::string> names;
    if (!SplitRegistryPath(path, names)) {
        code = RegInvalidParameter;
        return nullptr;
    }
    auto top = tree_.find(root);
    if (top == tree_.end() && !names.empty()) {
        code = RegFileNotFound;
        return nullptr;
    }
    // An empty path on a root without a tree still succeeds: an empty node is entered for the
    // root, so that there is something to point to.
    RegistryKeyNode* node = top == tree_.end() ? &tree_[root] : &top->second;
    for (const auto& name : names) {
        node = FindChild(*node, name);
        if (node == nullptr) {
            code = RegFileNotFound;
            return nullptr;
        }
    }
    code = RegSuccess;
    return node;
}

// The access rights are ignored here: a key that exists opens with whatever rights are asked.
std::int32_t MemoryRegistryStore::OpenKey(std::int32_t root, const std::string& path, std::uint32_t)
{
    std::int32_t code = RegSuccess;
    Find(root, path, code);
    return code;
}

std::int32_t MemoryRegistryStore::CreateKey(std::int32_t root, const std::string& path)
{
    if (!IsRegRootKey(root)) {
        return RegInvalidHandle;
    }
    std::vector<std::string> names;
    if (!SplitRegistryPath(path, names)) {
        return RegInvalidParameter;
    }
    // The path was checked as a whole before this point, so a malformed one creates nothing, not
    // even its first levels.
    RegistryKeyNode* node = &tree_[root];
    for (const auto& name : names) {
        RegistryKeyNode* child = FindChild(*node, name);
        if (child == nullptr) {
            // The new key goes before the first sibling not less than it, which keeps the list
            // sorted: "Beta" lands between "Alpha" and "gamma".
            auto at = std::lower_bound(
                node->SubKeys.begin(), node->SubKeys.end(), name,
                [](const RegistryKeyNode& key, const std::string& n) { return NameLess(key.Name, n); });
            RegistryKeyNode fresh;
            fresh.Name = name;
            // The address is taken from what insert returns, because the insertion may move the
            // siblings to other memory.
            child = &*node->SubKeys.insert(at, std::move(fresh));
        }
        node = child;
    }
    return RegSuccess;
}

std::int32_t MemoryRegistryStore::DeleteKey(std::int32_t root, const std::string& path)
{
    if (!IsRegRootKey(root)) {
        return RegInvalidHandle;
    }
    std::vector<std::string> names;
    if (!SplitRegistryPath(path, names)) {
        return RegInvalidParameter;
    }
    if (names.empty()) {
        return RegAccessDenied; // a root key cannot be deleted
    }
    auto top = tree_.find(root);
    if (top == tree_.end()) {
        return RegFileNotFound;
    }
    RegistryKeyNode* parent = &top->second;
    // Stops one name short, as the key is erased from its parent's list: for "A\B\C" the walk ends
    // at B, and C is then sought among B's subkeys.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        parent = FindChild(*parent, names[i]);
        if (parent == nullptr) {
            return RegFileNotFound;
        }
    }
    auto it = std::find_if(parent->SubKeys.begin(), parent->SubKeys.end(),
                           [&](const RegistryKeyNode& key) { return EqualsNoCase(key.Name, names.back()); });
    if (it == parent->SubKeys.end()) {
        return RegFileNotFound;
    }
    if (!it->SubKeys.empty()) {
        return RegAccessDenied;
    }
    parent->SubKeys.erase(it);
    return RegSuccess;
}

// When the key or the value is missing, out is left as the caller passed it.
std::int32_t MemoryRegistryStore::QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                                             RegValueData& out)
{
    std::int32_t code = RegSuccess;
    RegistryKeyNode* node = Find(root, path, code);
    if (node == nullptr) {
        return code;
    }
    const RegistryValueEntry* entry = FindValue(*node, name);
    if (entry == nullptr) {
        return RegFileNotFound;
    }
    out = entry->Value;
    return RegSuccess;
}

// The name's length is checked before the key is looked up, so a name too long gives
// RegInvalidParameter even where the key does not exist. The key itself is not created here.
std::int32_t MemoryRegistryStore::SetValue(std::int32_t root, const std::string& path, const std::string& name,
                                           const RegValueData& value)
{
    if (name.size() > RegMaxValueNameLength) {
        return RegInvalidParameter;
    }
    std::int32_t code = RegSuccess;
    RegistryKeyNode* node = Find(root, path, code);
    if (node == nullptr) {
        return code;
    }
    // Replacing changes the type and data but keeps the entry's place and the spelling of its
    // name; a new value goes to the end, which keeps the order of creation.
    if (RegistryValueEntry* entry = FindValue(*node, name)) {
        entry->Value = value;
    } else {
        node->Values.push_back(RegistryValueEntry{name, value});
    }
    return RegSuccess;
}

std::int32_t MemoryRegistryStore::DeleteValue(std::int32_t root, const std::string& path, const std::string& name)
{
    std::int32_t code = RegSuccess;
    RegistryKeyNode* node = Find(root, path, code);
    if (node == nullptr) {
        return code;
    }
    auto it = std::find_if(node->Values.begin(), node->Values.end(),
                           [&](const RegistryValueEntry& entry) { return EqualsNoCase(entry.Name, name); });
    if (it == node->Values.end()) {
        return RegFileNotFound;
    }
    node->Values.erase(it);
    return RegSuccess;
}

// The index is a position in the list as it stands now. After deleting the subkey at 0, the next
// one is at 0, so a caller that deletes while listing must not advance.
std::int32_t MemoryRegistryStore::EnumKey(std::int32_t root, const std::string& path, std::uint32_t index,
                                          std::string& name)
{
    std::int32_t code = RegSuccess;
    RegistryKeyNode* node = Find(root, path, code);
    if (node == nullptr) {
        return code;
    }
    if (index >= node->SubKeys.size()) {
        return RegNoMoreItems;
    }
    name = node->SubKeys[index].Name;
    return RegSuccess;
}

std::int32_t MemoryRegistryStore::EnumValue(std::int32_t root, const std::string& path, std::uint32_t index,
                                            std::string& name)
{
    std::int32_t code = RegSuccess;
    RegistryKeyNode* node = Find(root, path, code);
    if (node == nullptr) {
        return code;
    }
    if (index >= node->Values.size()) {
        return RegNoMoreItems;
    }
    name = node->Values[index].Name;
    return RegSuccess;
}

// Name lengths are counted in bytes without a terminating zero; a key without subkeys or values
// gives zeros.
std::int32_t MemoryRegistryStore::QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info)
{
    std::int32_t code = RegSuccess;
    RegistryKeyNode* node = Find(root, path, code);
    if (node == nullptr) {
        return code;
    }
    info = RegKeyInfo{};
    info.SubKeyCount = static_cast<std::uint32_t>(node->SubKeys.size());
    info.ValueCount = static_cast<std::uint32_t>(node->Values.size());
    for (const auto& key : node->SubKeys) {
        info.MaxSubKeyNameLength = std::max(info.MaxSubKeyNameLength, static_cast<std::uint32_t>(key.Name.size()));
    }
    for (const auto& entry : node->Values) {
        info.MaxValueNameLength = std::max(info.MaxValueNameLength, static_cast<std::uint32_t>(entry.Name.size()));
    }
    return RegSuccess;
}

std::int32_t MemoryRegistryStore::ConnectRegistry(const std::string& machine, std::int32_t root, RegistryStore*& remote)
{
    // Cleared first, so a failed connection never leaves an earlier store in the caller's pointer.
    // The computer is looked up before the root is checked.
    remote = nullptr;
    auto it = remotes_.find(MachineKey(machine));
    if (it == remotes_.end()) {
        return RegBadNetPath;
    }
    if (!IsRegRootKey(root)) {
        return RegInvalidHandle;
    }
    remote = it->second;
    return RegSuccess;
}

// Holds a pointer without owning the store, which must therefore outlive its use through this one.
// Adding the same computer again replaces the earlier store.
void MemoryRegistryStore::AddRemoteMachine(const std::string& machine, RegistryStore& store)
{
    remotes_[MachineKey(machine)] = &store;
}
