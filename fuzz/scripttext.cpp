// Fuzz target: the splitting of script and selector texts into lines and the removal of "//"
// comments. The input is UTF-8 text, taken as the lines of a script. The lines that come out hold
// no line breaks or control characters; removing comments keeps each line or a beginning of it
// (never more than one line's worth), and doing it again changes nothing.
#include "db/scripttext.h"
#include "fuzzfiles.h"

using namespace beacon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\x1e');
    const QStringList lines = SplitLinesAtCR(input);
    for (const QString& line : lines) {
        for (QChar c : line)
            FUZZ_CHECK(c >= u' ');
    }
    const QStringList stripped = StripSQLComments(lines);
    FUZZ_CHECK(stripped.size() == lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(QStringView(lines[i]).left(stripped[i].size()) == stripped[i]); // a null line is empty too
    FUZZ_CHECK(StripSQLComments(stripped) == stripped);
    return 0;
}
