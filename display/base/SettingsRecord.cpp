/*
 * Gives a new settings record its default shortcut keys, finds tool window and theater entries in
 * it, and brings stored numbers into usable ranges. The lookups have their one body in the const
 * overloads, to which the others forward. Input out of range yields a fallback, not an error: 0, a
 * null pointer, the mini map's state or a clamped value.
 */
#include "display/base/SettingsRecord.h"

#include <algorithm>

std::string MainCaption()
{
    return "Kestrav v" + std::to_string(KestravVersionMajor) + "." + std::to_string(KestravVersionMinor) + "." +
           std::to_string(KestravVersionRevision);
}

std::int32_t DefaultShortcutKey(std::int32_t action)
{
    // Indexed by action: entry 18 is 200049, which is modifiers 2 with virtual key 49.
    static constexpr std::array<std::int32_t, ShortcutCount> defaults = {
        33, 34, 37, 39, 38, 40,     36,     186,    222, 190, 191, 66,  72,
        78, 76, 49, 50, 51, 200049, 200050, 200051, 67,  112, 113, 114,
    };
    if (action < 0 || action >= ShortcutCount) {
        return 0;
    }
    return defaults[static_cast<std::size_t>(action)];
}

SettingsRecord::SettingsRecord()
{
    for (int i = 0; i < ShortcutCount; ++i) {
        ShortcutCodes[static_cast<std::size_t>(i)] = DefaultShortcutKey(i);
    }
}

ToolWindowState& SettingsRecord::State(ToolWindowId id)
{
    return const_cast<ToolWindowState&>(static_cast<const SettingsRecord*>(this)->State(id));
}

const ToolWindowState& SettingsRecord::State(ToolWindowId id) const
{
    switch (id) {
    case ToolWindowId::Bull:
        return BullFormState;
    case ToolWindowId::Freq:
        return FreqFormState;
    case ToolWindowId::Clients:
        return ClientsFormState;
    case ToolWindowId::Cursor:
        return CursorFormState;
    case ToolWindowId::View:
        return ViewFormState;
    case ToolWindowId::Areas:
        return AreasFormState;
    case ToolWindowId::Rec:
        return RecFormState;
    case ToolWindowId::MiniMap:
        break;
    }
    return MiniMapFormState;
}

TheaterRecord* SettingsRecord::CurrentTheater()
{
    return const_cast<TheaterRecord*>(static_cast<const SettingsRecord*>(this)->CurrentTheater());
}

const TheaterRecord* SettingsRecord::CurrentTheater() const
{
    // The list counts from 1, so 0 has to be turned away here: it would pass the comparison with
    // Count().
    if (CurrentMap < 1 || static_cast<std::size_t>(CurrentMap) > Maps.Count()) {
        return nullptr;
    }
    return &Maps[static_cast<std::size_t>(CurrentMap)];
}

int ClampedAlpha(int transparency)
{
    return std::clamp(transparency, 0, 255);
}

int ClampedMiniMapScale(int scale)
{
    return std::max(scale, 1);
}

int ClampedTacanIcon(int icon)
{
    // An icon out of range becomes 0, not the nearest end: 31 stays, 32 gives 0.
    return (icon < 0 || icon > 31) ? 0 : icon;
}
