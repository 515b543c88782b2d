// Counted points for shape placement: how many destinations stand on each exact point, and which points
// of one grid have none. Shared by placement and its tests only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivane::detail
{

// A point as the exact comparison of coordinates sees it: their bits, with -0 written as +0 (the two
// compare equal). Two keys are equal exactly when the three coordinates compare equal.
struct PointKey
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    friend bool operator==(const PointKey&, const PointKey&) = default;
};

// The key of (x, y, z); none when a coordinate is NaN, which equals nothing and so blocks nothing.
std::optional<PointKey> MakePointKey(float x, float y, float z);

// An open-addressed table of a power-of-two size from point to count, with one bit per point of the grid
// it follows, set while nobody stands on that point. Clear keeps the storage, so a table that has grown
// to a show's sizes allocates nothing more.
class PointCounts
{
public:
    // Forgets every point and the grid.
    void Clear();
    // Room for `more` points beyond those held, so adding them does not grow the table on the way.
    void Reserve(std::size_t more);

    [[nodiscard]] int32_t Count(const PointKey& key) const;
    void Add(const PointKey& key);
    // Takes one count off the point (none when it has none).
    void Remove(const PointKey& key);

    // Starts following a grid of `points` points, numbered 0 .. points - 1, none marked yet; the grid
    // followed before is forgotten.
    void BeginGrid(int64_t points);
    // Grid point j stands at `key`. A point marked twice is free under its first number only.
    void MarkGridPoint(int64_t j, const PointKey& key);
    // The first free grid point from `start` on, wrapping round to 0; -1 when every point is taken.
    [[nodiscard]] int64_t FirstFree(int64_t start) const;

private:
    struct Entry
    {
        PointKey key;
        int32_t count = 0;
        int64_t grid = -1; // the point's number in the grid followed, or -1
        bool used = false;
    };

    [[nodiscard]] std::size_t Slot(const PointKey& key) const;
    // The entry holding `key`, or the free one where it would go.
    [[nodiscard]] std::size_t Find(const PointKey& key) const;
    Entry& Insert(const PointKey& key);
    void Rehash(std::size_t more);
    void SetFree(int64_t j, bool free);

    std::vector<Entry> entries_;
    std::vector<Entry> spare_;
    std::size_t used_ = 0;
    std::vector<uint64_t> freeBits_;
};

} // namespace lumivane::detail
