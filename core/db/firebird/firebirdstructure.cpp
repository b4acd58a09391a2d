// Reading a Firebird table's definition (columns and indexes) from the system tables.
#include "db/firebird/firebirdmodel.h"
#include "db/tabledefinitions.h"

#include <map>

namespace beacon {

namespace {

// Column types as the system table RDB$FIELDS stores them.
enum BlrType : int {
    BlrShort = 7,
    BlrLong = 8,
    BlrQuad = 9,
    BlrFloat = 10,
    BlrDFloat = 11,
    BlrDate = 12,
    BlrTime = 13,
    BlrText = 14,
    BlrInt64 = 16,
    BlrBoolean = 23,
    BlrDouble = 27,
    BlrTimestamp = 35,
    BlrVarying = 37,
    BlrCString = 40,
    BlrBlob = 261,
};

struct ColumnShape
{
    int kind = -1; // -1: the column is left out of the definition
    int length = 0;
    int scale = 0;
};

// The kind, length and scale of a column. Exact numerics (NUMERIC, DECIMAL) are decimal columns
// with their precision and scale; binary floating-point columns (FLOAT, DOUBLE PRECISION) are
// decimal columns of length 0; BIGINT and TIME columns have no kind here and are left out.
ColumnShape ShapeOf(int type, int subType, int byteLength, int precision, int scale, int charLength)
{
    ColumnShape shape;
    const bool exact = type == BlrShort || type == BlrLong || type == BlrInt64;
    if (exact && (scale < 0 || subType == 1 || subType == 2)) {
        shape.kind = zft_float;
        shape.length = precision > 0 ? precision : (type == BlrShort ? 4 : type == BlrLong ? 9 : 18);
        shape.scale = -scale;
        return shape;
    }
    switch (type) {
    case BlrShort:
    case BlrLong: shape.kind = zft_integer; break;
    case BlrFloat:
    case BlrDFloat:
    case BlrDouble:
        // No precision: the dialect makes such a column DOUBLE PRECISION again.
        shape.kind = zft_float;
        break;
    case BlrDate: shape.kind = zft_date; break;
    case BlrTimestamp: shape.kind = zft_datetime; break;
    case BlrText:
    case BlrVarying:
    case BlrCString:
        shape.kind = zft_string;
        shape.length = charLength > 0 ? charLength : byteLength;
        break;
    case BlrBoolean:
        shape.kind = zft_string;
        shape.length = byteLength;
        break;
    case BlrBlob: shape.kind = subType == 1 ? zft_memo : zft_stream; break;
    default: break; // BIGINT, TIME, arrays and anything newer
    }
    return shape;
}

} // namespace

void TZelNativeInterbase::GetTableStructure(const QString& table, TZelTableProperties& properties)
{
    properties.Columns.Clear();
    properties.IndexRows.Clear();
    properties.SetTableName(table);
    CheckIdentifier(table);
    const QString relation = table.toUpper(); // unquoted names are stored upper-cased

    RunInTransaction([&](fb::Transaction& tr) {
        fb::Attachment& att = Connection();
        {
            fb::Statement exists(att, tr,
                                 QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :t"));
            exists.set(QStringLiteral("t"), relation);
            fb::Cursor cursor = exists.open(tr);
            if (!cursor.next() || cursor.row().asInt64(0) == 0)
                throw AbortError(QStringLiteral("The table %1 does not exist in the database").arg(table));
        }

        // Indexes with their option bits, the primary one first and the others by name (the engine
        // keeps no creation order); the first primary one is remembered.
        std::map<QString, TZelIndexFields*> byName;
        TZelIndexFields* primary = nullptr;
        {
            fb::Statement indexes(
                att, tr,
                QStringLiteral(
                    "SELECT TRIM(i.RDB$INDEX_NAME), COALESCE(i.RDB$UNIQUE_FLAG, 0), COALESCE(i.RDB$INDEX_TYPE, 0),"
                    " COALESCE(i.RDB$INDEX_INACTIVE, 0), CASE WHEN i.RDB$EXPRESSION_BLR IS NULL THEN 0 ELSE 1 END,"
                    " (SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS c WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME"
                    "  AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') AS pk"
                    " FROM RDB$INDICES i WHERE i.RDB$RELATION_NAME = :t ORDER BY 6 DESC, 1"));
            indexes.set(QStringLiteral("t"), relation);
            fb::Cursor cursor = indexes.open(tr);
            while (cursor.next()) {
                const fb::Row& row = cursor.row();
                auto index = std::make_unique<TZelIndexFields>();
                index->IndexName = row.asText(0);
                index->TableName = table;
                std::uint8_t options = 0;
                if (row.asInt64(5) > 0)
                    options |= zio_primary;
                if (row.asInt64(1) == 1)
                    options |= zio_unique;
                if (row.asInt64(2) == 1)
                    options |= zio_descending;
                if (row.asInt64(4) == 1)
                    options |= zio_expression;
                if (row.asInt64(3) == 1)
                    options |= zio_nonmaintained;
                index->Options = options;
                TZelIndexFields* added = properties.IndexRows.AddIndex(std::move(index));
                byName[added->IndexName] = added;
                if (!primary && added->IsPrimary())
                    primary = added;
            }
        }
        {
            fb::Statement segments(
                att, tr,
                QStringLiteral("SELECT TRIM(s.RDB$INDEX_NAME), TRIM(s.RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS s"
                               " JOIN RDB$INDICES i ON i.RDB$INDEX_NAME = s.RDB$INDEX_NAME"
                               " WHERE i.RDB$RELATION_NAME = :t ORDER BY s.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"));
            segments.set(QStringLiteral("t"), relation);
            fb::Cursor cursor = segments.open(tr);
            while (cursor.next()) {
                const auto it = byName.find(cursor.row().asText(0));
                if (it != byName.end())
                    it->second->AddIndexField(AsciiLower(cursor.row().asText(1)));
            }
        }

        // Columns in table order; a column of the primary key is never nullable. Arrays have no
        // kind a definition could hold, and computed columns are no stored columns: both are left
        // out rather than made into plain columns of their element or result type.
        fb::Statement columns(
            att, tr,
            QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0),"
                           " COALESCE(f.RDB$FIELD_LENGTH, 0), COALESCE(f.RDB$FIELD_PRECISION, 0),"
                           " COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$CHARACTER_LENGTH, 0),"
                           " COALESCE(rf.RDB$NULL_FLAG, 0), COALESCE(f.RDB$NULL_FLAG, 0),"
                           " CASE WHEN f.RDB$DIMENSIONS IS NULL AND f.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END"
                           " FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                           " WHERE rf.RDB$RELATION_NAME = :t ORDER BY rf.RDB$FIELD_POSITION"));
        columns.set(QStringLiteral("t"), relation);
        fb::Cursor cursor = columns.open(tr);
        while (cursor.next()) {
            const fb::Row& row = cursor.row();
            if (row.asInt64(9) == 1)
                continue;
            const ColumnShape shape = ShapeOf(int(row.asInt64(1)), int(row.asInt64(2)), int(row.asInt64(3)),
                                              int(row.asInt64(4)), int(row.asInt64(5)), int(row.asInt64(6)));
            if (shape.kind < 0)
                continue;
            const QString name = AsciiLower(row.asText(0));
            TZelTableField* column = properties.Columns.AddTableField(name, shape.kind, shape.scale, shape.length);
            const bool inPrimary = primary && primary->Contains(name);
            column->SetNotNull(row.asInt64(7) == 1 || row.asInt64(8) == 1 || inPrimary);
        }
    });
}

} // namespace beacon
