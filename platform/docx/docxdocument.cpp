/*
 * Reads and edits the main part of a Word package held as an XmlNode tree: the text of cells and
 * bookmarks, text form fields, bookmarks and top-level tables. Readers walk the tree in document
 * order with nextInOrder, passing true to step over a node's subtree, and skip the parts that
 * skipped() marks as outside the main story. Writers build w-namespace elements through make and
 * setW, and split runs so that field characters sit at the edges of their runs. Every edit sets
 * the public flag modified. setFieldResult also sets fieldsRemoved when the result it replaced
 * held nested fields.
 */
#include "docxdocument.h"

#include <QRegularExpression>

#include <algorithm>

namespace beacon::docx {

namespace {

// Namespace of the xml:space attribute that textRun and addTextFormField put on w:t and
// w:instrText, so leading and trailing spaces are kept.
const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");
// Only AlternateContent from this namespace is skipped; other elements of it are walked into.
const QString kMarkupCompatibilityNs = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
// paraId and textId attributes in this namespace are stripped from the rows that addRow copies.
const QString kWord2010Ns = QStringLiteral("http://schemas.microsoft.com/office/word/2010/wordml");

// Word shows an empty text form field as five en spaces so there is something to click.
const QString kEmptyFieldResult = QString(5, QChar(0x2002));

// Only direct text children count; text inside nested elements is ignored.
QString elementText(const XmlNode* node)
{
    QString text;
    for (const XmlNode* c = node->firstChild(); c; c = c->next())
        if (c->kind() == XmlNode::Kind::Text)
            text += c->text;
    return text;
}

// Line breaks from any source (Windows, old Mac, Word's manual line break) as one character.
QString normalizedLines(const QString& text)
{
    // CRLF goes first so that it becomes one newline. "a\r\nb" gives "a\nb", where replacing \r
    // first would give "a\n\nb".
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    out.replace(QChar(0x0B), u'\n');
    return out;
}

} // namespace

// m_w is read once from the package, and every w-namespace test and lookup compares against it.
Document::Document(Package package) : m_package(std::move(package)), m_w(m_package.wordNs()) {}

// The result may be null when the part has no body; formFields and bookmarkNames test for that.
XmlNode* Document::body() const
{
    return m_package.mainPart().root()->firstChildElement(m_w, QStringLiteral("body"));
}

// Accepts null, so results of parent(), previous() and the like can be passed straight in.
bool Document::isW(const XmlNode* node, const char* local) const
{
    return node && node->isElement() && node->namespaceUri() == m_w && node->localName() == QLatin1String(local);
}

// Parts of the tree that hold no text of the main story: properties (tab stops are "w:tab" there
// too), drawings and text boxes (their own story), tracked deletions and moved-away text.
bool Document::skipped(const XmlNode* node) const
{
    // Text nodes are never skipped.
    if (!node->isElement())
        return false;
    if (node->namespaceUri() == kMarkupCompatibilityNs)
        return node->localName() == QLatin1String("AlternateContent");
    // Elements of any other namespace are walked into, not skipped.
    if (node->namespaceUri() != m_w)
        return false;
    static const QStringList locals = {
        QStringLiteral("pPr"),     QStringLiteral("rPr"),         QStringLiteral("tblPr"),
        QStringLiteral("trPr"),    QStringLiteral("tcPr"),        QStringLiteral("sectPr"),
        QStringLiteral("tblGrid"), QStringLiteral("tblPrEx"),     QStringLiteral("drawing"),
        QStringLiteral("pict"),    QStringLiteral("object"),      QStringLiteral("txbxContent"),
        QStringLiteral("del"),     QStringLiteral("moveFrom"),    QStringLiteral("ffData")};
    return locals.contains(node->localName());
}

std::unique_ptr<XmlNode> Document::make(const QString& local)
{
    return m_package.mainPart().createElement(m_w, local, QStringLiteral("w"));
}

void Document::setW(XmlNode* node, const QString& local, const QString& value)
{
    const QString prefix = m_package.mainPart().prefixFor(m_w, QStringLiteral("w"));
    node->setAttribute(prefix + u':' + local, m_w, local, value);
}

QString Document::w(const XmlNode* node, const char* local) const
{
    return node->attributeValue(m_w, QLatin1String(local));
}

// ---------------------------------------------------------------------------------------------
// Text

QString Document::collectText(XmlNode* first, const XmlNode* stop, bool insideParagraph) const
{
    // When insideParagraph is true, even the first w:p met adds a newline. Walking from inside
    // paragraph "a" into paragraph "b" gives "a\nb".
    QString text;
    bool paragraphSeen = insideParagraph;
    XmlNode* n = first;
    while (n && n != stop) {
        // A skipped node is stepped over with its whole subtree.
        if (skipped(n)) {
            n = n->nextInOrder(true);
            continue;
        }
        // A paragraph adds a newline only before itself and after an earlier one, so paragraphs
        // "a" and "b" give "a\nb", with no trailing newline.
        if (isW(n, "p")) {
            if (paragraphSeen)
                text += u'\n';
            paragraphSeen = true;
        } else if (isW(n, "t")) {
            // The walk then goes on into the w:t element's text child, which matches no branch and
            // so is not counted twice.
            text += elementText(n);
        } else if (isW(n, "tab")) {
            text += u'\t';
        } else if (isW(n, "br") || isW(n, "cr")) {
            text += u'\n';
        }
        n = n->nextInOrder();
    }
    return text;
}

// Builds one w:r holding an optional copy of the given run properties, followed by the text split
// into w:t, w:tab and w:br children.
std::unique_ptr<XmlNode> Document::textRun(const XmlNode* runProperties, const QString& text)
{
    auto run = make(QStringLiteral("r"));
    if (runProperties) {
        auto properties = runProperties->clone();
        // The copy is renamed with this part's prefix for the w namespace, so the run properties
        // use the same prefix as the rest of the run.
        properties->setName(m_package.mainPart().prefixFor(m_w, QStringLiteral("w")) + QStringLiteral(":rPr"), m_w);
        run->appendChild(std::move(properties));
    }
    QString pending;
    // Plain characters pile up in pending and become one w:t. A tab or newline flushes them first,
    // so "a\tb" gives t("a"), tab, t("b"). Empty text yields a run with only its properties.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        auto t = make(QStringLiteral("t"));
        t->attributes.append({QStringLiteral("xml:space"), kXmlNs, QStringLiteral("space"), QStringLiteral("preserve")});
        t->appendChild(XmlTree::createText(pending));
        run->appendChild(std::move(t));
        pending.clear();
    };
    // Line breaks are normalized first, so "\r\n" becomes a single w:br.
    for (QChar c : xmlSafeText(normalizedLines(text))) {
        if (c == u'\t' || c == u'\n') {
            flush();
            run->appendChild(make(c == u'\t' ? QStringLiteral("tab") : QStringLiteral("br")));
        } else {
            pending += c;
        }
    }
    flush();
    return run;
}

// The character formatting of a paragraph's mark, usable for a run: what Word gives text typed
// into an empty paragraph. Tracked-change marks of the paragraph mark do not belong to a run.
std::unique_ptr<XmlNode> Document::paragraphMarkRunProperties(const XmlNode* paragraph) const
{
    const XmlNode* pPr = paragraph ? paragraph->firstChildElement(m_w, QStringLiteral("pPr")) : nullptr;
    const XmlNode* rPr = pPr ? pPr->firstChildElement(m_w, QStringLiteral("rPr")) : nullptr;
    if (!rPr)
        return nullptr;
    auto copy = rPr->clone();
    // Tracked-change children of the copied properties are dropped.
    copy->removeChildren([this](const XmlNode& c) {
        return isW(&c, "ins") || isW(&c, "del") || isW(&c, "moveFrom") || isW(&c, "moveTo") || isW(&c, "rPrChange");
    });
    return copy;
}

// Moves the content after `content` in its run into a new run of the same formatting right after
// it, so the run ends with `content`.
void Document::splitRunAfter(XmlNode* content)
{
    // The parent is taken to be a w:r with a parent of its own; setFieldResult checks the first
    // part before calling.
    XmlNode* run = content->parent();
    // When content is already the run's last child there is nothing to move.
    if (!content->next())
        return;
    auto tail = make(QStringLiteral("r"));
    // The tail gets a copy of the run's properties, so the moved content keeps its formatting.
    if (const XmlNode* rPr = run->firstChildElement(m_w, QStringLiteral("rPr")))
        tail->appendChild(rPr->clone());
    while (XmlNode* following = content->next())
        tail->appendChild(following->detach());
    run->parent()->insertAfter(std::move(tail), run);
}

// Moves the content before `content` in its run into a new run of the same formatting right
// before it, so the run starts with `content`.
void Document::splitRunBefore(XmlNode* content)
{
    XmlNode* run = content->parent();
    QList<XmlNode*> before;
    // The run's rPr stays where it is and is not moved; the new head gets a copy of it instead.
    for (XmlNode* c = run->firstChild(); c && c != content; c = c->next())
        if (!isW(c, "rPr"))
            before.append(c);
    // When content is already the first child after rPr, the run is left as it is.
    if (before.isEmpty())
        return;
    auto head = make(QStringLiteral("r"));
    if (const XmlNode* rPr = run->firstChildElement(m_w, QStringLiteral("rPr")))
        head->appendChild(rPr->clone());
    for (XmlNode* c : before)
        head->appendChild(c->detach());
    run->parent()->insertBefore(std::move(head), run);
}

XmlNode* Document::enclosingParagraph(XmlNode* node) const
{
    for (XmlNode* n = node; n; n = n->parent())
        if (isW(n, "p"))
            return n;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Form fields

QList<FieldSpan> Document::formFields()
{
    // A field whose end has not been reached yet; its instruction text is gathered only until its
    // separate character.
    struct Open
    {
        FieldSpan span;
        QString instruction;
    };
    QList<Open> stack;
    QList<FieldSpan> fields;
    // Numbers fields by where they begin, for the sort at the end.
    quint64 order = 0;
    XmlNode* b = body();
    XmlNode* n = b ? b->firstChild() : nullptr;
    // fldChar and instrText are stepped over without descent. The ffData of a begin character is
    // therefore never visited.
    while (n) {
        if (skipped(n)) {
            n = n->nextInOrder(true);
            continue;
        }
        if (isW(n, "fldChar")) {
            const QString type = w(n, "fldCharType");
            if (type == QLatin1String("begin")) {
                // A begin inside an outer field's result, after that field's separate, marks the
                // outer field as holding fields. A begin inside an instruction does not.
                for (Open& outer : stack)
                    if (outer.span.separate)
                        outer.span.containsFields = true;
                Open open;
                open.span.begin = n;
                open.span.order = order++;
                stack.append(open);
            } else if (type == QLatin1String("separate")) {
                // Only the first separate of the innermost open field counts.
                if (!stack.isEmpty() && !stack.last().span.separate)
                    stack.last().span.separate = n;
            } else if (type == QLatin1String("end")) {
                // An end with no open begin is ignored, and begins still open when the body ends
                // are dropped.
                if (!stack.isEmpty()) {
                    Open done = stack.takeLast();
                    done.span.end = n;
                    // The keyword is the first word of the trimmed instruction: " FORMTEXT " gives
                    // "FORMTEXT". The test ignores case. Other fields are closed here but not
                    // returned.
                    const QString keyword = done.instruction.trimmed().section(u' ', 0, 0);
                    if (keyword.compare(QLatin1String("FORMTEXT"), Qt::CaseInsensitive) == 0)
                        fields.append(done.span);
                }
            }
            n = n->nextInOrder(true);
            continue;
        }
        if (isW(n, "instrText")) {
            // Instruction text after the separate character is not part of the instruction.
            if (!stack.isEmpty() && !stack.last().span.separate)
                stack.last().instruction += elementText(n);
            n = n->nextInOrder(true);
            continue;
        }
        n = n->nextInOrder();
    }
    // Fields complete inner first; the document numbers them by where they begin.
    std::sort(fields.begin(), fields.end(), [](const FieldSpan& a, const FieldSpan& b) { return a.order < b.order; });
    return fields;
}

QString Document::fieldName(const FieldSpan& span) const
{
    // The name sits in the ffData element of the begin character.
    const XmlNode* ffData = span.begin->firstChildElement(m_w, QStringLiteral("ffData"));
    const XmlNode* name = ffData ? ffData->firstChildElement(m_w, QStringLiteral("name")) : nullptr;
    return name ? w(name, "val") : QString();
}

QString Document::fieldResult(const FieldSpan& span) const
{
    if (!span.separate)
        return {};
    // insideParagraph is true, so a result that runs over paragraphs reads back with newlines
    // between them.
    const QString text = collectText(span.separate->nextInOrder(true), span.end, true);
    // The placeholder reads as empty, so setFieldResult with "" followed by fieldResult gives "".
    return text == kEmptyFieldResult ? QString() : text;
}

void Document::setFieldResult(FieldSpan& span, const QString& text)
{
    // Only builds the error; the callers throw it.
    auto broken = [&] {
        return DocxError(QStringLiteral("Pole formuláře „%1“ nelze zapsat: jeho výsledek přesahuje odstavce "
                                        "do tabulky nebo jiného bloku.").arg(fieldName(span)));
    };
    // Every field character must sit directly in a run, because the runs are split below.
    if (!isW(span.begin->parent(), "r") || !isW(span.end->parent(), "r")
        || (span.separate && !isW(span.separate->parent(), "r")))
        throw DocxError(QStringLiteral("Pole formuláře „%1“ je poškozené.").arg(fieldName(span)));

    if (!span.separate) {
        // A field written without a result part gets one, just before its end.
        splitRunBefore(span.end);
        XmlNode* endRun = span.end->parent();
        auto run = make(QStringLiteral("r"));
        if (const XmlNode* rPr = endRun->firstChildElement(m_w, QStringLiteral("rPr")))
            run->appendChild(rPr->clone());
        auto separate = make(QStringLiteral("fldChar"));
        setW(separate.get(), QStringLiteral("fldCharType"), QStringLiteral("separate"));
        // The span now records the new separate character.
        span.separate = run->appendChild(std::move(separate));
        endRun->parent()->insertBefore(std::move(run), endRun);
    }
    // After both splits the separate character ends its run and the end character starts its run,
    // so everything between the two runs is the old result.
    splitRunAfter(span.separate);
    splitRunBefore(span.end);
    XmlNode* separateRun = span.separate->parent();
    XmlNode* endRun = span.end->parent();

    // Everything shown between the two field characters goes; marks such as bookmarks stay.
    QList<XmlNode*> doomed;
    const XmlNode* formatFrom = nullptr;
    XmlNode* n = separateRun->nextInOrder(true);
    while (n && n != endRun) {
        // Runs and simple fields are dropped whole, without a walk into them. The first run with
        // text lends its formatting to the new result.
        if (isW(n, "r") || isW(n, "fldSimple")) {
            if (!formatFrom && isW(n, "r") && n->firstChildElement(m_w, QStringLiteral("t")))
                formatFrom = n;
            doomed.append(n);
            n = n->nextInOrder(true);
            continue;
        }
        // A table inside the result cannot be merged into one paragraph.
        if (isW(n, "tbl"))
            throw broken();
        // Other elements, such as paragraphs, are walked into, so runs inside them are dropped
        // too; bookmarks and other marks are left alone.
        n = skipped(n) ? n->nextInOrder(true) : n->nextInOrder();
    }
    // Running off the end of the tree means the end character was never met after the separate
    // character.
    if (!n)
        throw DocxError(QStringLiteral("Pole formuláře „%1“ je poškozené.").arg(fieldName(span)));

    const XmlNode* properties = formatFrom ? formatFrom->firstChildElement(m_w, QStringLiteral("rPr"))
                                           : separateRun->firstChildElement(m_w, QStringLiteral("rPr"));
    // Empty text is written as the placeholder, so there is something to click and the result
    // still reads as empty.
    std::unique_ptr<XmlNode> run = textRun(properties, text.isEmpty() ? kEmptyFieldResult : text);

    // A result that ran over several paragraphs becomes one: the paragraphs after the first give
    // up their marks and the field's end with whatever follows it to the first paragraph.
    XmlNode* first = enclosingParagraph(separateRun);
    XmlNode* last = enclosingParagraph(endRun);
    QList<XmlNode*> merged;
    if (first != last) {
        // Both paragraphs must exist and be siblings.
        if (!first || !last || first->parent() != last->parent())
            throw broken();
        // Between them only paragraphs, bookmark marks and non-element nodes may lie. A result
        // from p1 to p3 gives merged = [p2, p3].
        for (XmlNode* s = first->next(); s; s = s->next()) {
            if (s->isElement() && !isW(s, "p") && !isW(s, "bookmarkStart") && !isW(s, "bookmarkEnd"))
                throw broken();
            merged.append(s);
            if (s == last)
                break;
        }
        // last never came up among the following siblings.
        if (merged.isEmpty() || merged.last() != last)
            throw broken();
    }

    // Nothing is removed until every check above has passed.
    for (XmlNode* d : doomed)
        d->detach();
    separateRun->parent()->insertAfter(std::move(run), separateRun);
    // Later paragraphs hand their children, apart from pPr, to the end of the first paragraph in
    // order, including the end run and what follows it. Bookmark marks between paragraphs move
    // there too, and non-element nodes go.
    for (XmlNode* s : merged) {
        if (isW(s, "p")) {
            XmlNode* c = s->firstChild();
            while (c) {
                XmlNode* following = c->next();
                if (!isW(c, "pPr"))
                    first->appendChild(c->detach());
                c = following;
            }
            s->detach();
        } else if (s->isElement()) {
            first->appendChild(s->detach());
        } else {
            s->detach();
        }
    }
    // Nested fields inside the old result are gone now, and the flag reports it.
    if (span.containsFields)
        fieldsRemoved = true;
    span.containsFields = false;
    modified = true;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

QStringList Document::bookmarkNames()
{
    QStringList names;
    XmlNode* b = body();
    // The isAncestorOf test stops the walk at the end of the body. Marks inside skipped parts are
    // not listed, and a repeated name is listed each time it occurs.
    for (XmlNode* n = b ? b->firstChild() : nullptr; n && b->isAncestorOf(n);)
        if (isW(n, "bookmarkStart")) {
            names.append(w(n, "name"));
            n = n->nextInOrder(true);
        } else {
            n = skipped(n) ? n->nextInOrder(true) : n->nextInOrder();
        }
    return names;
}

std::optional<QString> Document::bookmarkText(const QString& name)
{
    XmlNode* b = body();
    XmlNode* start = nullptr;
    // Takes the first start with the name and pairs it with the first later end of the same id.
    for (XmlNode* n = b->firstChild(); n && b->isAncestorOf(n); n = n->nextInOrder()) {
        if (!start && isW(n, "bookmarkStart") && w(n, "name") == name)
            start = n;
        else if (start && isW(n, "bookmarkEnd") && w(n, "id") == w(start, "id"))
            return collectText(start->nextInOrder(true), n, enclosingParagraph(start) != nullptr);
    }
    // nullopt when no start has the name; an empty string when the start has no matching end.
    return start ? std::optional<QString>(QString()) : std::nullopt;
}

void Document::removeBookmark(const QString& name)
{
    XmlNode* b = body();
    QString id;
    QList<XmlNode*> doomed;
    for (XmlNode* n = b->firstChild(); n && b->isAncestorOf(n); n = n->nextInOrder()) {
        // A null id means no start has been found yet. Only the first start with the name and its
        // end are removed; later ones stay.
        if (isW(n, "bookmarkStart") && id.isNull() && w(n, "name") == name) {
            id = w(n, "id");
            doomed.append(n);
        } else if (!id.isNull() && isW(n, "bookmarkEnd") && w(n, "id") == id) {
            doomed.append(n);
            break;
        }
    }
    for (XmlNode* d : doomed)
        d->detach();
}

int Document::nextBookmarkId()
{
    // Starting at -1 gives 0 for a part with no bookmarks. The whole part is scanned, skipped
    // parts included, and an id that is not a number counts as 0. Ids 3 and 7 give 8.
    int highest = -1;
    XmlNode* root = m_package.mainPart().root();
    for (XmlNode* n = root; n; n = n->nextInOrder())
        if (isW(n, "bookmarkStart"))
            highest = std::max(highest, w(n, "id").toInt());
    return highest + 1;
}

// ---------------------------------------------------------------------------------------------
// Tables

QList<XmlNode*> Document::tables()
{
    QList<XmlNode*> result;
    // Top-level tables, also those wrapped in a content control or custom markup at body level.
    std::function<void(XmlNode*)> scan = [&](XmlNode* container) {
        for (XmlNode* c = container->firstChild(); c; c = c->next()) {
            if (isW(c, "tbl"))
                result.append(c);
            else if (isW(c, "sdt") || isW(c, "sdtContent") || isW(c, "customXml"))
                scan(c);
        }
    };
    scan(body());
    return result;
}

XmlNode* Document::addTable(int rows, int columns)
{
    // Bad sizes throw before the tree is touched.
    if (rows < 1 || columns < 1)
        throw DocxError(QStringLiteral("Tabulka musí mít alespoň jeden řádek a jeden sloupec (%1 × %2).").arg(rows).arg(columns));
    XmlNode* b = body();
    XmlNode* sectPr = nullptr;
    // sectPr counts only when it is the last element child of the body.
    for (XmlNode* c = b->lastChild(); c; c = c->previous())
        if (c->isElement()) {
            if (isW(c, "sectPr"))
                sectPr = c;
            break;
        }

    // The width of the text column of the page, shared out equally.
    int textWidth = 11906 - 2 * 1417;
    if (sectPr) {
        const XmlNode* size = sectPr->firstChildElement(m_w, QStringLiteral("pgSz"));
        const XmlNode* margins = sectPr->firstChildElement(m_w, QStringLiteral("pgMar"));
        bool ok1 = false, ok2 = false, ok3 = false;
        const int page = size ? w(size, "w").toInt(&ok1) : 0;
        const int left = margins ? w(margins, "left").toInt(&ok2) : 0;
        const int right = margins ? w(margins, "right").toInt(&ok3) : 0;
        // Page 12240 with margins of 1440 gives 9360, and with 3 columns 9360 > 300, so each cell
        // gets 3120.
        if (ok1 && ok2 && ok3 && page - left - right > columns * 100)
            textWidth = page - left - right;
    }
    // Integer division drops the remainder.
    const QString cellWidth = QString::number(textWidth / columns);

    auto table = make(QStringLiteral("tbl"));
    auto tblPr = make(QStringLiteral("tblPr"));
    auto tblW = make(QStringLiteral("tblW"));
    // The table width is automatic; each cell has a fixed tcW.
    setW(tblW.get(), QStringLiteral("w"), QStringLiteral("0"));
    setW(tblW.get(), QStringLiteral("type"), QStringLiteral("auto"));
    tblPr->appendChild(std::move(tblW));
    auto borders = make(QStringLiteral("tblBorders"));
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        auto border = make(QLatin1String(side));
        setW(border.get(), QStringLiteral("val"), QStringLiteral("single"));
        setW(border.get(), QStringLiteral("sz"), QStringLiteral("4"));
        setW(border.get(), QStringLiteral("space"), QStringLiteral("0"));
        setW(border.get(), QStringLiteral("color"), QStringLiteral("auto"));
        borders->appendChild(std::move(border));
    }
    tblPr->appendChild(std::move(borders));
    table->appendChild(std::move(tblPr));
    auto grid = make(QStringLiteral("tblGrid"));
    for (int c = 0; c < columns; ++c) {
        auto col = make(QStringLiteral("gridCol"));
        setW(col.get(), QStringLiteral("w"), cellWidth);
        grid->appendChild(std::move(col));
    }
    table->appendChild(std::move(grid));
    for (int r = 0; r < rows; ++r) {
        auto row = make(QStringLiteral("tr"));
        for (int c = 0; c < columns; ++c) {
            auto cellNode = make(QStringLiteral("tc"));
            auto tcPr = make(QStringLiteral("tcPr"));
            auto tcW = make(QStringLiteral("tcW"));
            setW(tcW.get(), QStringLiteral("w"), cellWidth);
            setW(tcW.get(), QStringLiteral("type"), QStringLiteral("dxa"));
            tcPr->appendChild(std::move(tcW));
            cellNode->appendChild(std::move(tcPr));
            // Each new cell holds one empty paragraph.
            cellNode->appendChild(make(QStringLiteral("p")));
            row->appendChild(std::move(cellNode));
        }
        table->appendChild(std::move(row));
    }

    // A body may not end with a table: the table takes the place before a trailing empty
    // paragraph, or gets a new empty paragraph after it.
    XmlNode* lastBlock = sectPr ? sectPr->previous() : b->lastChild();
    while (lastBlock && !lastBlock->isElement())
        lastBlock = lastBlock->previous();
    // A paragraph counts as empty when it has no element children other than pPr.
    bool trailingEmptyParagraph = isW(lastBlock, "p");
    if (trailingEmptyParagraph)
        for (XmlNode* c = lastBlock->firstChild(); c; c = c->next())
            if (c->isElement() && !isW(c, "pPr"))
                trailingEmptyParagraph = false;
    modified = true;
    // The empty paragraph stays after the new table.
    if (trailingEmptyParagraph)
        return b->insertBefore(std::move(table), lastBlock);
    XmlNode* inserted = b->insertBefore(std::move(table), sectPr);
    b->insertBefore(make(QStringLiteral("p")), sectPr);
    return inserted;
}

int Document::rowCount(XmlNode* table) const
{
    return int(table->childElements(m_w, QStringLiteral("tr")).size());
}

void Document::addRow(XmlNode* table)
{
    const QList<XmlNode*> rows = table->childElements(m_w, QStringLiteral("tr"));
    if (rows.isEmpty())
        throw DocxError(QStringLiteral("Tabulka nemá žádný řádek, podle kterého by se přidal další."));
    XmlNode* last = rows.last();
    // The new row starts as a copy of the last row, then loses its content.
    std::unique_ptr<XmlNode> row = last->clone();

    // The new row keeps the shape and formatting of the last one, not its content. A header mark,
    // vertical merges (which would join the new cells to those above) and tracked-change marks are
    // not formatting.
    if (XmlNode* trPr = row->firstChildElement(m_w, QStringLiteral("trPr")))
        trPr->removeChildren([this](const XmlNode& c) { return isW(&c, "tblHeader") || isW(&c, "ins") || isW(&c, "del"); });
    // Dropping vMerge keeps the new cells from joining the ones above.
    for (XmlNode* cellNode : row->childElements(m_w, QStringLiteral("tc"))) {
        if (XmlNode* tcPr = cellNode->firstChildElement(m_w, QStringLiteral("tcPr")))
            tcPr->removeChildren([this](const XmlNode& c) { return isW(&c, "vMerge"); });
        XmlNode* paragraph = cellNode->firstChildElement(m_w, QStringLiteral("p"));
        if (paragraph) {
            // Text typed into the empty cell later is formatted like the text that was there.
            XmlNode* pPr = paragraph->firstChildElement(m_w, QStringLiteral("pPr"));
            // Only when the paragraph mark has no properties of its own does it get a copy of the
            // first run's rPr. setCellText and addTextFormField then format new text with it.
            if (!pPr || !pPr->firstChildElement(m_w, QStringLiteral("rPr"))) {
                const XmlNode* rPr = nullptr;
                // The first run anywhere in the paragraph, including one nested inside another
                // element.
                for (XmlNode* n = paragraph->firstChild(); n && !rPr && paragraph->isAncestorOf(n); n = n->nextInOrder())
                    if (isW(n, "r"))
                        rPr = n->firstChildElement(m_w, QStringLiteral("rPr"));
                if (rPr) {
                    if (!pPr)
                        pPr = paragraph->insertAfter(make(QStringLiteral("pPr")), nullptr);
                    // The copy goes before sectPr, or before pPrChange when there is no sectPr, so
                    // those stay after it.
                    XmlNode* before = pPr->firstChildElement(m_w, QStringLiteral("sectPr"));
                    if (!before)
                        before = pPr->firstChildElement(m_w, QStringLiteral("pPrChange"));
                    pPr->insertBefore(rPr->clone(), before);
                }
            }
        }
        clearCell(cellNode);
    }
    // Copied paragraph ids would no longer be unique.
    for (XmlNode* n = row.get(); n; n = n->nextInOrder()) {
        if (n != row.get() && !row->isAncestorOf(n))
            break;
        n->removeAttributes([](const XmlAttribute& a) {
            return a.namespaceUri == kWord2010Ns && (a.localName == QLatin1String("paraId") || a.localName == QLatin1String("textId"));
        });
    }
    table->insertAfter(std::move(row), last);
    modified = true;
}

XmlNode* Document::cell(XmlNode* table, int column, int row) const
{
    // Column comes before row, and both count from 1. Out of range gives null.
    const QList<XmlNode*> rows = table->childElements(m_w, QStringLiteral("tr"));
    if (row < 1 || row > rows.size())
        return nullptr;
    const QList<XmlNode*> cells = rows[row - 1]->childElements(m_w, QStringLiteral("tc"));
    if (column < 1 || column > cells.size())
        return nullptr;
    return cells[column - 1];
}

QString Document::cellText(XmlNode* cellNode) const
{
    // insideParagraph is false, so a cell with paragraphs "a" and "b" gives "a\nb" with no leading
    // newline.
    return collectText(cellNode->firstChild(), cellNode->nextInOrder(true), false);
}

// Leaves the cell with its properties and one paragraph with only its properties; returns that
// paragraph.
XmlNode* Document::clearCell(XmlNode* cellNode)
{
    // The first paragraph and tcPr stay; every other child goes, nested tables included.
    XmlNode* paragraph = cellNode->firstChildElement(m_w, QStringLiteral("p"));
    cellNode->removeChildren([&](const XmlNode& c) { return &c != paragraph && !isW(&c, "tcPr"); });
    if (!paragraph)
        paragraph = cellNode->appendChild(make(QStringLiteral("p")));
    paragraph->removeChildren([this](const XmlNode& c) { return !isW(&c, "pPr"); });
    modified = true;
    return paragraph;
}

void Document::setCellText(XmlNode* cellNode, const QString& text)
{
    XmlNode* paragraph = clearCell(cellNode);
    // Empty text leaves the cell with its single empty paragraph.
    if (!text.isEmpty()) {
        std::unique_ptr<XmlNode> properties = paragraphMarkRunProperties(paragraph);
        paragraph->appendChild(textRun(properties.get(), text));
    }
}

FieldSpan Document::addTextFormField(XmlNode* cellNode, const QString& name)
{
    XmlNode* paragraph = clearCell(cellNode);
    // An earlier bookmark of that name is removed first (only the first such one).
    removeBookmark(name);
    // bookmarkStart and bookmarkEnd share this id.
    const QString id = QString::number(nextBookmarkId());
    std::unique_ptr<XmlNode> properties = paragraphMarkRunProperties(paragraph);

    auto mark = [&](const QString& local, bool named) {
        auto element = make(local);
        setW(element.get(), QStringLiteral("id"), id);
        if (named)
            setW(element.get(), QStringLiteral("name"), name);
        paragraph->appendChild(std::move(element));
    };
    auto fieldRun = [&](std::unique_ptr<XmlNode> content) {
        // Each field part gets its own run, formatted like the paragraph mark.
        auto run = textRun(properties.get(), QString());
        XmlNode* inserted = run->appendChild(std::move(content));
        paragraph->appendChild(std::move(run));
        return inserted;
    };
    auto fieldChar = [&](const QString& type) {
        auto fldChar = make(QStringLiteral("fldChar"));
        setW(fldChar.get(), QStringLiteral("fldCharType"), type);
        return fldChar;
    };

    FieldSpan span;
    // Builds, in order: bookmarkStart, runs for begin (with ffData), the instruction, separate,
    // the placeholder result and end, then bookmarkEnd.
    mark(QStringLiteral("bookmarkStart"), true);
    auto begin = fieldChar(QStringLiteral("begin"));
    auto ffData = make(QStringLiteral("ffData"));
    auto ffName = make(QStringLiteral("name"));
    setW(ffName.get(), QStringLiteral("val"), name);
    ffData->appendChild(std::move(ffName));
    ffData->appendChild(make(QStringLiteral("enabled")));
    auto calcOnExit = make(QStringLiteral("calcOnExit"));
    setW(calcOnExit.get(), QStringLiteral("val"), QStringLiteral("0"));
    ffData->appendChild(std::move(calcOnExit));
    ffData->appendChild(make(QStringLiteral("textInput")));
    begin->appendChild(std::move(ffData));
    span.begin = fieldRun(std::move(begin));
    auto instruction = make(QStringLiteral("instrText"));
    instruction->attributes.append({QStringLiteral("xml:space"), kXmlNs, QStringLiteral("space"), QStringLiteral("preserve")});
    // The spaces around the keyword are trimmed away by formFields.
    instruction->appendChild(XmlTree::createText(QStringLiteral(" FORMTEXT ")));
    fieldRun(std::move(instruction));
    span.separate = fieldRun(fieldChar(QStringLiteral("separate")));
    // The placeholder makes fieldResult read the new field as empty.
    paragraph->appendChild(textRun(properties.get(), kEmptyFieldResult));
    span.end = fieldRun(fieldChar(QStringLiteral("end")));
    mark(QStringLiteral("bookmarkEnd"), false);
    modified = true;
    return span;
}

} // namespace beacon::docx
