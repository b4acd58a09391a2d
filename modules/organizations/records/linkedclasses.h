#pragma once
// The record class of an object type as the object linker gives it. A module set may substitute
// its own classes for an object type through `cfgcls`, so lists of contacts and new correspondence
// rows are made of the linker's class whenever the process has a linker; a process without one
// (a tool, a test) uses the class of this library.
#include "records/recordbase.h"

namespace beacon {

// The item class for a list: the linker's record class of the type when a linker is set (an
// AbortError when its `cfgcls` row is missing or names no record class), else builtIn.
TSQLItemClass LinkedItemClass(int type, TSQLItemClass builtIn);

} // namespace beacon
