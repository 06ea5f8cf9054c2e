// The editing operations of the frequencies window on the radio data: the channels, the user's folders
// and their frequencies, their order, folder names and moving a frequency to another folder. Each takes
// the key of the node it works on and, when it changed something, says how the tree is to be rebuilt and
// which node to select there; when it changed nothing it returns none and the tree stays as it is.
#pragma once

#include "display/radio/FrequencyTrees.h"
#include "display/radio/RadioData.h"

#include <optional>
#include <string>

// How to rebuild one tree after a change: RefreshList(Tree, SelectTree, SelectKey, Collapse).
struct TreeRebuild {
    int Tree = 0;
    int SelectTree = 0;
    std::string SelectKey;
    bool Collapse = true;
    bool operator==(const TreeRebuild&) const = default;
};

// The name a new folder gets.
inline constexpr const char* NewFolderName = "New Folder";

// ---- Channels (channel tree) ----

// The value of channel node "FU"n, "FV"n, "FI1" or "FI2" with its blanks trimmed, as the edit dialog shows
// it; none for group nodes and other keys.
std::optional<std::string> ChannelEditText(const RadioData& data, const std::string& key);
// Stores value, as typed, into the channel the key names.
std::optional<TreeRebuild> EditChannel(RadioData& data, const std::string& key, const std::string& value);

// ---- Folders and their frequencies (folder tree) ----

// Appends the folder "New Folder" without entries.
TreeRebuild AddFolder(RadioData& data);
// The folder a new frequency goes to: the selected folder, the folder of the selected frequency, or 0
// (a new folder is made) when nothing is selected.
std::size_t TargetFolderForNewFrequency(const RadioData& data, const std::string& selectedKey);
// Appends a frequency to the target folder of selectedKey (making "New Folder" first when it is 0).
std::optional<TreeRebuild> AddFrequency(RadioData& data, const std::string& selectedKey, const std::string& desc,
                                        const std::string& value);
// The entry a frequency key names; nullptr for other keys and numbers that name none.
const FreqEntry* EntryAt(const RadioData& data, const std::string& key);
std::optional<TreeRebuild> EditFrequency(RadioData& data, const std::string& key, const std::string& desc,
                                         const std::string& value);
// Removes the entry; the one that took its place, the new last one or its folder is selected.
std::optional<TreeRebuild> DeleteFrequency(RadioData& data, const std::string& key);
// The folder a folder key names when it holds entries (the delete asks first then); nullptr otherwise.
const FreqFolder* FolderToConfirm(const RadioData& data, const std::string& key);
// Removes the folder with its entries; the one that took its place or the new last one is selected, and
// after the last folder nothing is (and nothing is closed).
std::optional<TreeRebuild> DeleteFolder(RadioData& data, const std::string& key);

// ---- Order (folder tree) ----

// One step up or down, or to the top or bottom of its list: a folder among the folders, a frequency
// within its folder. None when the selection is at the limit of its list for a one-step move or names
// nothing; a move to an end always rebuilds, even when the item is there already.
std::optional<TreeRebuild> MoveSelectedUp(RadioData& data, const std::string& key);
std::optional<TreeRebuild> MoveSelectedDown(RadioData& data, const std::string& key);
std::optional<TreeRebuild> MoveSelectedToTop(RadioData& data, const std::string& key);
std::optional<TreeRebuild> MoveSelectedToBottom(RadioData& data, const std::string& key);

// ---- Names and moves in the folder tree ----

// Label editing may start on folder nodes only.
bool CanEditLabel(const std::string& key);
// A folder's label was edited: its name becomes the text exactly as typed. False for other nodes.
bool RenameFolder(RadioData& data, const std::string& key, const std::string& text);
// An entry dropped on a folder: it becomes that folder's last entry and leaves its own folder. None when
// the target is its own folder or the keys name nothing.
std::optional<TreeRebuild> MoveEntryToFolder(RadioData& data, const std::string& entryKey,
                                             const std::string& folderKey);
