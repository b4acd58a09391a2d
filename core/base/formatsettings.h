#pragma once
// Every conversion between values and their texts: numbers, dates, times. The system runs with the
// conventions of a Czech desktop (decimal comma, d.M.yyyy dates, H:mm:ss times) whatever the
// process locale is, so these routines never touch the C or Qt locale, printf or strtod.
//
// Date-time numbers are doubles: whole days since 30 December 1899, the fraction being the time of
// day. Before that day the number is negative and the fraction still counts forward from midnight
// in absolute value: -1.25 is 29 December 1899 06:00.
//
// Every conversion from text that fails throws beacon::ConvertError.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace beacon {

class FormatSettings
{
public:
    // The one set of conventions the system uses.
    static const FormatSettings& Czech();

    QChar DecimalSeparator() const { return m_decimalSeparator; }
    QChar DateSeparator() const { return m_dateSeparator; }
    QChar TimeSeparator() const { return m_timeSeparator; }
    const QString& ShortDateFormat() const { return m_shortDateFormat; }
    const QString& LongTimeFormat() const { return m_longTimeFormat; }
    const QString& ShortTimeFormat() const { return m_shortTimeFormat; }
    const QString& TimeAMString() const { return m_timeAMString; }
    const QString& TimePMString() const { return m_timePMString; }
    // Two-digit years fall in the hundred years that start this many years before the current one.
    int TwoDigitYearCenturyWindow() const { return m_twoDigitYearCenturyWindow; }

    // --- integers -------------------------------------------------------------------------------
    // Leading blanks, an optional sign, then decimal digits, or "$"/"0x" and hex digits; nothing
    // after them. Out of the 32-bit (64-bit) range fails.
    int StrToInt(const QString& text) const;
    bool TryStrToInt(const QString& text, int& value) const;
    qint64 StrToInt64(const QString& text) const;
    bool TryStrToInt64(const QString& text, qint64& value) const;
    QString IntToStr(qint64 value) const;

    // --- floats ---------------------------------------------------------------------------------
    // The general text: rounded to 15 significant digits, no trailing zeros, decimal comma;
    // scientific ("1E20", "1,5E-10") when the exponent would need more than 15 digits or the value
    // is below 0,0001.
    QString FloatToStr(double value) const;
    // Blanks around, optional sign, digits with at most one decimal comma, optional exponent.
    // A decimal point is not a separator here and fails.
    double StrToFloat(const QString& text) const;
    bool TryStrToFloat(const QString& text, double& value) const;

    // --- date-time numbers ----------------------------------------------------------------------
    static double EncodeDate(int year, int month, int day);     // ConvertError when invalid
    static double EncodeTime(int hour, int minute, int second, int msec); // fraction of a day
    static bool TryEncodeDate(int year, int month, int day, double& value);
    static bool TryEncodeTime(int hour, int minute, int second, int msec, double& value);
    // A date and a time of day joined the way negative date-time numbers need.
    static double ComposeDateTime(double date, double time);
    // Whether a date-time number names a moment of the years 1 to 9999 (NaN does not).
    static constexpr bool IsDateTimeInRange(double value) { return value > -693594.0 && value < 2958466.0; }
    // Decoding and the texts below fail with ConvertError for a number outside the years 1 to 9999.
    static void DecodeDate(double value, int& year, int& month, int& day);
    static void DecodeTime(double value, int& hour, int& minute, int& second, int& msec);
    static QDate ToQDate(double value);
    static QTime ToQTime(double value);
    static QDateTime ToQDateTime(double value); // local wall-clock time, no zone arithmetic
    static double FromQDate(const QDate& date);
    static double FromQDateTime(const QDateTime& dateTime);
    static double Now();   // the current local date and time
    static double Today(); // the current local date

    // --- date-time texts ------------------------------------------------------------------------
    QString DateToStr(double value) const;     // "5.1.2024"
    QString TimeToStr(double value) const;     // "10:30:00"
    // "5.1.2024 10:30:15"; only the date when the time of day is midnight.
    QString DateTimeToStr(double value) const;

    // Text to date-time as a Czech desktop reads it: blanks around; a date "d.M.yyyy", "d.M.yy"
    // (two-digit years in the century window), "d.M." or "d.M" (current year), optionally followed
    // by a time; or a time alone (the date number is then 0). A time is "H", "H:mm", "H:mm:ss" or
    // "H:mm:ss,zzz", with an optional AM/PM marker ("dop."/"odp.", "AM"/"PM") before or after.
    double StrToDateTime(const QString& text) const;
    bool TryStrToDateTime(const QString& text, double& value) const;
    double StrToDate(const QString& text) const; // a date only
    bool TryStrToDate(const QString& text, double& value) const;
    double StrToTime(const QString& text) const; // a time only
    bool TryStrToTime(const QString& text, double& value) const;

private:
    FormatSettings();

    QChar m_decimalSeparator;
    QChar m_dateSeparator;
    QChar m_timeSeparator;
    QString m_shortDateFormat;
    QString m_longTimeFormat;
    QString m_shortTimeFormat;
    QString m_timeAMString;
    QString m_timePMString;
    int m_twoDigitYearCenturyWindow;
};

// Shorthands for the Czech conventions, for code that converts one value here and there.
inline const FormatSettings& Fmt() { return FormatSettings::Czech(); }
inline int StrToInt(const QString& text) { return Fmt().StrToInt(text); }
inline QString FloatToStr(double value) { return Fmt().FloatToStr(value); }
inline double StrToFloat(const QString& text) { return Fmt().StrToFloat(text); }
inline QString DateToStr(double value) { return Fmt().DateToStr(value); }
inline QString DateTimeToStr(double value) { return Fmt().DateTimeToStr(value); }
inline double StrToDateTime(const QString& text) { return Fmt().StrToDateTime(text); }

// Leading and trailing blanks and control characters (everything up to U+0020) removed.
QString TrimBlanks(const QString& text);
// The part of the text TrimBlanks keeps, without a copy.
QStringView TrimBlanksView(QStringView text);

} // namespace beacon
