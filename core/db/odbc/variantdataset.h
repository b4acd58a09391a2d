#pragma once
// A dataset whose rows are read into memory as QVariants: what the back-ends that hand rows over
// from a driver (ODBC, the SQL engine over Paradox tables) give the model. Numbers, dates and
// bytes keep their types; a date kept as ISO text (as SQLite keeps it) reads as a date too.
#include "db/dbmodel.h"

#include <QVariant>
#include <vector>

namespace beacon {

// The date-time number of a value: a QDate, a QDateTime (its wall-clock date and time, no zone
// arithmetic), an ISO date or date-time text, or a number. A text that is no date fails.
double VariantDateTimeNumber(const QVariant& value);

class TZelVariantDataSet final : public TZelDataSet
{
public:
    struct Column
    {
        QString name;
        int kind; // the field kind of the column (zft_none: left out of templates)
    };

    TZelVariantDataSet(std::vector<Column> columns, std::vector<QVariantList> rows);

    int ColumnCount() const override { return int(m_columns.size()); }
    QString ColumnName(int column) const override { return m_columns[size_t(column)].name; }
    int ColumnKind(int column) const override { return m_columns[size_t(column)].kind; }
    int RecordCount() const override { return int(m_rows.size()); }
    bool Eof() const override { return m_index >= m_rows.size(); }
    void Next() override
    {
        if (m_index < m_rows.size())
            ++m_index;
    }

    bool IsNull(int column) const override { return Value(column).isNull(); }
    // A whole number; a value that is none fails naming the column.
    qint64 AsInteger(int column) const override;
    double AsFloat(int column) const override;
    double AsDateTime(int column) const override;
    // Dates and numbers in the Czech display forms, booleans as "1"/"0".
    QString AsText(int column) const override;
    QByteArray AsBytes(int column) const override;
    bool AsBoolean(int column) const override;

private:
    const QVariant& Value(int column) const;

    std::vector<Column> m_columns;
    std::vector<QVariantList> m_rows;
    size_t m_index = 0;
};

} // namespace beacon
