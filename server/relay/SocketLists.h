// The socket-index lists of the listeners: slot 0 always holds 0, then the indexes in use in order of
// acceptance.
#pragma once

#include "common/OneBasedList.h"

#include <cstdint>
#include <vector>

using SocketIndexList = OneBasedList<std::int32_t>;

// Appends value at the top. Always succeeds.
bool AppendToArray(SocketIndexList& list, std::int32_t value);
// Rebuilds the list without every element equal to value, keeping the order; slot 0 stays and holds 0.
bool RemoveFromArray(SocketIndexList& list, std::int32_t value);
// True when any element, slot 0 included, equals value.
bool ArrayContains(const SocketIndexList& list, std::int32_t value);

// The indexes of one listener: the ordered list plus a table of which indexes are taken, so that the
// lowest free index is found without scanning the list once per candidate.
class SocketSlots {
public:
    explicit SocketSlots(int capacity);

    const SocketIndexList& List() const { return list_; }
    bool Contains(int index) const;
    // The lowest free index from 1, taken and appended to the list; 0 when every index is in use.
    int Take();
    // Removes index from the list; false when it was not there.
    bool Release(int index);
    void Clear();
    int Count() const { return static_cast<int>(list_.Count()); }

private:
    SocketIndexList list_;
    std::vector<bool> taken_;
};
