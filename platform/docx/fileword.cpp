/*
 * Wraps the in-memory document in a small Word-like object model: TFileWord holds the one active
 * docx::Document, while tables, cells and form fields are thin handles that forward each call to
 * it. A generation counter goes up whenever the document is replaced or closed, and the table list
 * is cleared at the same points. That lets WalkFormFields notice when a handler has swapped the
 * document, and it keeps table handles from outliving their document. Failures surface as
 * DocxError with a user-facing message.
 */
#include "fileword.h"

#include "docxdocument.h"

#include <QtGlobal>

namespace beacon {

// The message is kept twice: converted to std::string for what(), and unchanged as a QString for
// message().
DocxError::DocxError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

// ---------------------------------------------------------------------------------------------

QString TFormField::Name() const
{
    return m_document->fieldName(m_span);
}

QString TFormField::Result() const
{
    return m_document->fieldResult(m_span);
}

void TFormField::SetResult(const QString& text)
{
    // setFieldResult takes the span by reference, so any change it makes to the span stays in this
    // handle.
    m_document->setFieldResult(m_span, text);
}

// ---------------------------------------------------------------------------------------------

QString TWordRange::Text() const
{
    return m_document->cellText(m_cell);
}

void TWordRange::SetText(const QString& text)
{
    m_document->setCellText(m_cell, text);
}

TFormField TWordRange::AddTextFormField(const QString& name)
{
    return TFormField(m_document, m_document->addTextFormField(m_cell, name));
}

// ---------------------------------------------------------------------------------------------

docx::Document& TWordTable::document() const
{
    // The document is looked up through the owners on every call, so there is no stored pointer to
    // it, and ActiveDocument throws if none is open.
    return m_owner->m_owner->ActiveDocument();
}

int TWordTable::RowCount() const
{
    return document().rowCount(m_table);
}

void TWordTable::AddRow()
{
    document().addRow(m_table);
}

bool TWordTable::SetCellText(int column, int row, const QString& text)
{
    // The callers fill what cells there are and carry on past the rest.
    docx::Document& doc = document();
    docx::XmlNode* cell = doc.cell(m_table, column, row);
    // A missing cell is reported through the return value, not an exception.
    if (!cell)
        return false;
    doc.setCellText(cell, text);
    return true;
}

TWordRange TWordTable::GetCellRange(int column, int row)
{
    docx::Document& doc = document();
    docx::XmlNode* cell = doc.cell(m_table, column, row);
    // Unlike SetCellText, asking for the range of a missing cell is an error, because there would
    // be nothing to return.
    if (!cell)
        throw DocxError(QStringLiteral("Tabulka %1 nemá buňku ve sloupci %2 a řádku %3.").arg(m_index).arg(column).arg(row));
    return TWordRange(&doc, cell);
}

// ---------------------------------------------------------------------------------------------

int TWordTableList::Count() const
{
    return int(m_owner->ActiveDocument().tables().size());
}

TWordTable* TWordTableList::GetTable(int index)
{
    // Handles are cached per index, so repeated calls return the same object.
    auto known = m_tables.find(index);
    if (known != m_tables.end())
        return known->second.get();
    const QList<docx::XmlNode*> tables = m_owner->ActiveDocument().tables();
    // Table numbers are 1-based; with 2 tables, index 3 or index 0 throws.
    if (index < 1 || index > tables.size())
        throw DocxError(QStringLiteral("Dokument nemá tabulku %1 (tabulek: %2).").arg(index).arg(tables.size()));
    auto table = std::make_unique<TWordTable>(this, index, tables[index - 1]);
    return m_tables.emplace(index, std::move(table)).first->second.get();
}

TWordTable* TWordTableList::AddTable(int rows, int columns)
{
    docx::Document& doc = m_owner->ActiveDocument();
    docx::XmlNode* node = doc.addTable(rows, columns);
    // The table goes after every other one, so the numbers of the tables already wrapped hold.
    const int index = int(doc.tables().indexOf(node)) + 1;
    auto table = std::make_unique<TWordTable>(this, index, node);
    return m_tables.insert_or_assign(index, std::move(table)).first->second.get();
}

// ---------------------------------------------------------------------------------------------

TFileWord::TFileWord() = default;

TFileWord::~TFileWord()
{
    // Table handles are dropped before the document they point into is closed.
    m_tables.Clear();
    // QuitWord saves a modified document and throws when it has no file name; a destructor must
    // not throw, so the message is only logged.
    try {
        TFileWord::QuitWord();
    } catch (const DocxError& e) {
        // Nobody is left to tell: the caller had to save the document under a name first.
        qWarning("%s", qUtf8Printable(e.message()));
    }
}

void TFileWord::Connect()
{
    // Only marks the session as attached; QuitWord does nothing until this has run.
    m_attached = true;
}

void TFileWord::QuitWord()
{
    if (!m_attached)
        return;
    CloseDocument(true);
    m_attached = false;
}

void TFileWord::NewDocument(const QString& templateFile)
{
    Connect();
    // A file that cannot be read leaves the active document and its wrapped tables as they were.
    docx::Package package = templateFile.isEmpty() ? docx::Package::blank() : docx::Package::readFile(templateFile);
    m_tables.Clear();
    m_document = std::make_unique<docx::Document>(std::move(package));
    ++m_generation;
}

void TFileWord::SaveAs(const QString& file)
{
    docx::Document& doc = ActiveDocument();
    // The name and the cleared flag are recorded only after the save has succeeded.
    doc.package().save(file);
    doc.fileName = file;
    doc.modified = false;
}

void TFileWord::CloseDocument(bool save)
{
    if (!m_document)
        return;
    // An unmodified document is closed without writing. A modified one with no name throws before
    // anything is cleared, so it stays open.
    if (save && m_document->modified) {
        if (m_document->fileName.isEmpty())
            throw DocxError(QStringLiteral("Změněný dokument ještě nemá název souboru; uložte jej nejprve pod jménem."));
        m_document->package().save(m_document->fileName);
    }
    m_tables.Clear();
    m_document.reset();
    ++m_generation;
}

QString TFileWord::DocumentFileName() const
{
    return m_document ? m_document->fileName : QString();
}

QStringList TFileWord::BookmarkNames()
{
    return ActiveDocument().bookmarkNames();
}

QString TFileWord::BookmarkText(const QString& name)
{
    std::optional<QString> text = ActiveDocument().bookmarkText(name);
    // An absent bookmark becomes an error; an existing one with empty text returns empty.
    if (!text)
        throw DocxError(QStringLiteral("Dokument nemá záložku „%1“.").arg(name));
    return *text;
}

docx::Document& TFileWord::ActiveDocument()
{
    if (!m_document)
        throw DocxError(QStringLiteral("Není otevřen žádný dokument."));
    return *m_document;
}

// ---------------------------------------------------------------------------------------------

void TAdvFileWord::WalkFormFields()
{
    docx::Document& doc = ActiveDocument();
    // The generation is captured before the walk so that a handler replacing or closing the
    // document can be detected.
    const quint64 generation = DocumentGeneration();
    QList<docx::FieldSpan> fields = doc.formFields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Without a handler the loop visits every field and does nothing.
        if (!OnFormField)
            continue;
        // Cleared before each handler, so the flag reflects only that handler's writes.
        doc.fieldsRemoved = false;
        TFormField field(&doc, fields[i]);
        OnFormField(*this, field);
        if (DocumentGeneration() != generation)
            return; // the handler replaced or closed the document
        if (doc.fieldsRemoved) {
            // Fields inside the written result are gone: find the fields again and go on after
            // this one, whose begin is still in place.
            const docx::XmlNode* begin = fields[i].begin;
            fields = doc.formFields();
            // After the search, the loop's increment moves to the field after the anchor. For
            // example, with fields A, B, C, if A's handler removes B, the new list is A, C; i
            // becomes 0 and the walk continues with C.
            i = -1;
            for (qsizetype j = 0; j < fields.size(); ++j)
                if (fields[j].begin == begin)
                    i = j;
            if (i < 0)
                return;
        }
    }
}

} // namespace beacon
