// Fuzz target: a whole Word package (.docx/.dotx) as a file: the zip container, its entry checks,
// the content types and relationships, and then every operation on the document it holds.
#include "wordtarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    exerciseWordPackage(writeScratchFile(QStringLiteral("fuzz.dotx"), data, size));
    return 0;
}
