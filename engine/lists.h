#pragma once

#include "platform/system/random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// List helpers over the engine's lists: std::vector<std::shared_ptr<T>> (objects, compared by
// identity) or std::vector<std::string> (names, compared by value). An absent list is a null pointer.

namespace lumivane
{

namespace detail
{
// Null entries (null pointers) are skipped by the list helpers; other element types have none.
template <typename T> bool IsNullEntry(const T& item)
{
    if constexpr (std::is_constructible_v<bool, const T&> && requires { item == nullptr; })
        return item == nullptr;
    else
        return false;
}
} // namespace detail

// Appends every non-null entry of source, in order, to the end of target. An absent list changes
// nothing. With source and target the same list, the entries present at the call are appended once
// (the walk covers a snapshot of the count, so it always ends).
template <typename T> void AppendListTo(const std::vector<T>* source, std::vector<T>* target)
{
    if (source == nullptr || target == nullptr)
        return;
    const std::size_t count = source->size();
    target->reserve(target->size() + count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Indexing (not iterators): target may be source, and appending may reallocate it.
        if (!detail::IsNullEntry((*source)[i]))
            target->push_back((*source)[i]);
    }
}
template <typename T> void AppendListTo(const std::vector<T>& source, std::vector<T>& target)
{
    AppendListTo(&source, &target);
}

// For every non-null entry of source, removes its first occurrence from target (entries target does
// not hold are skipped). An absent list changes nothing; source == target empties the list of the
// entries it held.
template <typename T> void RemoveListFrom(const std::vector<T>* source, std::vector<T>* target)
{
    if (source == nullptr || target == nullptr)
        return;
    const std::vector<T> items = *source; // a copy: target may be source
    for (const T& item : items)
    {
        if (detail::IsNullEntry(item))
            continue;
        const auto found = std::find(target->begin(), target->end(), item);
        if (found != target->end())
            target->erase(found);
    }
}
template <typename T> void RemoveListFrom(const std::vector<T>& source, std::vector<T>& target)
{
    RemoveListFrom(&source, &target);
}

// Reorders the list in place: each entry, taken in the starting order, is removed (its first
// occurrence) and put back right after the entry at RandomInRange(1, n) - 1, n being the count without
// it. So no entry is ever put at the head, and a list of two keeps its order; this is the show's
// shuffle, deliberately not a uniform one. Lists of fewer than two entries are left alone.
template <typename T> void ShuffleList(std::vector<T>& list)
{
    if (list.size() < 2)
        return;
    const std::vector<T> order = list;
    for (const T& item : order)
    {
        const auto found = std::find(list.begin(), list.end(), item);
        if (found == list.end())
            continue;
        const auto from = static_cast<std::int32_t>(found - list.begin());
        const auto n = static_cast<std::int32_t>(list.size()) - 1;
        // Index in the list without the item; clamped so that a faulty random source cannot index past it.
        const std::int32_t after = std::clamp(RandomInRange(1, n) - 1, 0, n - 1);
        // Without the item, index `after` is at `after` when it lies before the item, else one further.
        // Moving the item to just after it is one rotation of the range between the two places.
        if (after < from)
            std::rotate(list.begin() + after + 1, found, found + 1);
        else
            std::rotate(found, found + 1, list.begin() + after + 2);
    }
}
template <typename T> void ShuffleList(std::vector<T>* list)
{
    if (list != nullptr)
        ShuffleList(*list);
}

} // namespace lumivane
