// Fuzz target: bank statements in the format "ČSOB txt" (key-value blocks); statementtarget.h holds
// what is checked.
#include "statementtarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return parseStatement(beacon::StatementFormat::CsobText, data, size);
}
