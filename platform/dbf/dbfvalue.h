#pragma once
// One value of a dBase column, as the table layer reads and writes it. What a value means depends
// on the column: a character or memo column gives text, a numeric column a decimal text, a date
// column a date and so on (DbfTable says which column takes which value).
#include "dbfnumber.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace beacon::dbf {

struct DbfValue
{
    enum class Type { Null, Text, Number, Integer, Double, Date, DateTime, Logical, Bytes };

    Type type = Type::Null;
    QString text;      // Text
    QByteArray bytes;  // Bytes; a memo read as Text also keeps its stored bytes here
    DbfDecimal number; // Number
    qint64 integer = 0;
    double real = 0;   // Double
    QDate date;        // Date, DateTime
    int msecs = 0;     // DateTime: milliseconds since midnight
    bool logical = false;

    bool isNull() const { return type == Type::Null; }

    static DbfValue ofText(const QString& text)
    {
        DbfValue value;
        value.type = Type::Text;
        value.text = text;
        return value;
    }
    static DbfValue ofNumber(const DbfDecimal& number)
    {
        DbfValue value;
        value.type = Type::Number;
        value.number = number;
        return value;
    }
    static DbfValue ofInteger(qint64 integer)
    {
        DbfValue value;
        value.type = Type::Integer;
        value.integer = integer;
        return value;
    }
    static DbfValue ofDouble(double real)
    {
        DbfValue value;
        value.type = Type::Double;
        value.real = real;
        return value;
    }
    static DbfValue ofDate(const QDate& date)
    {
        DbfValue value;
        value.type = Type::Date;
        value.date = date;
        return value;
    }
    static DbfValue ofDateTime(const QDate& date, int msecs)
    {
        DbfValue value;
        value.type = Type::DateTime;
        value.date = date;
        value.msecs = msecs;
        return value;
    }
    static DbfValue ofLogical(bool logical)
    {
        DbfValue value;
        value.type = Type::Logical;
        value.logical = logical;
        return value;
    }
    static DbfValue ofBytes(const QByteArray& bytes)
    {
        DbfValue value;
        value.type = Type::Bytes;
        value.bytes = bytes;
        return value;
    }
};

} // namespace beacon::dbf
