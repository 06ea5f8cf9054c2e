// What the areas window and the group window do to the lists: new, deleted, moved and re-foldered
// folders and groups, and a group's areas moved, deleted and copied. Each operation only changes the
// lists and keeps their invariants (every group's folder exists); the windows rebuild themselves and
// redraw the map as their commands say.
#pragma once

#include "display/areas/AreaModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ListMove { Up, Down, ToTop, ToBottom };

// The keys of the areas tree: "C" and a folder's index, "D" and a group's index. A group's area list
// keys its rows "D" and the area's index.
std::string FolderKey(std::int32_t folderIndex);
std::string GroupKey(std::int32_t groupIndex);
// The number after a key's first character; 0 when there is none.
std::int32_t KeyIndex(const std::string& key);

// Appends the visible folder "New Folder"; its index.
std::int32_t AddAreaFolder(AreaModel& areas);
// Appends the visible, empty group "New Area Group" to folderIndex; its index.
std::int32_t AddAreaGroup(AreaModel& areas, std::int32_t folderIndex);
// Removes folder i with its groups and their areas; the groups of later folders follow their folder.
void DeleteAreaFolder(AreaModel& areas, std::int32_t folderIndex);
// Removes group j with its areas.
void DeleteAreaGroup(AreaModel& areas, std::int32_t groupIndex);

// Moves a folder among the folders, its groups going with it. The key to select afterwards; nullopt when
// the folder is at the end it would move past (the tree stays as it is).
std::optional<std::string> MoveAreaFolder(AreaModel& areas, std::int32_t folderIndex, ListMove move);
// Moves a group among the groups of its own folder, the other folders' groups staying where they are. As
// for a folder.
std::optional<std::string> MoveAreaGroup(AreaModel& areas, std::int32_t groupIndex, ListMove move);
// Puts a group into another folder; it keeps its index. False when it is in that folder already or an
// index names nothing.
bool MoveGroupToFolder(AreaModel& areas, std::int32_t groupIndex, std::int32_t folderIndex);

// "Select All" of the areas window: every folder, or every group of one folder.
void SetAllFoldersVisible(AreaModel& areas, bool visible);
void SetFolderGroupsVisible(AreaModel& areas, std::int32_t folderIndex, bool visible);

// Moves area i among the areas of group; the index it has afterwards, nullopt when it would move past
// an end.
std::optional<std::int32_t> MoveGroupArea(AreaGroup& group, std::int32_t areaIndex, ListMove move);
// Appends copies of the group's areas of the given indexes, in that order, to group target (which may be
// the same group).
void CopyAreasToGroup(AreaModel& areas, std::int32_t fromGroup, const std::vector<std::int32_t>& areaIndexes,
                      std::int32_t targetGroup);

// The index as a list position, or nullptr when it names no element.
template <typename T> T* Element(OneBasedList<T>& list, std::int64_t index)
{
    return index >= 1 && static_cast<std::size_t>(index) <= list.Count() ? &list[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}
template <typename T> const T* Element(const OneBasedList<T>& list, std::int64_t index)
{
    return index >= 1 && static_cast<std::size_t>(index) <= list.Count() ? &list[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}
