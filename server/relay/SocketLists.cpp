/*
 * Keeps the socket indexes of a listener in two forms that must change together: a list in order
 * of acceptance and a table of taken flags. Take and Release update both. With capacity 3, after
 * Take, Take and Release(1) the next Take gives 1 again and the list reads 2, 1.
 */
#include "server/relay/SocketLists.h"

bool AppendToArray(SocketIndexList& list, std::int32_t value)
{
    list.Add(value);
    return true;
}

bool RemoveFromArray(SocketIndexList& list, std::int32_t value)
{
    SocketIndexList kept;
    for (std::int32_t v : list) {
        if (v != value) {
            kept.Add(v);
        }
    }
    // Slot 0 stays in place; it holds 0 whatever was removed.
    list = std::move(kept);
    return true;
}

bool ArrayContains(const SocketIndexList& list, std::int32_t value)
{
    if (list[0] == value) {
        return true;
    }
    for (std::int32_t v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

SocketSlots::SocketSlots(int capacity) : taken_(static_cast<std::size_t>(capacity) + 1, false)
{
    taken_[0] = true; // index 0 is the listener itself
}

// Index 0 is refused although its flag is set, so Release cannot free the listener's own slot.
// Negative indexes must fail before the cast to an unsigned size.
bool SocketSlots::Contains(int index) const
{
    return index > 0 && static_cast<std::size_t>(index) < taken_.size() && taken_[static_cast<std::size_t>(index)];
}

int SocketSlots::Take()
{
    for (std::size_t i = 1; i < taken_.size(); ++i) {
        if (!taken_[i]) {
            taken_[i] = true;
            AppendToArray(list_, static_cast<std::int32_t>(i));
            return static_cast<int>(i);
        }
    }
    return 0;
}

bool SocketSlots::Release(int index)
{
    if (!Contains(index)) {
        return false;
    }
    taken_[static_cast<std::size_t>(index)] = false;
    RemoveFromArray(list_, index);
    return true;
}

void SocketSlots::Clear()
{
    list_.Clear();
    taken_.assign(taken_.size(), false);
    taken_[0] = true;
}
