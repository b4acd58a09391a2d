#pragma once
// A cell as a workbook stores it, and the one rule that turns it into text.
//
// Imported values are handed to the parameter conversions, which read the Czech display forms, so
// every cell becomes the text a Czech user would type for it (cellText):
//
//   text                         as stored
//   number                       rounded to 15 significant digits, no trailing zeros, decimal
//                                comma: 1234.5 -> "1234,5", 42 -> "42", 0.1 -> "0,1"; scientific
//                                when the exponent needs more than 15 digits or the value is
//                                below 0,0001: "1E15", "1,5E-7" (the general float text of the
//                                system's Czech format settings)
//   date (number in a date style) d.M.yyyy, e.g. "5.3.2024"
//   date and time                d.M.yyyy H:mm:ss, e.g. "5.3.2024 14:07:09"; at midnight the time
//                                is left out
//   time only (a time style and  H:mm:ss, e.g. "8:30:00"
//   no date part)
//   elapsed time ([h]:mm:ss)     H:mm:ss with the hours running on past 24, e.g. "36:15:00"
//   boolean                      "1" or "0"
//   error value                  as the spreadsheet shows it, e.g. "#DIV/0!", so a number
//                                parameter refuses it instead of taking an empty value
//   formula without a stored     empty (the file carries no computed result; see Cell::Kind)
//   result, empty cell
#include <QDate>
#include <QString>
#include <QTime>

namespace beacon::sheets {

struct Cell
{
    enum class Kind {
        Empty,
        Text,     // text
        Number,   // number
        Boolean,  // number is 1 or 0
        DateTime, // date and time (time 0:00:00 for a plain date)
        Time,     // time of day only
        Duration, // elapsed time in whole seconds (number), shown in an [h]:mm:ss style
        Error,    // text holds the error value, e.g. "#N/A"
        NoResult, // a formula whose file stores no computed value (files written by programs that
                  // cannot calculate); it reads as empty but the caller can tell it apart
    };

    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDate date;
    QTime time;

    bool isEmpty() const { return kind == Kind::Empty || kind == Kind::NoResult; }

    static Cell ofText(const QString& text) { return Cell{Kind::Text, text, 0, {}, {}}; }
    static Cell ofNumber(double value) { return Cell{Kind::Number, {}, value, {}, {}}; }
    static Cell ofBoolean(bool value) { return Cell{Kind::Boolean, {}, value ? 1.0 : 0.0, {}, {}}; }
    static Cell ofDateTime(QDate date, QTime time) { return Cell{Kind::DateTime, {}, 0, date, time}; }
    static Cell ofTime(QTime time) { return Cell{Kind::Time, {}, 0, {}, time}; }
    static Cell ofDuration(qint64 seconds) { return Cell{Kind::Duration, {}, double(seconds), {}, {}}; }
    static Cell ofError(const QString& code) { return Cell{Kind::Error, code, 0, {}, {}}; }
};

// The rule above.
QString cellText(const Cell& cell);

// A number in the Czech display form of the rule above.
QString formatNumber(double value);

// The usual name of a cell counted from 0: (6, 1) -> "B7".
QString cellName(int row, int column);

} // namespace beacon::sheets
