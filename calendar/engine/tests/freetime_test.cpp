// Free time: the first free start for a whole task and the pieces of a task cut to fill gaps.
#include "calendar/engine/freetime.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

WallTime At(int h, int min = 0, int day = 13)
{
    return WallTime::FromDate(QDate(2024, 5, day), h, min);
}

constexpr qint64 kHour = WallTime::SecondsPerHour;

TEST(FreeTime, FirstFreeTimeForAWholeTask)
{
    struct Case
    {
        const char* what;
        std::vector<BusyTime> busy;
        WallTime from;
        qint64 length;
        WallTime expected;
    };
    const Case cases[] = {
        {"a free calendar: the start rounded", {}, At(10, 10), 2 * kHour, At(10)},
        {"a tie goes to the even half hour", {}, At(10, 15), 2 * kHour, At(10)},
        {"after the meeting that overlaps", {{At(11), At(12)}}, At(10), 2 * kHour, At(12)},
        {"fits before the meeting", {{At(12), At(13)}}, At(10), 2 * kHour, At(10)},
        {"a gap too short is passed over", {{At(10, 30), At(11)}, {At(12), At(13)}}, At(10), 2 * kHour, At(13)},
        {"an earlier long one found again after a move", {{At(9), At(15)}, {At(10), At(10, 30)}}, At(10), kHour, At(15)},
        {"a meeting ending at 10:10 frees 10:00", {{At(9), At(10, 10)}}, At(9), kHour, At(10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFirstFreeTime(c.busy, c.from, c.length), c.expected) << c.what;
}

TEST(FreeTime, PiecesOfATaskFillTheGaps)
{
    // At 10:00 a 3-hour task with a meeting 11-12: 10-11 and 12-14.
    const std::vector<BusyTime> meeting{{At(11), At(12)}};
    FreePiece piece = FindGap(meeting, At(10), 3 * kHour);
    EXPECT_EQ(piece.from, At(10));
    EXPECT_EQ(piece.length, kHour);
    piece = FindGap(meeting, piece.from.AddSeconds(piece.length), 2 * kHour);
    EXPECT_EQ(piece.from, At(12));
    EXPECT_EQ(piece.length, 2 * kHour);

    // Nothing in the way: the whole length.
    piece = FindGap({}, At(8), 5 * kHour);
    EXPECT_EQ(piece.from, At(8));
    EXPECT_EQ(piece.length, 5 * kHour);
}

TEST(FreeTime, AGapThatRoundsToNothingMovesTheStartOn)
{
    // From 10:30 a meeting at 10:45 (rounded 11:00): the 15 minutes before it round to nothing. The
    // planner must not stand still; the piece goes after the meeting.
    const std::vector<BusyTime> busy{{At(10, 45), At(12)}};
    const FreePiece piece = FindGap(busy, At(10, 30), kHour);
    EXPECT_EQ(piece.from, At(12));
    EXPECT_EQ(piece.length, kHour);
}

} // namespace
} // namespace beacon
