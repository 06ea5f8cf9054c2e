#include "display/areas/AreaExchange.h"

#include <vector>

namespace {

// Appends the groups that take part to the destination lists, and with each group's folder, on its
// first use, a copy of that folder; the groups' folder indexes are renumbered to the copies.
template <typename TakesPart>
std::size_t AppendWithFolders(const OneBasedList<AreaFolder>& fromFolders, const OneBasedList<AreaGroup>& fromGroups,
                              TakesPart takesPart, OneBasedList<AreaFolder>& toFolders,
                              OneBasedList<AreaGroup>& toGroups)
{
    // Indexed by a source folder index; 0 while that folder has no copy yet.
    std::vector<std::size_t> renumber(fromFolders.Count() + 1, 0);
    std::size_t added = 0;
    for (const AreaGroup& group : fromGroups) {
        if (group.FolderIndex < 1 || static_cast<std::size_t>(group.FolderIndex) > fromFolders.Count() ||
            !takesPart(group, fromFolders[static_cast<std::size_t>(group.FolderIndex)])) {
            continue;
        }
        std::size_t& entry = renumber[static_cast<std::size_t>(group.FolderIndex)];
        if (entry == 0) {
            entry = toFolders.Add(fromFolders[static_cast<std::size_t>(group.FolderIndex)]);
        }
        AreaGroup copy = group;
        copy.FolderIndex = static_cast<std::int32_t>(entry);
        toGroups.Add(std::move(copy));
        ++added;
    }
    return added;
}

} // namespace

AreaLists SelectVisibleAreas(const OneBasedList<AreaFolder>& folders, const OneBasedList<AreaGroup>& groups)
{
    AreaLists selected;
    AppendWithFolders(
        folders, groups,
        [](const AreaGroup& group, const AreaFolder& folder) {
            return group.Visible == FlagTrue && folder.Visible == FlagTrue;
        },
        selected.Folders, selected.Groups);
    return selected;
}

std::size_t AppendImportedAreas(AreaModel& model, const AreaLists& imported)
{
    return AppendWithFolders(
        imported.Folders, imported.Groups, [](const AreaGroup&, const AreaFolder&) { return true; }, model.AreaFolders,
        model.AreaGroups);
}
