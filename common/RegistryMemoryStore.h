// A registry kept in memory: the store of tests and fakes, and what the Wine registry store reads into.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/RegistryStore.h"

struct RegistryValueEntry {
    std::string Name;
    RegValueData Value;
    bool operator==(const RegistryValueEntry&) const = default;
};

// One key: its name as first written, its values in the order they were created and its subkeys in name
// order (without regard to case).
struct RegistryKeyNode {
    std::string Name;
    std::vector<RegistryValueEntry> Values;
    std::vector<RegistryKeyNode> SubKeys;
    bool operator==(const RegistryKeyNode&) const = default;
};

// The whole content of a registry: the tree of each predefined root that holds anything.
using RegistryTree = std::map<std::int32_t, RegistryKeyNode>;

class MemoryRegistryStore : public RegistryStore {
public:
    std::int32_t OpenKey(std::int32_t root, const std::string& path, std::uint32_t access) override;
    std::int32_t CreateKey(std::int32_t root, const std::string& path) override;
    std::int32_t DeleteKey(std::int32_t root, const std::string& path) override;
    std::int32_t QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                            RegValueData& out) override;
    std::int32_t SetValue(std::int32_t root, const std::string& path, const std::string& name,
                          const RegValueData& value) override;
    std::int32_t DeleteValue(std::int32_t root, const std::string& path, const std::string& name) override;
    std::int32_t EnumKey(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override;
    std::int32_t EnumValue(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override;
    std::int32_t QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info) override;
    std::int32_t ConnectRegistry(const std::string& machine, std::int32_t root, RegistryStore*& remote) override;

    // Makes another store reachable as the registry of the computer machine (given with or without its
    // leading "\\", compared without regard to case).
    void AddRemoteMachine(const std::string& machine, RegistryStore& store);

    const RegistryTree& Tree() const { return tree_; }
    void SetTree(RegistryTree tree) { tree_ = std::move(tree); }

private:
    // The key at path, or nullptr; code says why when there is none.
    RegistryKeyNode* Find(std::int32_t root, const std::string& path, std::int32_t& code);

    RegistryTree tree_;
    std::map<std::string, RegistryStore*> remotes_;
};

// Splits a key path into its names. Fails (false) when a name is empty (but for one final "\"), longer than
// RegMaxKeyNameLength, or the path is deeper than RegMaxKeyDepth.
bool SplitRegistryPath(const std::string& path, std::vector<std::string>& names);
