#pragma once
// The open document behind TFileWord: the package plus the operations on its main part (form
// fields, bookmarks, tables, cell texts). Internal to the layer.
#include "docxpackage.h"
#include "fileword.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace beacon::docx {

class Document
{
public:
    explicit Document(Package package);

    Package& package() { return m_package; }
    QString fileName;     // set by a save under a name
    bool modified = false;

    // Text form fields in document order.
    QList<FieldSpan> formFields();
    QString fieldName(const FieldSpan& span) const;
    QString fieldResult(const FieldSpan& span) const;
    void setFieldResult(FieldSpan& span, const QString& text);
    // Set when a written result removed other fields; the walk then finds the fields again.
    bool fieldsRemoved = false;

    QStringList bookmarkNames();
    std::optional<QString> bookmarkText(const QString& name);

    QList<XmlNode*> tables();
    XmlNode* addTable(int rows, int columns);
    int rowCount(XmlNode* table) const;
    void addRow(XmlNode* table);
    XmlNode* cell(XmlNode* table, int column, int row) const; // null when there is none
    QString cellText(XmlNode* cell) const;
    void setCellText(XmlNode* cell, const QString& text);
    FieldSpan addTextFormField(XmlNode* cell, const QString& name);

private:
    XmlNode* body() const;
    bool isW(const XmlNode* node, const char* local) const;
    bool skipped(const XmlNode* node) const;
    std::unique_ptr<XmlNode> make(const QString& local);
    void setW(XmlNode* node, const QString& local, const QString& value);
    QString w(const XmlNode* node, const char* local) const;

    QString collectText(XmlNode* first, const XmlNode* stop, bool insideParagraph) const;
    std::unique_ptr<XmlNode> textRun(const XmlNode* runProperties, const QString& text);
    std::unique_ptr<XmlNode> paragraphMarkRunProperties(const XmlNode* paragraph) const;
    void splitRunAfter(XmlNode* content);
    void splitRunBefore(XmlNode* content);
    XmlNode* enclosingParagraph(XmlNode* node) const;
    XmlNode* clearCell(XmlNode* cell);
    void removeBookmark(const QString& name);
    int nextBookmarkId();

    Package m_package;
    QString m_w;
};

} // namespace beacon::docx
