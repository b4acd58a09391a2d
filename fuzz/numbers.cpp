// Fuzz target: the Czech number and date texts. The input is read as a text by every reader of
// FormatSettings; what reads is written again and must read back to the same value (integers
// exactly, floats to the 15 digits the text keeps, date-times to the second they show). The
// input's first eight bytes are also taken as a double, so every bit pattern (infinities, NaN,
// the largest and the smallest numbers) goes through the writers too.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "fuzzfiles.h"

#include <cmath>
#include <cstring>

namespace {

using beacon::ConvertError;
using beacon::FormatSettings;

void checkInteger(const FormatSettings& fmt, const QString& text)
{
    qint64 value = 0;
    if (!fmt.TryStrToInt64(text, value))
        return;
    qint64 back = 0;
    FUZZ_CHECK(fmt.TryStrToInt64(fmt.IntToStr(value), back) && back == value);
    int small = 0;
    if (fmt.TryStrToInt(text, small))
        FUZZ_CHECK(small == value);
}

// A finite double's text reads back; the value read gives the same text again.
void checkFloat(const FormatSettings& fmt, double value)
{
    if (!std::isfinite(value)) {
        (void)fmt.FloatToStr(value);
        return;
    }
    const QString text = fmt.FloatToStr(value);
    double back = 0;
    if (!fmt.TryStrToFloat(text, back)) {
        std::fprintf(stderr, "FloatToStr(%.17g) = %s does not read back\n", value, qPrintable(text));
        std::abort();
    }
    FUZZ_CHECK(fmt.FloatToStr(back) == text);
}

// Seconds since the start of the Julian calendar of a date-time number in the years 1 to 9999.
double secondsOf(double value)
{
    return double(FormatSettings::ToQDate(value).toJulianDay()) * 86400
        + FormatSettings::ToQTime(value).msecsSinceStartOfDay() / 1000.0;
}

void checkDateTime(const FormatSettings& fmt, double value)
{
    QString text;
    try {
        text = fmt.DateTimeToStr(value);
        (void)fmt.DateToStr(value);
        (void)fmt.TimeToStr(value);
    } catch (const ConvertError&) {
        return; // outside the years 1 to 9999
    }
    double back = 0;
    if (!fmt.TryStrToDateTime(text, back)) {
        std::fprintf(stderr, "DateTimeToStr(%.17g) = %s does not read back\n", value, qPrintable(text));
        std::abort();
    }
    // The text shows whole seconds (and no time at all at midnight), so what reads back is the
    // same moment to within a second (compared as moments: between -1 and 0 a number and its
    // opposite are the same day and time); from there on the text and the value stay as they are.
    FUZZ_CHECK(std::fabs(secondsOf(back) - secondsOf(value)) < 1.0 + 1e-6);
    const QString again = fmt.DateTimeToStr(back);
    double backAgain = 0;
    FUZZ_CHECK(fmt.TryStrToDateTime(again, backAgain) && backAgain == back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FormatSettings& fmt = FormatSettings::Czech();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkInteger(fmt, text);
    double value = 0;
    if (fmt.TryStrToFloat(text, value))
        checkFloat(fmt, value);
    if (fmt.TryStrToDateTime(text, value))
        checkDateTime(fmt, value);
    if (fmt.TryStrToDate(text, value))
        checkDateTime(fmt, value);
    if (fmt.TryStrToTime(text, value))
        checkDateTime(fmt, value);
    (void)beacon::TrimBlanks(text);
    if (size >= sizeof(double)) {
        double bits = 0;
        std::memcpy(&bits, data, sizeof bits);
        checkFloat(fmt, bits);
        checkDateTime(fmt, bits);
    }
    return 0;
}
