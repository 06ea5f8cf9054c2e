// The 1-based list that every in-memory list of the system uses.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

// A dynamic array whose elements are numbered from 1. Slot 0 always exists and holds a default record:
// an empty list has only slot 0. Slot 0 is reachable through At(0)/operator[](0) where a caller relies on
// it (a tape frame writes it, the friendly test walks it); iteration covers 1..Count() only.
template <typename T> class OneBasedList {
public:
    OneBasedList() : items_(1) {}

    // Number of real elements (the upper bound).
    std::size_t Count() const { return items_.size() - 1; }
    bool Empty() const { return Count() == 0; }

    T& operator[](std::size_t index) { return At(index); }
    const T& operator[](std::size_t index) const { return At(index); }
    T& At(std::size_t index)
    {
        if (index >= items_.size()) {
            throw std::out_of_range("OneBasedList index out of range");
        }
        return items_[index];
    }
    const T& At(std::size_t index) const
    {
        if (index >= items_.size()) {
            throw std::out_of_range("OneBasedList index out of range");
        }
        return items_[index];
    }

    // Appends and returns the new element's index.
    std::size_t Add(T item)
    {
        items_.push_back(std::move(item));
        return Count();
    }

    // Removes element index (1..Count()); the following elements move down by one.
    void RemoveAt(std::size_t index)
    {
        if (index == 0 || index > Count()) {
            throw std::out_of_range("OneBasedList remove out of range");
        }
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Sets the upper bound, keeping the elements that stay and adding default ones.
    void Resize(std::size_t count) { items_.resize(count + 1); }

    // Back to slot 0 only (a fresh default record).
    void Clear() { items_.assign(1, T{}); }

    T* begin() { return items_.data() + 1; }
    T* end() { return items_.data() + items_.size(); }
    const T* begin() const { return items_.data() + 1; }
    const T* end() const { return items_.data() + items_.size(); }

    bool operator==(const OneBasedList& other) const = default;

private:
    std::vector<T> items_;
};
