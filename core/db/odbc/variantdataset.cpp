/*
 * Turns the QVariant cells of an in-memory result into the model's whole numbers, floats,
 * date-time numbers, text, bytes and booleans. Every typed read goes through Value, which fails
 * once Next has moved past the last row; a null cell reads as 0, an empty text, empty bytes or
 * false. VariantDateTimeNumber is the one date conversion, used by AsDateTime and by the text of
 * date-times.
 */
#include "db/odbc/variantdataset.h"

#include "base/asciitext.h"
#include "base/formatsettings.h"

namespace beacon {

double VariantDateTimeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    // A QDate becomes the date part alone.
    case QMetaType::QDate: return FormatSettings::FromQDate(value.toDate());
    case QMetaType::QDateTime: {
        // The wall-clock date and time as the driver gave them, without zone arithmetic.
        const QDateTime dt = value.toDateTime();
        const QTime t = dt.time();
        return FormatSettings::ComposeDateTime(FormatSettings::FromQDate(dt.date()),
                                               FormatSettings::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
    }
    case QMetaType::QString: {
        // Engines that keep dates as text (SQLite) give them in the ISO form.
        const QString text = value.toString().trimmed();
        // The date-time form with milliseconds is tried before the date-only form; a parsed
        // date-time is sent back through the QDateTime case.
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dt.isValid())
            return VariantDateTimeNumber(QVariant(dt));
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            return FormatSettings::FromQDate(date);
        // Any text that parses as neither form, the empty text included, fails with the trimmed
        // text in the message.
        throw AbortError(QStringLiteral("\"%1\" is not a date").arg(text));
    }
    default: return value.toDouble();
    }
}

TZelVariantDataSet::TZelVariantDataSet(std::vector<Column> columns, std::vector<QVariantList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

qint64 TZelVariantDataSet::AsInteger(int column) const
{
    const QVariant& v = Value(column);
    // A NULL reads as 0 with no error; only IsNull tells it apart from a stored zero.
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 number = v.toLongLong(&ok);
    if (!ok)
        throw AbortError(QStringLiteral("The value \"%1\" of %2 is not a whole number").arg(v.toString(), ColumnName(column)));
    return number;
}

double TZelVariantDataSet::AsFloat(int column) const
{
    const QVariant& v = Value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (!ok)
        throw AbortError(QStringLiteral("The value \"%1\" of %2 is not a number").arg(v.toString(), ColumnName(column)));
    return number;
}

double TZelVariantDataSet::AsDateTime(int column) const
{
    const QVariant& v = Value(column);
    return v.isNull() ? 0 : VariantDateTimeNumber(v);
}

QString TZelVariantDataSet::AsText(int column) const
{
    const QVariant& v = Value(column);
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate: return DateToStr(FormatSettings::FromQDate(v.toDate()));
    case QMetaType::QDateTime: return DateTimeToStr(VariantDateTimeNumber(v));
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Bytes are decoded as UTF-8 here, and AsBytes encodes a string as UTF-8, so text and bytes
    // map both ways.
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

QByteArray TZelVariantDataSet::AsBytes(int column) const
{
    const QVariant& v = Value(column);
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

bool TZelVariantDataSet::AsBoolean(int column) const
{
    const QVariant& v = Value(column);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        // Trimmed and ASCII-lowercased, so " Yes " is true; any other text, "0", "f" and the empty
        // text among them, is false.
        const QString text = AsciiLower(v.toString().trimmed());
        return text == u"1" || text == u"t" || text == u"true" || text == u"y" || text == u"yes";
    }
    // Non-text values follow QVariant::toBool, where a nonzero number is true.
    return v.toBool();
}


const QVariant& TZelVariantDataSet::Value(int column) const
{
    // Fails on an empty dataset and after the last row; the column index is passed to at()
    // unchecked.
    if (Eof())
        throw std::logic_error("TZelVariantDataSet: no current row");
    return m_rows[m_index].at(column);
}

} // namespace beacon
