#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace lumivane
{

// The allocated-memory figure: bytes currently held through global operator new (the program's
// objects, strings and containers), as the allocator sized the blocks. It is counted by a
// replacement of every form of global operator new/delete in this library. Not counted: memory from
// malloc (pixel buffers: use PixelBuffer or std::malloc), the GL driver's C allocations, the picture
// libraries, GTK, allocations on threads other than the main one, and allocations inside an
// UncountedAllocations scope.
std::int64_t AllocatedBytes();

// Number of counted allocations since the start; a frame that allocates nothing leaves it unchanged.
std::int64_t AllocationCount();

// A replacement for the figure in tests (the allocation count is not affected).
class MemoryFigure
{
public:
    virtual ~MemoryFigure() = default;
    virtual std::int64_t AllocatedBytes() = 0;
};

// A figure that says `bytes`.
class FixedMemoryFigure : public MemoryFigure
{
public:
    explicit FixedMemoryFigure(std::int64_t value = 0) : bytes(value) {}
    std::int64_t AllocatedBytes() override { return bytes; }
    std::int64_t bytes;
};

// Installs `figure` (not owned); nullptr restores the counter.
void SetMemoryFigure(MemoryFigure* figure);

// While one of these lives on a thread, that thread's allocations are not counted (and their
// release is not subtracted). For calls into libraries whose C++ allocations are not the program's
// (the GL driver compiling shaders, for example).
class UncountedAllocations
{
public:
    UncountedAllocations();
    ~UncountedAllocations();
    UncountedAllocations(const UncountedAllocations&) = delete;
    UncountedAllocations& operator=(const UncountedAllocations&) = delete;
};

// Gives back the spare capacity of a container that holds less than a quarter of it, keeping room for
// twice its size (at least `floor` elements), so that shrinking and growing never alternate. Capacity
// kept for reuse counts in the figure like live objects: storage emptied on a freeing path calls this.
// It allocates when it shrinks, so it belongs to freeing, never to a frame.
template <typename T, typename Allocator>
void ShrinkSpareCapacity(std::vector<T, Allocator>& v, std::size_t floor = 16)
{
    if (v.capacity() <= floor || v.size() >= v.capacity() / 4)
        return;
    std::vector<T, Allocator> smaller(v.get_allocator());
    smaller.reserve(v.size() * 2 > floor ? v.size() * 2 : floor);
    for (T& item : v)
        smaller.push_back(std::move(item));
    v.swap(smaller);
}

// A byte buffer from malloc, so it is not part of the figure: pixels of pictures and pixmaps.
// Move-only; contents are not initialised; an allocation failure leaves it empty.
class PixelBuffer
{
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t bytes);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    [[nodiscard]] std::uint8_t* data() noexcept { return data_; }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    // A copy of the bytes (also outside the figure).
    [[nodiscard]] PixelBuffer Clone() const;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace lumivane
