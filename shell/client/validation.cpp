/*
 * Builds one delete of `parval` rows per table code whose first table exists in this database,
 * then runs them all on one connection through RunInBracket.
 */
#include "shell/client/validation.h"

#include "db/dbmodel.h"
#include "records/recordbase.h"

namespace beacon {

QStringList ValidationStatements(const QStringList& tableNames)
{
    struct Code
    {
        int code;
        QStringList tables;
    };
    const Code codes[] = {
        {2, {QStringLiteral("evipro")}}, {3, {QStringLiteral("evizak")}}, {4, {QStringLiteral("penden")}},
        {5, {QStringLiteral("evifak")}}, {6, {QStringLiteral("fakpol")}}, {7, {QStringLiteral("eviorg")}},
        {8, {QStringLiteral("evikon")}}, {14, {QStringLiteral("evical"), QStringLiteral("evitre")}},
        {15, {QStringLiteral("calitm")}},
    };
    // Names match in any case, so "EVIPRO" in the list counts as the table "evipro".
    const auto exists = [&](const QString& table) { return tableNames.contains(table, Qt::CaseInsensitive); };
    QStringList statements;
    for (const Code& code : codes) {
        QStringList conditions;
        for (const QString& table : code.tables) {
            if (exists(table))
                conditions << QStringLiteral("refeid not in (select ident from %1)").arg(table);
        }
        // A code whose first table is missing is not judged: its records may live nowhere yet.
        if (!exists(code.tables.first()))
            continue;
        // With evical present but evitre missing, code 14 gives "delete from parval where
        // reftbl=14 and refeid not in (select ident from evical)". With both present, its two
        // conditions are joined by " and ".
        statements << QStringLiteral("delete from parval where reftbl=%1 and ").arg(code.code) + conditions.join(QStringLiteral(" and "));
    }
    return statements;
}

int RunValidation(TZelDBModel& connection)
{
    connection.RefreshTableNames();
    const QStringList statements = ValidationStatements(connection.TableNames);
    RunInBracket(connection, [&] {
        for (const QString& statement : statements)
            connection.ExecSQL({statement});
    });
    // The count is of statements, not of deleted rows.
    return static_cast<int>(statements.size());
}

} // namespace beacon
