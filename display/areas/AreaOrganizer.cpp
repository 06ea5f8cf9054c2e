#include "display/areas/AreaOrganizer.h"

#include <algorithm>
#include <utility>

namespace {

// The elements of list at the given positions (ascending) take the places one further on: with toFront
// the last goes to the first position and every other one moves one position back, else the first goes
// to the last position and every other one moves one position forward.
template <typename T> void Rotate(OneBasedList<T>& list, const std::vector<std::size_t>& positions, bool toFront)
{
    if (positions.size() < 2) {
        return;
    }
    std::vector<T> items;
    items.reserve(positions.size());
    for (std::size_t p : positions) {
        items.push_back(std::move(list[p]));
    }
    if (toFront) {
        std::rotate(items.begin(), items.end() - 1, items.end());
    } else {
        std::rotate(items.begin(), items.begin() + 1, items.end());
    }
    for (std::size_t k = 0; k < positions.size(); ++k) {
        list[positions[k]] = std::move(items[k]);
    }
}

std::vector<std::size_t> Range(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> positions;
    for (std::size_t p = from; p <= to; ++p) {
        positions.push_back(p);
    }
    return positions;
}

// Where element i of n goes by a move of a plain list; nullopt when i names none or would pass an end.
std::optional<std::int32_t> MoveTarget(std::int32_t i, std::int32_t n, ListMove move)
{
    if (i < 1 || i > n) {
        return std::nullopt;
    }
    switch (move) {
    case ListMove::Up:
        return i < 2 ? std::nullopt : std::optional<std::int32_t>(i - 1);
    case ListMove::Down:
        return i >= n ? std::nullopt : std::optional<std::int32_t>(i + 1);
    case ListMove::ToTop:
        return 1;
    case ListMove::ToBottom:
        return n;
    }
    return std::nullopt;
}

// Moves element i of list to place to; the elements between take one step the other way.
template <typename T> void MoveTo(OneBasedList<T>& list, std::int32_t i, std::int32_t to)
{
    Rotate(list, Range(static_cast<std::size_t>(std::min(i, to)), static_cast<std::size_t>(std::max(i, to))), to < i);
}

} // namespace

std::string FolderKey(std::int32_t folderIndex)
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    return 'C' + std::to_string(folderIndex);
}

std::string GroupKey(std::int32_t groupIndex)
{
    return 'D' + std::to_string(groupIndex);
}

std::int32_t KeyIndex(const std::string& key)
{
    std::int64_t n = 0;
    for (std::size_t k = 1; k < key.size() && key[k] >= '0' && key[k] <= '9' && n <= INT32_MAX; ++k) {
        n = n * 10 + (key[k] - '0');
    }
    return n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
}

std::int32_t AddAreaFolder(AreaModel& areas)
{
    return static_cast<std::int32_t>(areas.AreaFolders.Add(AreaFolder{"New Folder", FlagTrue}));
}

std::int32_t AddAreaGroup(AreaModel& areas, std::int32_t folderIndex)
{
    AreaGroup group;
    group.Name = "New Area Group";
    group.Visible = FlagTrue;
    group.FolderIndex = folderIndex;
    return static_cast<std::int32_t>(areas.AreaGroups.Add(std::move(group)));
}

void DeleteAreaFolder(AreaModel& areas, std::int32_t folderIndex)
{
    if (Element(areas.AreaFolders, folderIndex) == nullptr) {
        return;
    }
    OneBasedList<AreaGroup> kept;
    for (AreaGroup& group : areas.AreaGroups) {
        if (group.FolderIndex == folderIndex) {
            continue;
        }
        if (group.FolderIndex > folderIndex) {
            --group.FolderIndex;
        }
        kept.Add(std::move(group));
    }
    areas.AreaGroups = std::move(kept);
    areas.AreaFolders.RemoveAt(static_cast<std::size_t>(folderIndex));
}

void DeleteAreaGroup(AreaModel& areas, std::int32_t groupIndex)
{
    if (Element(areas.AreaGroups, groupIndex) != nullptr) {
        areas.AreaGroups.RemoveAt(static_cast<std::size_t>(groupIndex));
    }
}

std::optional<std::string> MoveAreaFolder(AreaModel& areas, std::int32_t folderIndex, ListMove move)
{
    const std::int32_t i = folderIndex;
    const std::optional<std::int32_t> target =
        MoveTarget(i, static_cast<std::int32_t>(areas.AreaFolders.Count()), move);
    if (!target) {
        return std::nullopt;
    }
    const std::int32_t to = *target;
    MoveTo(areas.AreaFolders, i, to);
    for (AreaGroup& group : areas.AreaGroups) {
        const std::int32_t f = group.FolderIndex;
        if (f == i) {
            group.FolderIndex = to;
        } else if (to < i && f >= to && f < i) {
            ++group.FolderIndex;
        } else if (to > i && f > i && f <= to) {
            --group.FolderIndex;
        }
    }
    return FolderKey(to);
}

std::optional<std::string> MoveAreaGroup(AreaModel& areas, std::int32_t groupIndex, ListMove move)
{
    const AreaGroup* moved = Element(areas.AreaGroups, groupIndex);
    if (moved == nullptr) {
        return std::nullopt;
    }
    const std::int32_t folder = moved->FolderIndex;
    const auto j = static_cast<std::size_t>(groupIndex);
    // The places of the folder's groups up to the group (before) and from it on (after), ascending.
    std::vector<std::size_t> before;
    std::vector<std::size_t> after;
    for (std::size_t k = 1; k <= areas.AreaGroups.Count(); ++k) {
        if (areas.AreaGroups[k].FolderIndex == folder) {
            (k <= j ? before : after).push_back(k);
        }
    }
    after.insert(after.begin(), j);
    std::vector<std::size_t> places;
    std::size_t to = j;
    switch (move) {
    case ListMove::Up:
        if (before.size() < 2) {
            return std::nullopt;
        }
        places = {before[before.size() - 2], j};
        to = places.front();
        break;
    case ListMove::Down:
        if (after.size() < 2) {
            return std::nullopt;
        }
        places = {j, after[1]};
        to = places.back();
        break;
    case ListMove::ToTop:
        places = before;
        to = places.front();
        break;
    case ListMove::ToBottom:
        places = after;
        to = places.back();
        break;
    }
    Rotate(areas.AreaGroups, places, to < j);
    return GroupKey(static_cast<std::int32_t>(to));
}

bool MoveGroupToFolder(AreaModel& areas, std::int32_t groupIndex, std::int32_t folderIndex)
{
    AreaGroup* group = Element(areas.AreaGroups, groupIndex);
    if (group == nullptr || Element(areas.AreaFolders, folderIndex) == nullptr || group->FolderIndex == folderIndex) {
        return false;
    }
    group->FolderIndex = folderIndex;
    return true;
}

void SetAllFoldersVisible(AreaModel& areas, bool visible)
{
    for (AreaFolder& folder : areas.AreaFolders) {
        folder.Visible = ToFlag(visible);
    }
}

void SetFolderGroupsVisible(AreaModel& areas, std::int32_t folderIndex, bool visible)
{
    for (AreaGroup& group : areas.AreaGroups) {
        if (group.FolderIndex == folderIndex) {
            group.Visible = ToFlag(visible);
        }
    }
}

std::optional<std::int32_t> MoveGroupArea(AreaGroup& group, std::int32_t areaIndex, ListMove move)
{
    const std::optional<std::int32_t> to = MoveTarget(areaIndex, static_cast<std::int32_t>(group.Areas.Count()), move);
    if (to) {
        MoveTo(group.Areas, areaIndex, *to);
    }
    return to;
}

void CopyAreasToGroup(AreaModel& areas, std::int32_t fromGroup, const std::vector<std::int32_t>& areaIndexes,
                      std::int32_t targetGroup)
{
    const AreaGroup* from = Element(areas.AreaGroups, fromGroup);
    if (from == nullptr || Element(areas.AreaGroups, targetGroup) == nullptr) {
        return;
    }
    // Copied first: the target may be the same group, whose list grows meanwhile.
    std::vector<AreaRecord> copies;
    for (std::int32_t i : areaIndexes) {
        if (const AreaRecord* area = Element(from->Areas, i)) {
            copies.push_back(*area);
        }
    }
    AreaGroup& target = areas.AreaGroups[static_cast<std::size_t>(targetGroup)];
    for (AreaRecord& copy : copies) {
        target.Areas.Add(std::move(copy));
    }
}
