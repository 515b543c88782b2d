// The allocated-memory figure: every form of global operator new/delete is replaced here, and each
// block carries a small header that says how many bytes it added to the figure. That keeps the
// figure exact even for blocks made where counting was off (another thread, an UncountedAllocations
// scope) and released where it is on, or the other way round.
#include "platform/system/memory.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumivane
{

namespace
{
struct BlockHeader
{
    std::size_t counted;  // bytes added to the figure for this block (0: not counted)
    std::uint32_t offset; // from the start of the malloc block to the user pointer
    std::uint32_t magic;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps the default 16-byte alignment");

constexpr std::uint32_t blockMagic = 0x4C4D5631u;
constexpr std::size_t headerSize = sizeof(BlockHeader);

std::atomic<std::int64_t> allocatedBytes{0};
std::atomic<std::int64_t> allocationCount{0};
// The thread that ran static initialisation; the engine lives on it. Until it is set everything
// counts (only the start-up thread exists then).
pthread_t mainThread{};
bool mainThreadKnown = false;
thread_local int uncountedDepth = 0;
MemoryFigure* memoryFigure = nullptr;

const bool mainThreadRecorded = []
{
    mainThread = pthread_self();
    mainThreadKnown = true;
    return true;
}();

bool Counting()
{
    if (uncountedDepth > 0)
        return false;
    return !mainThreadKnown || pthread_equal(pthread_self(), mainThread) != 0;
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept
{
    const std::size_t offset = alignment > headerSize ? alignment : headerSize;
    if (size > SIZE_MAX - offset)
        return nullptr;
    void* block = nullptr;
    if (alignment > headerSize)
    {
        if (posix_memalign(&block, alignment, offset + size) != 0)
            block = nullptr;
    }
    else
        block = std::malloc(offset + size);
    if (block == nullptr)
        return nullptr;
    auto* user = static_cast<unsigned char*>(block) + offset;
    BlockHeader header{0, static_cast<std::uint32_t>(offset), blockMagic};
    if (Counting())
    {
        header.counted = malloc_usable_size(block);
        allocatedBytes.fetch_add(static_cast<std::int64_t>(header.counted), std::memory_order_relaxed);
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    std::memcpy(user - headerSize, &header, headerSize);
    return user;
}

void Release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    auto* user = static_cast<unsigned char*>(pointer);
    BlockHeader header;
    std::memcpy(&header, user - headerSize, headerSize);
    if (header.magic != blockMagic)
    {
        // Not a block of ours (a library's own operator new, which is plain malloc): free it as such.
        std::free(pointer);
        return;
    }
    if (header.counted != 0)
        allocatedBytes.fetch_sub(static_cast<std::int64_t>(header.counted), std::memory_order_relaxed);
    std::free(user - header.offset);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    for (;;)
    {
        if (void* p = Allocate(size, alignment))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}
} // namespace

std::int64_t AllocatedBytes()
{
    if (memoryFigure != nullptr)
        return memoryFigure->AllocatedBytes();
    return allocatedBytes.load(std::memory_order_relaxed);
}

std::int64_t AllocationCount()
{
    return allocationCount.load(std::memory_order_relaxed);
}

void SetMemoryFigure(MemoryFigure* figure)
{
    memoryFigure = figure;
}

UncountedAllocations::UncountedAllocations()
{
    ++uncountedDepth;
}

UncountedAllocations::~UncountedAllocations()
{
    --uncountedDepth;
}

PixelBuffer::PixelBuffer(std::size_t bytes)
{
    if (bytes == 0)
        return;
    data_ = static_cast<std::uint8_t*>(std::malloc(bytes));
    size_ = data_ != nullptr ? bytes : 0;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept : data_(other.data_), size_(other.size_)
{
    other.data_ = nullptr;
    other.size_ = 0;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other)
    {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

PixelBuffer::~PixelBuffer()
{
    std::free(data_);
}

PixelBuffer PixelBuffer::Clone() const
{
    PixelBuffer copy(size_);
    if (copy.size_ == size_ && size_ != 0)
        std::memcpy(copy.data_, data_, size_);
    return copy;
}

} // namespace lumivane

// --- The replaced global allocation functions ---

void* operator new(std::size_t size)
{
    return lumivane::AllocateOrThrow(size, 0);
}

void* operator new[](std::size_t size)
{
    return lumivane::AllocateOrThrow(size, 0);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return lumivane::Allocate(size, 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return lumivane::Allocate(size, 0);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return lumivane::AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return lumivane::AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return lumivane::Allocate(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return lumivane::Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept
{
    lumivane::Release(pointer);
}

void operator delete[](void* pointer) noexcept
{
    lumivane::Release(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    lumivane::Release(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    lumivane::Release(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    lumivane::Release(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    lumivane::Release(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    lumivane::Release(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    lumivane::Release(pointer);
}

void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    lumivane::Release(pointer);
}

void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    lumivane::Release(pointer);
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    lumivane::Release(pointer);
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    lumivane::Release(pointer);
}
