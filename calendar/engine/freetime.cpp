#include "calendar/engine/freetime.h"

#include <algorithm>
#include <optional>

namespace beacon {

namespace {

// A length rounded as a time of day is: to the nearest half hour, ties to the even one.
qint64 RoundedLength(qint64 seconds)
{
    return RoundToHalfHour(WallTime::FromSeconds(seconds)).Seconds();
}

} // namespace

WallTime FindFirstFreeTime(const std::vector<BusyTime>& busy, WallTime from, qint64 length)
{
    WallTime start = RoundToHalfHour(from);
    for (bool moved = true; moved;) {
        moved = false;
        const WallTime end = RoundToHalfHour(start.AddSeconds(length));
        for (const BusyTime& b : busy) {
            const WallTime busyTo = RoundToHalfHour(b.to);
            if (RoundToHalfHour(b.from) < end && busyTo > start) {
                start = busyTo;
                moved = true;
                break;
            }
        }
    }
    return start;
}

FreePiece FindGap(const std::vector<BusyTime>& busy, WallTime start, qint64 wanted)
{
    WallTime t = RoundToHalfHour(start);
    for (;;) {
        std::optional<qint64> upTo;
        for (const BusyTime& b : busy) {
            if (RoundToHalfHour(b.from) > t) {
                upTo = RoundedLength(b.from - t);
                break;
            }
            t = std::max(t, RoundToHalfHour(b.to));
        }
        const qint64 length = upTo ? std::min(wanted, *upTo) : wanted;
        if (length > 0 || wanted <= 0)
            return FreePiece{t, length};
        // The next busy time begins within a quarter of an hour: no piece fits before it.
        t = t.AddSeconds(WallTime::SecondsPerHalfHour);
    }
}

} // namespace beacon
