/*
 * Fills a table definition from an ODBC connection: the columns come from the driver's description
 * of an empty probe query, and the keys and indexes come from the connection's catalogue calls.
 * The primary key is added first. A driver index that matches it, by name or as a unique index on
 * the same columns, is folded into it rather than listed twice. Column kinds follow the chosen
 * rule, and columns that get no kind are dropped.
 */
#include "db/odbc/odbcstructure.h"

#include "base/asciitext.h"

#include <sql.h>
#include <sqlext.h>

namespace beacon {

namespace {

// The kind of a column as the BDE's logical field types name them.
int BdeStructureKind(const OdbcColumn& column)
{
    // Any type not listed here, such as SQL_BIGINT, throws and aborts the whole read.
    switch (column.SqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: return zft_string;
    case SQL_TYPE_DATE:
    case SQL_DATE: return zft_date;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return zft_memo;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return zft_stream;
    case SQL_BIT: return zft_boolean;
    case SQL_SMALLINT:
    case SQL_TINYINT: return zft_smallint;
    // Only an INTEGER column can become autoinc; an auto-valued SMALLINT stays zft_smallint.
    case SQL_INTEGER: return column.AutoValue ? int(zft_autoinc) : int(zft_integer);
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: return zft_float;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return zft_datetime;
    default: throw AbortError(QStringLiteral("**** Neznamy typ ") + column.Name);
    }
}

} // namespace

void ReadOdbcTableStructure(OdbcConnection& connection, const QString& table, TZelTableProperties& properties,
                            OdbcStructureRule rule)
{
    properties.Columns.Clear();
    properties.IndexRows.Clear();
    properties.SetTableName(table);
    CheckIdentifier(table);

    // WHERE 1=0 returns no rows, so Columns only reads the result's description.
    TZelStatement probe(QStringList{QStringLiteral("SELECT * FROM ") + table, QStringLiteral("WHERE 1=0")});
    const std::vector<OdbcColumn> columns = connection.Columns(probe);

    // The primary key first, then the other indexes in the order the driver lists them.
    const OdbcIndex primaryKey = connection.PrimaryKey(table);
    TZelIndexFields* primary = nullptr;
    auto addIndex = [&](const OdbcIndex& source, std::uint8_t options) {
        auto index = std::make_unique<TZelIndexFields>();
        index->IndexName = source.Name;
        index->TableName = table;
        index->Options = options;
        for (const QString& column : source.Columns) {
            // Each column entry the driver lists may expand into several names.
            for (const QString& name : SplitIndexColumns(column))
                index->AddIndexField(name);
        }
        return properties.IndexRows.AddIndex(std::move(index));
    };
    // With no key columns, primary stays null, so the matching test below never succeeds and every
    // index is added as is.
    if (!primaryKey.Columns.isEmpty())
        primary = addIndex(primaryKey, zio_primary | zio_unique);
    for (const OdbcIndex& index : connection.Indexes(table)) {
        // The index that carries the primary key is the primary index already listed.
        if (primary && (index.Name == primaryKey.Name
                        || (index.Unique && SplitIndexColumns(index.Columns.join(u',')) ==
                                                SplitIndexColumns(primaryKey.Columns.join(u','))))) {
            // For a key with an empty name and a unique index "pk_t" on the same columns, the
            // primary index takes the name "pk_t".
            if (primary->IndexName.isEmpty())
                primary->IndexName = index.Name;
            continue;
        }
        std::uint8_t options = 0;
        if (index.Unique)
            options |= zio_unique;
        if (index.Descending)
            options |= zio_descending;
        addIndex(index, options);
    }

    for (const OdbcColumn& column : columns) {
        const int kind = rule == OdbcStructureRule::Bde
                             ? BdeStructureKind(column)
                             : OdbcColumnKind(column.SqlType, column.AutoValue, OdbcTypeRule::AdoStructure);
        // A kind of -1 drops a table column and zft_none drops a result column; both are skipped
        // here.
        if (kind < 0 || kind == zft_none)
            continue;
        int length = 0;
        int scale = 0;
        // All other kinds keep a length and scale of zero.
        if (kind == zft_string || kind == zft_float) {
            // A text's size in characters; a number's digits and decimal places.
            length = column.Size;
            scale = kind == zft_float ? column.Digits : 0;
        }
        const QString name = AsciiLower(column.Name);
        TZelTableField* field = properties.Columns.AddTableField(name, kind, scale, length);
        // The name looked up in the primary index is the lower-cased one; a key column is not-null
        // even if the driver reports it nullable.
        field->SetNotNull(column.Required || (primary && primary->Contains(name)));
    }
}

} // namespace beacon
