#pragma once
// Free time in a calendar: where a task fits between the occurrences that block time. Pure: the
// task planner (records/tasksplanner.h) loads the occurrences and stores what this computes.
//
// Every time is compared and produced half-hour rounded (walltime.h), so a task starts on a half
// hour and an occurrence that ends at 10:10 frees the time from 10:00. The busy times are ordered
// by their from; they may overlap.
#include "calendar/engine/walltime.h"

#include <vector>

namespace beacon {

struct BusyTime
{
    WallTime from;
    WallTime to;
};

// The earliest start at or after `from` (rounded) at which `length` seconds overlap no busy time:
// a busy time that overlaps the interval moves the start to its (rounded) end, and the search
// starts again from the first busy time, until an interval overlaps none.
WallTime FindFirstFreeTime(const std::vector<BusyTime>& busy, WallTime from, qint64 length);

// The next free piece for a task that is cut to fill gaps. From `start`, busy times that cover it
// move it to their (rounded) end; the first busy time whose rounded from is after it ends the
// piece. The piece is the smaller of `wanted` and the time up to that busy time's from, rounded to
// the half hour. That time can round to nothing (a busy time beginning a quarter of an hour after
// a half-hour start, ties going to even): then the start moves on to the next half hour and the
// search goes on, so a piece always has a length when `wanted` has and a planner never stands
// still.
struct FreePiece
{
    WallTime from;
    qint64 length = 0;
};
FreePiece FindGap(const std::vector<BusyTime>& busy, WallTime start, qint64 wanted);

} // namespace beacon
