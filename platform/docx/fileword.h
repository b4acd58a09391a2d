#pragma once
// Word templates and filled documents without a word processor: the wrapper works on .docx/.dotx
// packages directly. A document is made from a template, its legacy text form fields are read and
// written by name, its tables get rows and cell texts, and it is saved as .docx (or .dotx).
//
// There is no word-processor application behind it: Connect only marks the wrapper attached, and a
// document never saved under a file name cannot be "left open for the user"; callers save it and
// hand the file to the desktop. Binary .doc/.dot files cannot be read; opening one fails with a
// message that asks for .docx/.dotx. Every failure is a DocxError.
#include "docxerror.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace beacon {

namespace docx {
class Document;
class XmlNode;
// The field characters of one field: begin, separate (may be missing) and end.
struct FieldSpan
{
    XmlNode* begin = nullptr;
    XmlNode* separate = nullptr;
    XmlNode* end = nullptr;
    quint64 order = 0;           // position of the begin among all field begins
    bool containsFields = false; // its result holds other fields
};
} // namespace docx

class TFileWord;

// A legacy text form field of the active document. It stays valid while the document is open and
// until the text around it is replaced (the result of a field that holds it, or its table cell).
class TFormField
{
public:
    TFormField(docx::Document* document, const docx::FieldSpan& span) : m_document(document), m_span(span) {}

    // The field's name (its form-field data); empty when it has none.
    QString Name() const;
    // The text the field shows. An empty field (Word shows five en spaces) reads as empty.
    QString Result() const;
    // Replaces the shown text, formatted like the text it replaces. Line breaks become line
    // breaks, tabs tabs; an empty text leaves the five en spaces of an empty field.
    void SetResult(const QString& text);

private:
    friend class TAdvFileWord;
    docx::Document* m_document;
    docx::FieldSpan m_span;
};

// The range of one table cell.
class TWordRange
{
public:
    TWordRange(docx::Document* document, docx::XmlNode* cell) : m_document(document), m_cell(cell) {}

    // The cell's text, paragraphs separated by line feeds.
    QString Text() const;
    // Replaces the cell's content with the text, formatted like the cell's first paragraph.
    void SetText(const QString& text);
    // Replaces the cell's content with an empty text form field of that name, marked by a bookmark
    // of the same name as Word does (an older bookmark of that name is removed).
    TFormField AddTextFormField(const QString& name);

private:
    docx::Document* m_document;
    docx::XmlNode* m_cell;
};

class TWordTableList;

class TWordTable
{
public:
    TWordTable(TWordTableList* owner, int index, docx::XmlNode* table) : m_owner(owner), m_index(index), m_table(table) {}

    int Index() const { return m_index; }
    int RowCount() const;
    // Appends a row shaped and formatted like the last one, with empty cells.
    void AddRow();
    // Sets the text of the cell (1-based). A cell that does not exist is ignored and gives false.
    bool SetCellText(int column, int row, const QString& text);
    // The range of the cell (1-based); fails when there is no such cell.
    TWordRange GetCellRange(int column, int row);

private:
    docx::Document& document() const;
    TWordTableList* m_owner;
    int m_index;
    docx::XmlNode* m_table;
};

class TWordTableList
{
public:
    explicit TWordTableList(TFileWord* owner) : m_owner(owner) {}

    // Number of tables in the active document (top-level ones, as the document numbers them).
    int Count() const;
    // The table of that 1-based index, wrapped on the first request and kept.
    TWordTable* GetTable(int index);
    // Adds a table of that size after the document's content (into the trailing empty paragraph's
    // place when there is one, so a blank document becomes just the table).
    TWordTable* AddTable(int rows, int columns);
    void Clear() { m_tables.clear(); }

private:
    friend class TWordTable;
    TFileWord* m_owner;
    std::map<int, std::unique_ptr<TWordTable>> m_tables;
};

class TFileWord
{
public:
    TFileWord();
    TFileWord(const TFileWord&) = delete;
    TFileWord& operator=(const TFileWord&) = delete;
    // Frees the table cache and quits (closing the document, saving changes when it has a file).
    virtual ~TFileWord();

    // Marks the wrapper attached; there is no application to start.
    virtual void Connect();
    // When attached: CloseDocument(true), then detach.
    virtual void QuitWord();
    // Calls nothing here; TAdvFileWord walks the form fields.
    virtual void WalkFormFields() {}

    // Connects, clears the table cache and makes a new document from the template (.dotx or
    // .docx); a blank document when the name is empty. The new document has no file name yet and
    // replaces the previous active document, whose unsaved changes are dropped.
    void NewDocument(const QString& templateFile = QString());
    // Saves the active document under the file name (atomically: a temporary file, then rename).
    // A name ending in ".dotx" makes it a template.
    void SaveAs(const QString& file);
    // When a document is open: closes it, saving changes when asked. A changed document that never
    // got a file name cannot be saved: that fails and the document stays open.
    void CloseDocument(bool save);

    TWordTableList& GetTables() { return m_tables; }

    bool IsAttached() const { return m_attached; }
    bool IsDocumentOpen() const { return m_document != nullptr; }
    // The file the active document was last saved to; empty for one never saved.
    QString DocumentFileName() const;

    // Bookmarks of the active document in document order, and the text one encloses.
    QStringList BookmarkNames();
    QString BookmarkText(const QString& name);

protected:
    docx::Document& ActiveDocument();
    quint64 DocumentGeneration() const { return m_generation; }

private:
    friend class TWordTableList;
    friend class TWordTable;
    bool m_attached = false;
    std::unique_ptr<docx::Document> m_document;
    quint64 m_generation = 0; // changes whenever the active document is replaced or closed
    TWordTableList m_tables{this};
};

class TAdvFileWord : public TFileWord
{
public:
    std::function<void(TAdvFileWord& word, TFormField& field)> OnFormField;

    // For each text form field of the active document in order: calls OnFormField when set.
    void WalkFormFields() override;
};

} // namespace beacon
