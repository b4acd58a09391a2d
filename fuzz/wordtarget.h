#pragma once
// What the Word fuzz targets do with a package: open it as a template, run every form-field,
// bookmark and table operation the system uses on it, save it, and open the saved file again,
// which must succeed. A refused package is the right outcome for most inputs.
#include "fileword.h"
#include "fuzzfiles.h"

#include <algorithm>

inline void exerciseWordPackage(const QString& path)
{
    beacon::TAdvFileWord word;
    try {
        word.NewDocument(path);
    } catch (const beacon::DocxError&) {
        return;
    }
    int fields = 0;
    word.OnFormField = [&fields](beacon::TAdvFileWord&, beacon::TFormField& field) {
        (void)field.Name();
        (void)field.Result();
        // Every other field gets a text with a tab, a line break and a character XML cannot hold;
        // a field whose result reaches beyond its paragraphs is refused, which is an answer.
        if (fields++ % 2 == 0) {
            try {
                field.SetResult(QStringLiteral("Hodnota\t1\nřádek \x01 konec"));
            } catch (const beacon::DocxError&) {
            }
        }
    };
    word.WalkFormFields();
    for (const QString& name : word.BookmarkNames())
        (void)word.BookmarkText(name);
    beacon::TWordTableList& tables = word.GetTables();
    for (int index = 1; index <= std::min(tables.Count(), 4); ++index) {
        beacon::TWordTable* table = tables.GetTable(index);
        (void)table->RowCount();
        table->AddRow();
        (void)table->SetCellText(1, 1, QStringLiteral("buňka"));
        (void)table->SetCellText(3, 2, QStringLiteral("a\nb"));
        try {
            beacon::TWordRange range = table->GetCellRange(1, table->RowCount());
            (void)range.Text();
            range.AddTextFormField(QStringLiteral("Pole"));
        } catch (const beacon::DocxError&) {
        }
    }
    word.WalkFormFields();
    const QString saved = scratchFolder() + QStringLiteral("/saved.docx");
    word.SaveAs(saved);
    word.CloseDocument(false);

    beacon::TAdvFileWord again;
    try {
        again.NewDocument(saved);
    } catch (const beacon::DocxError& e) {
        std::fprintf(stderr, "saved document does not open again: %s\n", qPrintable(e.message()));
        std::abort();
    }
    again.OnFormField = [](beacon::TAdvFileWord&, beacon::TFormField& field) { (void)field.Result(); };
    again.WalkFormFields();
    again.CloseDocument(false);
}
