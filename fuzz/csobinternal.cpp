// Fuzz target: bank statements in the format "Interní sestava" (fixed columns and tags);
// statementtarget.h holds what is checked.
#include "statementtarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return parseStatement(beacon::StatementFormat::CsobInternal, data, size);
}
