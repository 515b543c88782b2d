// Counted points for shape placement: the table behind a shape change's taken points.
#include "engine/detail/point_counts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace lumivane::detail
{

namespace
{

uint32_t CoordinateBits(float v)
{
    return v == 0.0f ? 0u : std::bit_cast<uint32_t>(v);
}

} // namespace

std::optional<PointKey> MakePointKey(float x, float y, float z)
{
    if (std::isnan(x) || std::isnan(y) || std::isnan(z))
        return std::nullopt;
    return PointKey{CoordinateBits(x), CoordinateBits(y), CoordinateBits(z)};
}

void PointCounts::Clear()
{
    std::fill(entries_.begin(), entries_.end(), Entry{});
    used_ = 0;
    freeBits_.clear();
}

void PointCounts::Reserve(std::size_t more)
{
    if (2 * (used_ + more) > entries_.size())
        Rehash(more);
}

int32_t PointCounts::Count(const PointKey& key) const
{
    if (entries_.empty())
        return 0;
    const Entry& e = entries_[Find(key)];
    return e.used ? e.count : 0;
}

void PointCounts::Add(const PointKey& key)
{
    Entry& e = Insert(key);
    if (e.count++ == 0 && e.grid >= 0)
        SetFree(e.grid, false);
}

void PointCounts::Remove(const PointKey& key)
{
    if (entries_.empty())
        return;
    Entry& e = entries_[Find(key)];
    if (!e.used || e.count <= 0)
        return;
    if (--e.count == 0 && e.grid >= 0)
        SetFree(e.grid, true);
}

void PointCounts::BeginGrid(int64_t points)
{
    for (Entry& e : entries_)
        e.grid = -1;
    freeBits_.assign(static_cast<std::size_t>((std::max<int64_t>(points, 0) + 63) / 64), 0);
    Reserve(static_cast<std::size_t>(std::max<int64_t>(points, 0)));
}

void PointCounts::MarkGridPoint(int64_t j, const PointKey& key)
{
    Entry& e = Insert(key);
    if (e.grid >= 0)
        return;
    e.grid = j;
    if (e.count == 0)
        SetFree(j, true);
}

int64_t PointCounts::FirstFree(int64_t start) const
{
    const auto words = static_cast<int64_t>(freeBits_.size());
    if (words == 0 || start < 0)
        return -1;
    int64_t w = (start / 64) % words;
    uint64_t bits = freeBits_[static_cast<std::size_t>(w)] & (~uint64_t{0} << (start % 64));
    // The word of `start` is read twice: its points from `start` on first, the ones before it last.
    for (int64_t k = 0; k <= words; ++k)
    {
        if (bits != 0)
            return w * 64 + std::countr_zero(bits);
        w = (w + 1) % words;
        bits = freeBits_[static_cast<std::size_t>(w)];
    }
    return -1;
}

std::size_t PointCounts::Slot(const PointKey& key) const
{
    // Grid points are small whole numbers whose bits differ in a few high places: mix them all down.
    uint64_t h = (uint64_t{key.x} << 32 | key.y) ^ (uint64_t{key.z} * 0x9E3779B97F4A7C15u);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::size_t>(h ^ (h >> 31)) & (entries_.size() - 1);
}

std::size_t PointCounts::Find(const PointKey& key) const
{
    std::size_t at = Slot(key);
    while (entries_[at].used && !(entries_[at].key == key))
        at = (at + 1) & (entries_.size() - 1);
    return at;
}

PointCounts::Entry& PointCounts::Insert(const PointKey& key)
{
    if (2 * (used_ + 1) > entries_.size())
        Rehash(1);
    Entry& e = entries_[Find(key)];
    if (!e.used)
    {
        e.key = key;
        e.used = true;
        ++used_;
    }
    return e;
}

// Room for twice the points that matter and `more`; points nobody stands on and no grid lists are
// dropped on the way. The table never shrinks: a show comes back to the sizes it had.
void PointCounts::Rehash(std::size_t more)
{
    std::size_t live = 0;
    for (const Entry& e : entries_)
        live += e.used && (e.count > 0 || e.grid >= 0) ? 1 : 0;
    const std::size_t want = std::bit_ceil(std::max<std::size_t>(64, 2 * (live + more)));
    spare_.assign(std::max(want, entries_.size()), Entry{});
    std::swap(entries_, spare_);
    used_ = 0;
    for (const Entry& e : spare_)
    {
        if (!e.used || (e.count == 0 && e.grid < 0))
            continue;
        entries_[Find(e.key)] = e;
        ++used_;
    }
}

void PointCounts::SetFree(int64_t j, bool free)
{
    uint64_t& word = freeBits_[static_cast<std::size_t>(j / 64)];
    const uint64_t bit = uint64_t{1} << (j % 64);
    word = free ? word | bit : word & ~bit;
}

} // namespace lumivane::detail
