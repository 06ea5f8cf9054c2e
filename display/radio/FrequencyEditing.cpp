/*
 * Edits the channels, folders and folder entries that a tree key names, and returns which tree to
 * rebuild and which node to select; the caller does the refresh. Keys hold positions, so after an
 * add, a delete or a move the returned key is made from the new position, and a key kept from
 * before may name another item. Edits of an existing item change nothing when the key names none
 * and answer with an empty optional or false. Folders and entries count from 1.
 */
#include "display/radio/FrequencyEditing.h"

#include "common/TextUtil.h"

#include <utility>

namespace {

TreeRebuild Select(int tree, std::string key)
{
    return TreeRebuild{tree, tree, std::move(key), true};
}

// The return type follows Data, so const data give a pointer to a const folder and one template
// serves readers and editors.
template <typename Data> auto FolderAt(Data& data, std::size_t i) -> decltype(&data.FreqFolders[i])
{
    return i >= 1 && i <= data.FreqFolders.Count() ? &data.FreqFolders[i] : nullptr;
}

// The entry a key names, with its folder; both null when the key names none.
template <typename Data> auto Entry(Data& data, const std::string& key)
{
    const auto ref = EntryOfKey(key);
    auto* folder = ref ? FolderAt(data, ref->Folder) : nullptr;
    using EntryPointer = decltype(&folder->Entries[0]);
    // The folder is tested first: it is non-null only if the key was parsed, so ref may be
    // dereferenced after it.
    if (folder == nullptr || ref->Entry < 1 || ref->Entry > folder->Entries.Count()) {
        return std::pair<decltype(folder), EntryPointer>{nullptr, nullptr};
    }
    return std::pair<decltype(folder), EntryPointer>{folder, &folder->Entries[ref->Entry]};
}

// The list anew with item `from` moved to slot 1 (toTop) or to the last slot, the others in their order.
template <typename T> void MoveToEnd(OneBasedList<T>& list, std::size_t from, bool toTop)
{
    // From must be a valid slot, which Move checks. With A B C D and from 3, the top gives C A B D
    // and the bottom A B D C.
    OneBasedList<T> moved;
    if (toTop) {
        moved.Add(list[from]);
    }
    for (std::size_t n = 1; n <= list.Count(); ++n) {
        if (n != from) {
            moved.Add(std::move(list[n]));
        }
    }
    if (!toTop) {
        moved.Add(std::move(list[from]));
    }
    list = std::move(moved);
}

// The common part of the four moves: a folder among the folders or an entry within its folder. step -1
// and +1 swap with a neighbour; 0 moves to the top, 2 to the bottom.
std::optional<TreeRebuild> Move(RadioData& data, const std::string& key, int step)
{
    // A key that is no folder key is tried as an entry key below. A folder's entries lie inside it
    // and move along with it.
    if (const auto folder = FolderOfKey(key)) {
        const std::size_t i = *folder;
        const std::size_t last = data.FreqFolders.Count();
        if (i < 1 || i > last) {
            return std::nullopt;
        }
        OneBasedList<FreqFolder>& list = data.FreqFolders;
        switch (step) {
        case -1:
            if (i < 2) {
                return std::nullopt;
            }
            std::swap(list[i - 1], list[i]);
            return Select(FolderTree, FolderKey(i - 1));
        case 1:
            if (i >= last) {
                return std::nullopt;
            }
            std::swap(list[i], list[i + 1]);
            return Select(FolderTree, FolderKey(i + 1));
        default:
            // Unlike a step past the end, a move to the top of the item already there still
            // returns a selection, so the tree is rebuilt with the same order.
            MoveToEnd(list, i, step == 0);
            return Select(FolderTree, FolderKey(step == 0 ? 1 : last));
        }
    }
    const auto ref = EntryOfKey(key);
    FreqFolder* folder = ref ? FolderAt(data, ref->Folder) : nullptr;
    if (folder == nullptr) {
        return std::nullopt;
    }
    const std::size_t i = ref->Folder;
    const std::size_t j = ref->Entry;
    OneBasedList<FreqEntry>& list = folder->Entries;
    const std::size_t last = list.Count();
    if (j < 1 || j > last) {
        return std::nullopt;
    }
    switch (step) {
    case -1:
        if (j < 2) {
            return std::nullopt;
        }
        std::swap(list[j - 1], list[j]);
        // EntryKey takes the entry first and the folder second, the reverse of how the lists are
        // indexed. Entry 3 of folder 2 moved up gives EntryKey(2, 2).
        return Select(FolderTree, EntryKey(j - 1, i));
    case 1:
        if (j >= last) {
            return std::nullopt;
        }
        std::swap(list[j], list[j + 1]);
        return Select(FolderTree, EntryKey(j + 1, i));
    default:
        MoveToEnd(list, j, step == 0);
        return Select(FolderTree, EntryKey(step == 0 ? 1 : last, i));
    }
}

} // namespace

std::optional<std::string> ChannelEditText(const RadioData& data, const std::string& key)
{
    const std::string* slot = ChannelOfKey(data, key);
    if (slot == nullptr) {
        return std::nullopt;
    }
    // Only the text offered for editing is trimmed; the stored channel keeps its blanks until
    // EditChannel replaces it.
    return Trim(*slot);
}

std::optional<TreeRebuild> EditChannel(RadioData& data, const std::string& key, const std::string& value)
{
    std::string* slot = ChannelOfKey(data, key);
    if (slot == nullptr) {
        return std::nullopt;
    }
    *slot = value;
    return Select(ChannelTree, key);
}

TreeRebuild AddFolder(RadioData& data)
{
    const std::size_t i = data.FreqFolders.Add(FreqFolder{NewFolderName, {}});
    return Select(FolderTree, FolderKey(i));
}

// A selected folder is the target itself, a selected entry stands for its folder. 0 means no
// usable target, which works because folder numbers start at 1.
std::size_t TargetFolderForNewFrequency(const RadioData& data, const std::string& selectedKey)
{
    std::optional<std::size_t> folder = FolderOfKey(selectedKey);
    if (!folder) {
        if (const auto ref = EntryOfKey(selectedKey)) {
            folder = ref->Folder;
        }
    }
    return folder && *folder >= 1 && *folder <= data.FreqFolders.Count() ? *folder : 0;
}

std::optional<TreeRebuild> AddFrequency(RadioData& data, const std::string& selectedKey, const std::string& desc,
                                        const std::string& value)
{
    std::size_t i = TargetFolderForNewFrequency(data, selectedKey);
    // Without a target the frequency still gets a place: a new folder is appended and becomes the
    // target.
    if (i == 0) {
        i = data.FreqFolders.Add(FreqFolder{NewFolderName, {}});
    }
    const std::size_t j = data.FreqFolders[i].Entries.Add(FreqEntry{desc, value});
    return Select(FolderTree, EntryKey(j, i));
}

const FreqEntry* EntryAt(const RadioData& data, const std::string& key)
{
    return Entry(data, key).second;
}

std::optional<TreeRebuild> EditFrequency(RadioData& data, const std::string& key, const std::string& desc,
                                         const std::string& value)
{
    FreqEntry* entry = Entry(data, key).second;
    if (entry == nullptr) {
        return std::nullopt;
    }
    entry->Value = value;
    entry->Desc = desc;
    return Select(FolderTree, key);
}

std::optional<TreeRebuild> DeleteFrequency(RadioData& data, const std::string& key)
{
    FreqFolder* folder = Entry(data, key).first;
    if (folder == nullptr) {
        return std::nullopt;
    }
    // Entry found a folder, so the key is known to parse and the optional holds a value.
    const EntryRef ref = *EntryOfKey(key);
    folder->Entries.RemoveAt(ref.Entry);
    const std::size_t last = folder->Entries.Count();
    if (last == 0) {
        return Select(FolderTree, FolderKey(ref.Folder));
    }
    // The selection stays at the same position, which now holds the next entry. Deleting entry 2
    // of 5 selects the new 2; deleting 5 of 5 selects 4.
    return Select(FolderTree, EntryKey(ref.Entry <= last ? ref.Entry : last, ref.Folder));
}

// Null has two meanings here: the key names no folder, or the folder is empty and needs no
// question. DeleteFolder therefore checks the key again itself.
const FreqFolder* FolderToConfirm(const RadioData& data, const std::string& key)
{
    const auto i = FolderOfKey(key);
    if (!i || *i < 1 || *i > data.FreqFolders.Count()) {
        return nullptr;
    }
    const FreqFolder& folder = data.FreqFolders[*i];
    return folder.Entries.Empty() ? nullptr : &folder;
}

std::optional<TreeRebuild> DeleteFolder(RadioData& data, const std::string& key)
{
    const auto i = FolderOfKey(key);
    if (!i || *i < 1 || *i > data.FreqFolders.Count()) {
        return std::nullopt;
    }
    data.FreqFolders.RemoveAt(*i);
    const std::size_t last = data.FreqFolders.Count();
    // With no folder left there is no node to select, so the selection names tree 0.
    if (last == 0) {
        return TreeRebuild{FolderTree, 0, "", false};
    }
    return Select(FolderTree, FolderKey(*i <= last ? *i : last));
}

std::optional<TreeRebuild> MoveSelectedUp(RadioData& data, const std::string& key)
{
    return Move(data, key, -1);
}

std::optional<TreeRebuild> MoveSelectedDown(RadioData& data, const std::string& key)
{
    return Move(data, key, 1);
}

std::optional<TreeRebuild> MoveSelectedToTop(RadioData& data, const std::string& key)
{
    return Move(data, key, 0);
}

std::optional<TreeRebuild> MoveSelectedToBottom(RadioData& data, const std::string& key)
{
    return Move(data, key, 2);
}

bool CanEditLabel(const std::string& key)
{
    return FolderOfKey(key).has_value();
}

// Only the stored name changes. The folder keeps its position and its key, so no new selection is
// returned.
bool RenameFolder(RadioData& data, const std::string& key, const std::string& text)
{
    const auto i = FolderOfKey(key);
    FreqFolder* folder = i ? FolderAt(data, *i) : nullptr;
    if (folder == nullptr) {
        return false;
    }
    folder->Name = text;
    return true;
}

std::optional<TreeRebuild> MoveEntryToFolder(RadioData& data, const std::string& entryKey, const std::string& folderKey)
{
    const auto [from, entry] = Entry(data, entryKey);
    const auto k = FolderOfKey(folderKey);
    FreqFolder* to = k ? FolderAt(data, *k) : nullptr;
    // A drop on the entry's own folder is refused. It also keeps the Add below from growing the
    // list that entry points into.
    if (entry == nullptr || to == nullptr || to == from) {
        return std::nullopt;
    }
    // The copy is added before the original is removed, because entry points into the source list
    // and RemoveAt would leave it on another item or none. The two lists differ, so the entry
    // number in entryKey still holds for the removal.
    const std::size_t n = to->Entries.Add(*entry);
    from->Entries.RemoveAt(EntryOfKey(entryKey)->Entry);
    return Select(FolderTree, EntryKey(n, *k));
}
