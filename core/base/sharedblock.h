#pragma once
// Shared allocation blocks for the many small objects of a select's rows. Every row is a field
// list with one field per column; allocating each of them on its own made reading a large result
// spend more time allocating and freeing than reading. A class opts in by routing its own
// operator new and delete here: its objects can then be made one at a time (AllocateOne) or
// several at once in one block (Builder). Every object is preceded by a word naming its block; a
// block is freed with the last object in it, in whatever order and on whatever thread the objects
// are deleted, so an object taken out of its row lives on as long as it is owned. In a block the
// word and the object take no more than the object's own alignment asks: most of these objects
// need eight bytes' alignment, and padding each to sixteen cost a row of one field a third more.
#include <cstddef>
#include <new>
#include <utility>

namespace beacon::sharedblock {

struct Block;

// One object's own allocation, marked as such, aligned as operator new aligns.
void* AllocateOne(std::size_t size);
// Ends the storage of an object made by AllocateOne or placed by a Builder.
void Free(void* object) noexcept;
// The storage of an Allocator: the slot a Builder offered this thread when it fits (size and
// alignment; see Builder::OfferSlot), else one of its own.
void* AllocateStorage(std::size_t size, std::size_t align);

// A standard allocator whose storage can sit in a block: a container of an object placed in a
// block gets its first storage there too.
template <typename T>
class Allocator
{
public:
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateStorage(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t) noexcept { Free(p); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
};

class Builder
{
public:
    // The most bytes an object of that size and alignment takes in a block, with its block word
    // and the padding before it.
    static constexpr std::size_t SlotBytes(std::size_t objectSize, std::size_t align = kSlotAlign)
    {
        const std::size_t step = align > kWordBytes ? align : kWordBytes;
        return step + (objectSize + step - 1) / step * step;
    }

    // A block with room for objects whose SlotBytes add up to bytes.
    explicit Builder(std::size_t bytes);
    // The block lives on until the last object placed in it is freed.
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Whether objects whose SlotBytes add up to bytes still fit.
    bool Fits(std::size_t bytes) const { return std::size_t(m_end - m_next) >= bytes; }

    // Constructs a T in the next slot; the caller owns it and deletes it as usual. A constructor
    // that throws leaves the slot unused.
    template <typename T, typename... Args>
    T* Make(Args&&... args)
    {
        static_assert(alignof(T) <= kSlotAlign, "an object needs no more alignment than its slot's");
        void* slot = Next(sizeof(T), alignof(T));
        try {
            return ::new (slot) T(std::forward<Args>(args)...);
        } catch (...) {
            --m_placed;
            throw;
        }
    }

    // Runs allocate with a slot of size bytes, aligned for align, offered to the first Allocator
    // allocation on this thread that fits it; a slot nobody took is given back.
    template <typename F>
    void OfferSlot(std::size_t size, std::size_t align, F&& allocate)
    {
        Offer(Next(size, align), size);
        try {
            allocate();
        } catch (...) {
            TakeBackOffer();
            throw;
        }
        TakeBackOffer();
    }

    static constexpr std::size_t kWordBytes = sizeof(void*);
    static constexpr std::size_t kSlotAlign = alignof(std::max_align_t);

private:
    void* Next(std::size_t objectSize, std::size_t align);
    static void Offer(void* slot, std::size_t size) noexcept;
    void TakeBackOffer() noexcept;

    Block* m_block;
    char* m_next;
    char* m_end;
    std::size_t m_placed = 0;
};

} // namespace beacon::sharedblock
