/*
 * Turns the radio data into flat lists of tree rows and turns node keys back into the records they
 * came from. The row builders and the key readers are two halves of one scheme: a prefix or index
 * base changed in one half must change in the other. Nothing is kept between calls, so rows,
 * pictures and keys all follow from the data passed in. Keys carry positions rather than
 * identities, so a key taken before records were moved or removed may afterwards name a different
 * one.
 */
#include "display/radio/FrequencyTrees.h"

#include "common/TextUtil.h"
#include "display/radio/FrequencyRules.h"

namespace {

std::string Num(std::size_t n)
{
    return std::to_string(n);
}

void Add(std::vector<TreeRow>& rows, std::string key, std::string parent, std::string text, int image,
         bool checked = false)
{
    rows.push_back({std::move(key), std::move(parent), std::move(text), image, checked});
}

// The channel a key names, by the key's second character: the UHF or VHF table, or the team frequencies.
template <typename Data> auto ChannelSlot(Data& data, std::string_view key) -> decltype(&data.CustomF1Freq)
{
    // The shortest channel key has three characters, so this test also makes reading key[1] below
    // valid.
    if (key.size() < 3 || key[0] != 'F') {
        return nullptr;
    }
    const auto n = KeyNumber(key, 2);
    if (!n) {
        return nullptr;
    }
    // KeyNumber lets 0 and large numbers through, so the bounds are tested here before indexing.
    // "FU12" gives the 12th UHF channel, while "FU0" and "FU21" give null.
    switch (key[1]) {
    case 'U':
        return *n >= 1 && *n <= ChannelCount ? &data.CustomUhf[*n] : nullptr;
    case 'V':
        return *n >= 1 && *n <= ChannelCount ? &data.CustomVhf[*n] : nullptr;
    case 'I':
        return *n == 1 ? &data.CustomF1Freq : *n == 2 ? &data.CustomF2Freq : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

// The tests are separate ifs, so a later pass overwrites an earlier one. The three number ranges
// do not overlap, so the order matters only for "0". "243000" passes the UHF test alone and keeps
// ImageUhf.
int FreqValToIcon(std::string_view value)
{
    int image = ImageInvalid;
    if (IsValidUhf(value)) {
        image = ImageUhf;
    }
    if (IsValidVhf(value)) {
        image = ImageVhf;
    }
    if (IsValidIls(value)) {
        image = ImageIls;
    }
    return image;
}

std::vector<TreeRow> ChannelTreeRows(const RadioData& data, const ChannelTable& channelNames)
{
    std::vector<TreeRow> rows;
    Add(rows, "U", "", "UHF Channels", ImageFolder);
    Add(rows, "V", "", "VHF Channels", ImageFolder);
    Add(rows, "I", "", "UI Channels", ImageFolder);
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        const std::string label = '[' + Num(n) + "](" + Trim(channelNames[n]) + "): ";
        // The label shows the trimmed value, but the picture is judged on the text as stored. UHF
        // and VHF rows alternate in the list; their parent keys sort them into the two groups.
        Add(rows, "FU" + Num(n), "U", label + Trim(data.CustomUhf[n]), FreqValToIcon(data.CustomUhf[n]));
        Add(rows, "FV" + Num(n), "V", label + Trim(data.CustomVhf[n]), FreqValToIcon(data.CustomVhf[n]));
    }
    Add(rows, "FI1", "I", "[F1]: " + Trim(data.CustomF1Freq), FreqValToIcon(data.CustomF1Freq));
    Add(rows, "FI2", "I", "[F2]: " + Trim(data.CustomF2Freq), FreqValToIcon(data.CustomF2Freq));
    return rows;
}

std::vector<TreeRow> AirfieldTreeRows(const RadioData& data)
{
    std::vector<TreeRow> rows;
    for (std::size_t t = 0; t < TeamCount; ++t) {
        // Team keys count from 0, unlike the airfield, channel and folder keys, which count from
        // 1.
        Add(rows, 'R' + Num(t), "", data.TeamNames[t], ImageFolder);
    }
    for (std::size_t i = 1; i <= data.Airfields.Count(); ++i) {
        const AirfieldRecord& a = data.Airfields[i];
        const std::string n = Num(i);
        const std::string node = "A" + n;
        // The parent key must match one of the team rows added above, which is why it is built
        // from ShownTeam and not from the raw TeamIndex.
        Add(rows, node, 'R' + Num(ShownTeam(a.TeamIndex)), Trim(a.Name), ImageAirfield, a.Vis);
        Add(rows, "UF" + n, node, Trim(a.Uhf), FreqValToIcon(a.Uhf));
        Add(rows, "VF" + n, node, Trim(a.Vhf), FreqValToIcon(a.Vhf));
        Add(rows, "TC" + n, node, Trim(a.Tacan) + Trim(a.TacanBand) + " [" + std::to_string(a.TacanRange) + "nm" + "]",
            ImageTacan, a.TacanVis);
        for (std::size_t k = 0; k < RunwayEndCount; ++k) {
            // The runway digit comes before the airfield number: the first end of airfield 12 is
            // "I112", read as 1 and then 12. This stays unambiguous only while RunwayEndCount is
            // below 10.
            Add(rows, 'I' + Num(k + 1) + n, node, "[" + a.IlsDes[k] + "]: " + Trim(a.Ils[k]), FreqValToIcon(a.Ils[k]),
                a.IlsVis[k]);
        }
    }
    return rows;
}

std::vector<TreeRow> FolderTreeRows(const RadioData& data)
{
    std::vector<TreeRow> rows;
    for (std::size_t i = 1; i <= data.FreqFolders.Count(); ++i) {
        const FreqFolder& folder = data.FreqFolders[i];
        const std::string key = FolderKey(i);
        Add(rows, key, "", Trim(folder.Name), ImageFolder);
        for (std::size_t j = 1; j <= folder.Entries.Count(); ++j) {
            const FreqEntry& entry = folder.Entries[j];
            Add(rows, EntryKey(j, i), key, '[' + Trim(entry.Desc) + "]: " + Trim(entry.Value),
                FreqValToIcon(entry.Value));
        }
    }
    return rows;
}

std::vector<TreeRow> TreeRows(int tree, const RadioData& data, const ChannelTable& channelNames)
{
    switch (tree) {
    case ChannelTree:
        return ChannelTreeRows(data, channelNames);
    case AirfieldTree:
        return AirfieldTreeRows(data);
    case FolderTree:
        return FolderTreeRows(data);
    default:
        return {};
    }
}

std::vector<int> TreesToRebuild(int treeIndex)
{
    // The range test relies on the three tree numbers being consecutive. An index such as 0 falls
    // through to all trees.
    if (treeIndex >= ChannelTree && treeIndex <= FolderTree) {
        return {treeIndex};
    }
    return {ChannelTree, AirfieldTree, FolderTree};
}

std::string SelectionAfterRebuild(int tree, int selectTree, const std::string& selectKey, const RadioData& data)
{
    // When all trees are rebuilt, only selectTree takes selectKey. With selectTree 3 and "D2_C1",
    // the folder tree selects that entry, the channel tree "U" and the airfield tree nothing. The
    // key is not checked against the data, so the caller must pass one that exists after the
    // change.
    if (!selectKey.empty() && selectTree == tree) {
        return selectKey;
    }
    if (tree == ChannelTree) {
        return "U";
    }
    if (tree == FolderTree && !data.FreqFolders.Empty()) {
        return FolderKey(1);
    }
    return {};
}

std::string FolderKey(std::size_t folder)
{
    return 'C' + Num(folder);
}

std::string EntryKey(std::size_t entry, std::size_t folder)
{
    // The entry number comes first: entry 2 of folder 5 is "D2_C5". EntryOfKey splits at the
    // underscore.
    return 'D' + Num(entry) + "_C" + Num(folder);
}

std::optional<std::size_t> KeyNumber(std::string_view key, std::size_t prefixLength)
{
    // At least one digit must follow the prefix, and at most nine may, which keeps the result
    // below 1000000000 so that it cannot overflow even a 32-bit size_t.
    if (key.size() <= prefixLength || key.size() - prefixLength > 9) {
        return std::nullopt;
    }
    std::size_t n = 0;
    for (const char c : key.substr(prefixLength)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones one place: "C12" gives 1, then 1 * 10 + 2 = 12.
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

std::optional<std::size_t> FolderOfKey(std::string_view key)
{
    if (key.empty() || key[0] != 'C') {
        return std::nullopt;
    }
    // Only the form of the key is checked. The number may be 0 or beyond the last folder, so
    // callers must compare it with the folder count before indexing.
    return KeyNumber(key, 1);
}

std::optional<EntryRef> EntryOfKey(std::string_view key)
{
    const auto cut = key.find('_');
    if (key.empty() || key[0] != 'D' || cut == std::string_view::npos) {
        return std::nullopt;
    }
    // "D2_C5" is read as "D2" and "C5". A second underscore ends up in the folder part and fails
    // there as a non-digit.
    const auto entry = KeyNumber(key.substr(0, cut), 1);
    const auto folder = FolderOfKey(key.substr(cut + 1));
    if (!entry || !folder) {
        return std::nullopt;
    }
    return EntryRef{*entry, *folder};
}

std::string* ChannelOfKey(RadioData& data, std::string_view key)
{
    // The pointer leads into data itself, so writing through it changes the stored channel. The
    // shared template yields a pointer to const for the const overload.
    return ChannelSlot(data, key);
}

const std::string* ChannelOfKey(const RadioData& data, std::string_view key)
{
    return ChannelSlot(data, key);
}

std::optional<std::string> NodeFrequency(int tree, std::string_view key, const RadioData& data)
{
    switch (tree) {
    case ChannelTree:
        if (const std::string* value = ChannelOfKey(data, key)) {
            return *value;
        }
        return std::nullopt;
    case AirfieldTree: {
        // Tower radio keys start "UF" or "VF", the reverse of the channel tree's "FU" and "FV", so
        // a key from one tree does not match in the other. Airfield, TACAN and runway nodes are
        // turned away here.
        if (key.size() < 3 || (key[0] != 'U' && key[0] != 'V') || key[1] != 'F') {
            return std::nullopt;
        }
        const auto i = KeyNumber(key, 2);
        if (!i || *i < 1 || *i > data.Airfields.Count()) {
            return std::nullopt;
        }
        const AirfieldRecord& a = data.Airfields[*i];
        return key[0] == 'U' ? a.Uhf : a.Vhf;
    }
    case FolderTree: {
        const auto ref = EntryOfKey(key);
        // The folder number must be proved valid first, because the entry limit below is read from
        // that folder.
        if (!ref || ref->Folder < 1 || ref->Folder > data.FreqFolders.Count()) {
            return std::nullopt;
        }
        const FreqFolder& folder = data.FreqFolders[ref->Folder];
        if (ref->Entry < 1 || ref->Entry > folder.Entries.Count()) {
            return std::nullopt;
        }
        return folder.Entries[ref->Entry].Value;
    }
    default:
        return std::nullopt;
    }
}
