#pragma once
// Number formats as both readers need them: whether a format shows a number as a date, a time
// or a plain number, and the date a serial number stands for. Internal to the layer.
#include "sheetcell.h"

namespace beacon::sheets {

// What a number format makes of a number: a plain number, a date (possibly with a time), a time
// of day alone, or an elapsed time ([h]:mm:ss), which may run past 24 hours.
enum class DateClass : unsigned char { None, Date, Time, Duration };

// Built-in number formats (those without a format code in the file) by their number.
DateClass builtInClass(int id);
// A format code from the file.
DateClass customClass(const QString& code);

// A serial number (days since the workbook's epoch, the fraction being the time of day) shown
// in a date or time format, to whole seconds. Numbers no date can have stay numbers, and so do
// negative durations.
Cell cellFromSerial(double serial, DateClass cls, bool date1904);

} // namespace beacon::sheets
