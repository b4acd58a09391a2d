#pragma once
// The example table of the file back-ends' suites: one column of every kind a table file stores,
// defined through a back-end's own dialect, and the check that a structure read back has them.
#include "db/dbmodel.h"
#include "db/tabledefinitions.h"

#include <QString>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace beacon::test {

struct ExampleColumn
{
    const char* name;
    int kind;
    int length;
    int scale;
    bool notNull;
};

// "firmy": a key, a required name of 40 characters, numbers, dates, a boolean, a memo, a stream.
inline constexpr ExampleColumn kEveryKindColumns[] = {
    {"ident", zft_autoinc, 0, 0, true},  {"nazev", zft_string, 40, 0, true},    {"pocet", zft_integer, 0, 0, false},
    {"mala", zft_smallint, 0, 0, false}, {"datum", zft_date, 0, 0, false},      {"kdy", zft_datetime, 0, 0, false},
    {"castka", zft_float, 15, 2, false}, {"aktivni", zft_boolean, 0, 0, false}, {"poznamka", zft_memo, 0, 0, false},
    {"data", zft_stream, 0, 0, false},
};
inline constexpr int kEveryKindColumnCount = int(std::size(kEveryKindColumns));

// Fills a definition with the example columns (no index).
inline void DefineEveryKindTable(TZelTableProperties& definition, const QString& table = QStringLiteral("firmy"))
{
    definition.SetTableName(table);
    for (const ExampleColumn& c : kEveryKindColumns)
        definition.Columns.AddTableField(QLatin1String(c.name), c.kind, c.scale, c.length)->SetNotNull(c.notNull);
}

// The columns read back from a table made with DefineEveryKindTable are the example columns.
inline void ExpectEveryKindColumns(const TZelTableFields& columns)
{
    ASSERT_EQ(columns.Count(), kEveryKindColumnCount);
    for (int i = 0; i < columns.Count(); ++i) {
        const TZelTableField& column = *columns.GetColumn(i);
        const ExampleColumn& expected = kEveryKindColumns[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(column.Name(), QLatin1String(expected.name));
        EXPECT_EQ(column.Kind(), expected.kind);
        EXPECT_EQ(column.Length, expected.length);
        EXPECT_EQ(column.Scale, expected.scale);
        EXPECT_EQ(column.NotNull(), expected.notNull);
    }
}

// The model's fields and structure of a table made with DefineEveryKindTable: one field of the
// example's kind per column, and the example columns in the structure. Returns the structure for
// the back-end's own checks of its indexes.
inline std::unique_ptr<TZelTableProperties> ExpectEveryKindTable(TZelDBModel& model,
                                                                  const QString& table = QStringLiteral("firmy"))
{
    const std::unique_ptr<TZelFields> fields = model.GetTableFields(table);
    EXPECT_EQ(fields->Count(), kEveryKindColumnCount);
    for (const ExampleColumn& c : kEveryKindColumns) {
        const TZelField* field = fields->FindField(QLatin1String(c.name));
        EXPECT_TRUE(field && field->Kind() == c.kind) << c.name;
    }
    std::unique_ptr<TZelTableProperties> structure = CreateModelTableProperties(model);
    model.GetTableStructure(table, *structure);
    ExpectEveryKindColumns(structure->Columns);
    return structure;
}

} // namespace beacon::test
