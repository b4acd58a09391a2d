#include "base/sharedblock.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace beacon::sharedblock {

namespace {

// While its builder lives a block's count starts from this bias and is only taken down by frees;
// placing needs no atomic step. When the builder ends it takes off the bias less what it placed,
// which leaves the number of objects still alive.
constexpr std::size_t kBuilderBias = std::size_t(1) << (sizeof(std::size_t) * 8 - 2);

constexpr std::size_t kOneHeaderBytes = alignof(std::max_align_t);
static_assert(kOneHeaderBytes >= Builder::kWordBytes);

// The slot a builder offers to the next allocation of an Allocator on this thread.
thread_local void* t_offeredSlot = nullptr;
thread_local std::size_t t_offeredBytes = 0;

Block*& blockWordOf(void* object)
{
    return *(static_cast<Block**>(object) - 1);
}

} // namespace

struct Block
{
    std::atomic<std::size_t> refs{kBuilderBias};
};

namespace {

constexpr std::size_t kBlockBytes = (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
                                    * alignof(std::max_align_t);

void release(Block* block, std::size_t count) noexcept
{
    if (block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~Block();
        ::operator delete(block);
    }
}

} // namespace

void* AllocateOne(std::size_t size)
{
    // A whole header keeps the object aligned as operator new would; its last word says "own".
    char* memory = static_cast<char*>(::operator new(kOneHeaderBytes + size));
    void* object = memory + kOneHeaderBytes;
    blockWordOf(object) = nullptr;
    return object;
}

void* AllocateStorage(std::size_t size, std::size_t align)
{
    if (t_offeredSlot && size <= t_offeredBytes && reinterpret_cast<std::uintptr_t>(t_offeredSlot) % align == 0) {
        void* slot = t_offeredSlot;
        t_offeredSlot = nullptr;
        return slot;
    }
    return AllocateOne(size);
}

void Free(void* object) noexcept
{
    if (!object)
        return;
    if (Block* block = blockWordOf(object))
        release(block, 1);
    else
        ::operator delete(static_cast<char*>(object) - kOneHeaderBytes);
}

Builder::Builder(std::size_t bytes)
{
    char* memory = static_cast<char*>(::operator new(kBlockBytes + bytes));
    m_block = ::new (memory) Block;
    m_next = memory + kBlockBytes;
    m_end = m_next + bytes;
}

Builder::~Builder()
{
    release(m_block, kBuilderBias - m_placed);
}

void Builder::Offer(void* slot, std::size_t size) noexcept
{
    t_offeredSlot = slot;
    t_offeredBytes = size;
}

void Builder::TakeBackOffer() noexcept
{
    if (t_offeredSlot) {
        t_offeredSlot = nullptr;
        --m_placed; // unused: the block does not wait for it
    }
}

void* Builder::Next(std::size_t objectSize, std::size_t align)
{
    // The word right before the object, the object at the next multiple of its alignment; what
    // follows starts at a whole word.
    const std::uintptr_t step = align > kWordBytes ? align : kWordBytes;
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(m_next) + kWordBytes + step - 1) / step * step;
    const std::size_t used = (at - reinterpret_cast<std::uintptr_t>(m_next))
                             + (objectSize + kWordBytes - 1) / kWordBytes * kWordBytes;
    if (std::size_t(m_end - m_next) < used)
        throw std::logic_error("shared block too small for the objects placed in it");
    void* object = m_next + (at - reinterpret_cast<std::uintptr_t>(m_next));
    blockWordOf(object) = m_block;
    m_next += used;
    ++m_placed;
    return object;
}

} // namespace beacon::sharedblock
