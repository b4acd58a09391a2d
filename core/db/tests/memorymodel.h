#pragma once
// A minimal model for testing what the model base class itself does (bracket, scripts, selector
// events, statement forms, background fetch). Its rows are given by the test; there is no SQL
// engine behind it, so nothing here stands in for a real back-end.
#include "db/dbmodel.h"

#include <QVariant>

#include <utility>
#include <vector>

namespace beacon::test {

struct MemoryColumn
{
    QString name;
    int kind;
};

// Rows given as values; a null QVariant is a NULL column.
class MemoryDataSet : public TZelDataSet
{
public:
    MemoryDataSet(std::vector<MemoryColumn> columns, std::vector<std::vector<QVariant>> rows)
        : m_columns(std::move(columns))
        , m_rows(std::move(rows))
    {
    }

    // Reading any value of this row fails, as a broken connection would.
    int failAtRow = -1;

    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    QString ColumnName(int column) const override { return m_columns.at(column).name; }
    int ColumnKind(int column) const override { return m_columns.at(column).kind; }
    int RecordCount() const override { return static_cast<int>(m_rows.size()); }
    bool Eof() const override { return m_pos >= m_rows.size(); }
    void Next() override { ++m_pos; }
    bool IsNull(int column) const override { return Value(column).isNull(); }
    qint64 AsInteger(int column) const override { return Value(column).toLongLong(); }
    double AsFloat(int column) const override { return Value(column).toDouble(); }
    double AsDateTime(int column) const override { return Value(column).toDouble(); }
    QString AsText(int column) const override { return Value(column).toString(); }
    QByteArray AsBytes(int column) const override { return Value(column).toByteArray(); }
    bool AsBoolean(int column) const override { return Value(column).toBool(); }

private:
    QVariant Value(int column) const
    {
        if (static_cast<int>(m_pos) == failAtRow)
            throw AbortError(QStringLiteral("connection lost"));
        return m_rows.at(m_pos).at(static_cast<std::size_t>(column));
    }

    std::vector<MemoryColumn> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    std::size_t m_pos = 0;
};

// A statement as the model received it: text, driver text and "name=kind:text" per parameter.
struct ReceivedStatement
{
    QStringList lines;
    QString text;
    QStringList params;
};

class MemoryModel : public TZelDBModel
{
public:
    // ExecSQL and the statement hook fail with failMessage for the statement of this number
    // (0-based, counting every statement received).
    int failAt = -1;
    QString failMessage = QStringLiteral("driver failure");
    std::vector<QStringList> executedSQL;
    std::vector<ReceivedStatement> statements;
    int rollbackCalls = 0;
    bool created = false;
    bool connected = false;
    QString connectFailure; // Connect fails with it when not empty

    // The result of the next select.
    std::unique_ptr<TZelDataSet> nextResult;
    TemplateRule templateRule = TemplateRule::EveryQuery;
    CountRule countRule = CountRule::AfterReading;

    ~MemoryModel() override { CancelFetch(); }

    using TZelDBModel::CacheFields;
    using TZelDBModel::CountRule;
    using TZelDBModel::TemplateRule;

    void Create() override { created = true; }
    void Connect() override
    {
        if (!connectFailure.isEmpty())
            throw AbortError(connectFailure);
        connected = true;
    }
    void Disconnect() override { connected = false; }

    void ExecSQL(const QStringList& lines) override
    {
        CheckFailure();
        executedSQL.push_back(lines);
    }
    void RollbackWork() override
    {
        ++rollbackCalls;
        TZelDBModel::RollbackWork();
    }
    void Insert(TZelFields& fields, const QString& table) override { InsertSQL(fields, table); }
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override
    {
        UpdateSQL(fields, where, table);
    }
    void Delete(const TZelFields* where, const QString& table) override { DeleteSQL(where, table); }
    void Select(TZelSelector& selector) override { SelectSQL(selector, templateRule, countRule); }

protected:
    void ExecuteStatement(const TZelStatement& statement) override
    {
        Record(statement);
        CheckFailure();
    }
    std::unique_ptr<TZelDataSet> OpenStatement(const TZelStatement& statement) override
    {
        Record(statement);
        CheckFailure();
        if (!nextResult)
            throw AbortError(QStringLiteral("no result prepared"));
        return std::move(nextResult);
    }

private:
    int m_received = 0;

    void CheckFailure()
    {
        if (m_received++ == failAt)
            throw AbortError(failMessage);
    }
    void Record(const TZelStatement& statement)
    {
        ReceivedStatement received{statement.Lines, statement.Text(), {}};
        for (const auto& param : *statement.Params)
            received.params << QStringLiteral("%1=%2:%3").arg(param->Name()).arg(param->Kind()).arg(param->GetText());
        statements.push_back(std::move(received));
    }
};

} // namespace beacon::test
