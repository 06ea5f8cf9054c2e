// The three trees of the frequencies window as rows: the channel tree, the airfield tree and the folder
// tree, rebuilt whole from the radio data. Every node has a key made of a fixed prefix and the index of
// the record it shows; the window's handlers find the record behind a node by its key alone, so the key
// forms below are the contract between the rows and the editing, check mark and tuning operations.
#pragma once

#include "display/radio/RadioData.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The trees, as the window numbers them.
inline constexpr int ChannelTree = 1;
inline constexpr int AirfieldTree = 2;
inline constexpr int FolderTree = 3;
inline constexpr int TreeCount = 3;

// The pictures of the tree nodes, by their positions in the window's picture list.
enum TreeImage : int {
    ImageFolder = 1,
    ImageUhf = 2,
    ImageVhf = 3,
    ImageAirfield = 4,
    ImageTacan = 5,
    ImageIls = 6,
    ImageInvalid = 7,
};

// One node: its key, its parent's key (empty for a top-level node), its text (Windows-1252), its picture
// and, in the airfield tree, its check mark.
struct TreeRow {
    std::string Key;
    std::string Parent;
    std::string Text;
    int Image = ImageFolder;
    bool Checked = false;
    bool operator==(const TreeRow&) const = default;
};

// The picture of a frequency text: the question mark, then the UHF, VHF and ILS tests in that order, the
// last that passes deciding ("0" passes all three and shows the ILS picture).
int FreqValToIcon(std::string_view value);

// The rows of a tree in node order (parents before their children, children by ascending index).
// Channel tree: groups "U", "V", "I"; "FU"n and "FV"n for channels 1..20; "FI1", "FI2".
std::vector<TreeRow> ChannelTreeRows(const RadioData& data, const ChannelTable& channelNames);
// Airfield tree: teams "R0".."R7"; airfield i as "A"i under its team's node; under it "UF"i, "VF"i, "TC"i
// and "I1"i.."I4"i (runway ends 0..3). Marks: Vis, TacanVis, IlsVis; the others clear.
std::vector<TreeRow> AirfieldTreeRows(const RadioData& data);
// Folder tree: folder i as "C"i, entry j of folder i as "D"j"_C"i under it.
std::vector<TreeRow> FolderTreeRows(const RadioData& data);
std::vector<TreeRow> TreeRows(int tree, const RadioData& data, const ChannelTable& channelNames);

// The trees a rebuild covers: 1, 2 or 3 alone; any other index all three in order.
std::vector<int> TreesToRebuild(int treeIndex);
// The node to select after tree was rebuilt: selectKey when it is not empty and selectTree is that
// tree, else the tree's own choice ("U" in the channel tree, "C1" in the folder tree when there is a
// folder, none otherwise: empty).
std::string SelectionAfterRebuild(int tree, int selectTree, const std::string& selectKey, const RadioData& data);

// ---- Keys ----

std::string FolderKey(std::size_t folder);
std::string EntryKey(std::size_t entry, std::size_t folder);

// Entry j of folder i, as a key "D"j"_C"i names them.
struct EntryRef {
    std::size_t Entry = 0;
    std::size_t Folder = 0;
    bool operator==(const EntryRef&) const = default;
};

// The folder number of a folder key "C"i; none for any other key.
std::optional<std::size_t> FolderOfKey(std::string_view key);
// The entry and folder numbers of an entry key; none for any other key.
std::optional<EntryRef> EntryOfKey(std::string_view key);
// The number after a key's prefix of prefixLength characters; none when the rest is not a plain decimal
// number.
std::optional<std::size_t> KeyNumber(std::string_view key, std::size_t prefixLength);

// The channel a channel node "FU"n, "FV"n (n = 1..20), "FI1" or "FI2" names; null for every other key.
std::string* ChannelOfKey(RadioData& data, std::string_view key);
const std::string* ChannelOfKey(const RadioData& data, std::string_view key);

// The frequency a node carries: channels "FU"n, "FV"n, "FI1", "FI2" of the channel tree, the tower radios
// "UF"i and "VF"i of the airfield tree, entries of the folder tree. None for every other node and for
// numbers that name no record.
std::optional<std::string> NodeFrequency(int tree, std::string_view key, const RadioData& data);
