#include "base/sharedblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace beacon;

namespace {

// Objects of a given size and alignment, filled with their own byte so that an overlap shows.
template <std::size_t Size, std::size_t Align>
struct alignas(Align) Thing
{
    static void* operator new(std::size_t size) { return sharedblock::AllocateOne(size); }
    static void operator delete(void* p) noexcept { sharedblock::Free(p); }
    explicit Thing(unsigned char mark) { std::memset(bytes, mark, Size); }
    bool Intact(unsigned char mark) const
    {
        for (unsigned char b : bytes)
            if (b != mark)
                return false;
        return true;
    }
    unsigned char bytes[Size];
};

struct Placed
{
    std::shared_ptr<void> object;
    std::function<bool()> intact;
    std::uintptr_t address;
    std::size_t align;
};

template <std::size_t Size, std::size_t Align>
void Place(sharedblock::Builder& block, std::vector<Placed>& placed)
{
    const auto mark = static_cast<unsigned char>(placed.size() + 1);
    auto* thing = block.Make<Thing<Size, Align>>(mark);
    placed.push_back({std::shared_ptr<void>(thing, [](void* p) { delete static_cast<Thing<Size, Align>*>(p); }),
                      [thing, mark] { return thing->Intact(mark); }, reinterpret_cast<std::uintptr_t>(thing), Align});
}

template <std::size_t Size, std::size_t Align>
constexpr std::size_t Slot()
{
    return sharedblock::Builder::SlotBytes(sizeof(Thing<Size, Align>), alignof(Thing<Size, Align>));
}

} // namespace

// A block sized by the sum of SlotBytes holds its objects in any order of sizes and alignments:
// each aligned as its class asks, none overlapping another, each freed on its own.
TEST(SharedBlock, ObjectsOfMixedAlignmentFitTheirSlotsAlignedAndApart)
{
    struct Case
    {
        std::string name;
        std::size_t bytes;
        std::function<void(sharedblock::Builder&, std::vector<Placed>&)> place;
    };
    const std::vector<Case> cases = {
        {"eight-byte objects of odd sizes", Slot<8, 8>() + Slot<24, 8>() + Slot<40, 8>(),
         [](auto& b, auto& p) { Place<8, 8>(b, p); Place<24, 8>(b, p); Place<40, 8>(b, p); }},
        {"sixteen-byte objects after odd words", Slot<8, 8>() + Slot<16, 16>() + Slot<24, 8>() + Slot<48, 16>(),
         [](auto& b, auto& p) { Place<8, 8>(b, p); Place<16, 16>(b, p); Place<24, 8>(b, p); Place<48, 16>(b, p); }},
        {"sixteen-byte objects only", Slot<16, 16>() + Slot<32, 16>(),
         [](auto& b, auto& p) { Place<16, 16>(b, p); Place<32, 16>(b, p); }},
        {"many small ones", 20 * Slot<8, 8>(),
         [](auto& b, auto& p) { for (int i = 0; i < 20; ++i) Place<8, 8>(b, p); }},
    };
    for (const Case& c : cases) {
        std::vector<Placed> placed;
        {
            sharedblock::Builder block(c.bytes);
            ASSERT_NO_THROW(c.place(block, placed)) << c.name;
            EXPECT_FALSE(block.Fits(sharedblock::Builder::SlotBytes(8, 8) + c.bytes)) << c.name;
        }
        for (const Placed& p : placed) {
            EXPECT_EQ(p.address % p.align, 0u) << c.name;
            EXPECT_TRUE(p.intact()) << c.name;
        }
        // Freed in an order other than placed: every other one first, the block outlives them.
        for (std::size_t i = 0; i < placed.size(); i += 2)
            placed[i].object.reset();
        for (const Placed& p : placed)
            EXPECT_TRUE(!p.object || p.intact()) << c.name;
    }
    // A block too small for what is placed refuses instead of overrunning.
    sharedblock::Builder small(Slot<8, 8>());
    std::vector<Placed> placed;
    Place<8, 8>(small, placed);
    EXPECT_THROW((Place<8, 8>(small, placed)), std::logic_error);
}

// An offered slot goes to a container's first storage when it fits in size and alignment, else
// the container allocates its own.
TEST(SharedBlock, AnOfferedSlotIsTakenOnlyWhenItFits)
{
    using Small = std::vector<std::uint64_t, sharedblock::Allocator<std::uint64_t>>;
    struct alignas(16) Wide
    {
        char bytes[16];
    };
    using Wides = std::vector<Wide, sharedblock::Allocator<Wide>>;
    const std::size_t bytes = Slot<8, 8>() + 3 * sharedblock::Builder::SlotBytes(32, 8);
    sharedblock::Builder block(bytes);
    std::vector<Placed> probe;
    Place<8, 8>(block, probe); // the block's first object; the next slot starts at an odd word
    const auto first = probe.front().address;
    const auto inBlock = [&](const void* p) {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return a > first && a < first + bytes;
    };
    Small small;
    Wides wides;
    Small tooBig;
    block.OfferSlot(32, alignof(std::uint64_t), [&] { small.reserve(4); });
    block.OfferSlot(32, 8, [&] { wides.reserve(2); });
    block.OfferSlot(32, alignof(std::uint64_t), [&] { tooBig.reserve(5); });
    EXPECT_TRUE(inBlock(small.data()));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wides.data()) % 16, 0u);
    EXPECT_FALSE(inBlock(tooBig.data()));
    for (std::uint64_t i = 0; i < 4; ++i)
        small.push_back(i);
    wides.resize(2);
    tooBig.assign(5, 7);
    EXPECT_EQ(small[3], 3u);
}
