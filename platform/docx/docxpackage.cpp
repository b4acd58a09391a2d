/*
 * Loads a Word package from a file into memory, checks it, and writes it back out as a zip.
 * readFile unpacks every entry under bounds on names, count and size, then hands the entries to
 * fromEntries, which finds the main part through the package relationships, checks its content
 * type and root, and parses the content-type list and the main part into trees. blank feeds three
 * built-in parts through the same fromEntries, so a new document and a read one end up in the same
 * state. save sets the main part's declared type from the target extension, zips all entries in
 * memory and only then replaces the file on disk.
 */
#include "docxpackage.h"

#include "docxerror.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

namespace beacon::docx {

namespace {

const QString kContentTypesNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Accepted at the root check alongside kWordNs; whichever of the two the root uses is kept as the
// package's vocabulary.
const QString kStrictWordNs = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");

// Only this type and kTemplateType pass the main-part check in fromEntries; save writes one of the
// two according to the extension.
const QString kDocumentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
const QString kTemplateType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml");
// The macro types are tested before the general type check, so such a file gets its own message
// instead of "not a Word type".
const QString kMacroDocumentType = QStringLiteral("application/vnd.ms-word.document.macroEnabled.main+xml");
const QString kMacroTemplateType =
    QStringLiteral("application/vnd.ms-word.template.macroEnabledTemplate.main+xml");

// Both names are looked up through findEntry, so an archive that spells them in another case is
// still found.
const QString kContentTypesName = QStringLiteral("[Content_Types].xml");
const QString kPackageRelsName = QStringLiteral("_rels/.rels");

// The signature of an OLE compound file: binary .doc/.dot, and also a password-protected .docx.
const QByteArray kOleMagic = QByteArray::fromHex("D0CF11E0A1B11AE1");

// Every message built here starts with "Soubor". The catch in fromEntries relies on that prefix to
// pass these errors on unchanged instead of wrapping them a second time.
[[noreturn]] void invalid(const QString& file, const QString& why)
{
    throw DocxError(QStringLiteral("Soubor „%1“ není platný dokument Wordu (.docx/.dotx): %2").arg(file, why));
}

// Why an entry name is refused, or empty when it is acceptable. Nothing here is ever extracted to
// disk, but a package naming such entries is malformed or hostile and is not processed further.
QString entryNameProblem(const QString& name)
{
    // An empty name or one holding a NUL character is refused before any path test.
    if (name.isEmpty() || name.contains(QChar(0)))
        return QStringLiteral("prázdný nebo neplatný název položky archivu");
    // Matches a drive prefix such as "C:" at the start, which would make the name absolute on
    // Windows.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(u'/') || name.startsWith(u'\\') || drive.match(name).hasMatch())
        return QStringLiteral("absolutní cesta v položce archivu „%1“").arg(name);
    // Splitting on both kinds of slash means "a\..\b" is refused just like "a/../b". For example,
    // "word/../x.xml" splits into "word", "..", "x.xml" and is refused.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& segment : name.split(separators))
        if (segment == QLatin1String(".."))
            return QStringLiteral("cesta „..“ v položce archivu „%1“").arg(name);
    return {};
}

// Looks for an Override whose PartName equals "/" plus the main name, compared case-insensitively.
// Failing that, it takes the Default for the name's extension, and failing both it returns empty.
// overrideOut is set only when an Override matched. For example, "word/document.xml" with no
// Override but a Default for "xml" returns that Default's type, which fromEntries then refuses.
QString mainContentType(XmlTree& types, const QString& mainName, XmlNode** overrideOut)
{
    *overrideOut = nullptr;
    const QString partName = u'/' + mainName;
    for (XmlNode* o : types.root()->childElements(kContentTypesNs, QStringLiteral("Override"))) {
        if (o->attributeValue({}, QStringLiteral("PartName")).compare(partName, Qt::CaseInsensitive) == 0) {
            *overrideOut = o;
            return o->attributeValue({}, QStringLiteral("ContentType"));
        }
    }
    const QString extension = QFileInfo(mainName).suffix();
    for (XmlNode* d : types.root()->childElements(kContentTypesNs, QStringLiteral("Default")))
        if (d->attributeValue({}, QStringLiteral("Extension")).compare(extension, Qt::CaseInsensitive) == 0)
            return d->attributeValue({}, QStringLiteral("ContentType"));
    return {};
}

} // namespace

// A linear scan that returns the first match. readFile refuses names that differ only in case, so
// a read package has at most one match.
qsizetype Package::findEntry(const QString& name) const
{
    // Part names compare without regard to case (ASCII), as the package rules say.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The whole file is read into memory before anything is parsed. The OLE test runs first, so a
// binary or password-protected file gets its own message instead of "not a zip".
Package Package::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DocxError(QStringLiteral("Soubor „%1“ nelze otevřít: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DocxError(QStringLiteral("Soubor „%1“ nelze přečíst: %2").arg(path, file.errorString()));
    file.close();

    if (bytes.startsWith(kOleMagic))
        throw DocxError(QStringLiteral(
            "Soubor „%1“ je binární dokument Wordu (.doc/.dot) nebo dokument chráněný heslem a ten zde "
            "nelze číst. Otevřete jej ve Wordu a uložte jako dokument .docx nebo šablonu .dotx (bez hesla).")
                            .arg(path));

    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    // With auto-close off, closing the archive leaves the buffer device open; the buffer is owned
    // here on the stack.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip))
        invalid(path, QStringLiteral("soubor není archiv zip nebo je poškozený"));

    // First guard, based on the count the archive declares. The check inside the loop also bounds
    // the entries actually kept.
    if (zip.getEntriesCount() > kMaxEntries)
        invalid(path, QStringLiteral("archiv má víc než %1 položek").arg(kMaxEntries));
    QList<Entry> entries;
    // Names seen so far, case-folded: part names compare without regard to case.
    QSet<QString> names;
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (entries.size() >= kMaxEntries)
            invalid(path, QStringLiteral("archiv má víc než %1 položek").arg(kMaxEntries));
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            invalid(path, QStringLiteral("poškozený archiv zip"));
        const QString problem = entryNameProblem(info.name);
        if (!problem.isEmpty())
            invalid(path, problem);
        if (info.isSymbolicLink())
            invalid(path, QStringLiteral("odkaz v položce archivu „%1“").arg(info.name));
        // Folder entries are skipped after the name checks but before the duplicate check, so they
        // never count as parts.
        if (info.name.endsWith(u'/'))
            continue; // a folder entry carries nothing
        // Comparing case-folded names catches "Word/Document.xml" next to "word/document.xml",
        // which findEntry could not tell apart.
        const QString folded = info.name.toCaseFolded();
        if (names.contains(folded))
            invalid(path, QStringLiteral("položka archivu „%1“ je v něm dvakrát").arg(info.name));
        names.insert(folded);

        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            invalid(path, QStringLiteral("položku archivu „%1“ nelze číst (šifrovaná nebo poškozená)").arg(info.name));
        QByteArray data;
        // A 64 KiB chunk on the stack; entries are inflated piece by piece rather than in one
        // read.
        char chunk[65536];
        for (;;) {
            const qint64 n = entry.read(chunk, sizeof chunk);
            if (n < 0)
                invalid(path, QStringLiteral("položka archivu „%1“ je poškozená").arg(info.name));
            if (n == 0)
                break;
            // The total covers all entries together and is checked after every chunk. An oversized
            // archive is therefore stopped as soon as it passes the bound, not after it has been
            // fully inflated. With the bound at 256 MiB, the message reports 256 MB.
            total += n;
            if (total > kMaxUnpackedBytes)
                invalid(path, QStringLiteral("rozbalený obsah je větší než %1 MB").arg(kMaxUnpackedBytes / (1024 * 1024)));
            data.append(chunk, n);
        }
        entry.close();
        // Catches errors that are reported only once the entry has been closed, after all its data
        // was read.
        if (entry.getZipError() != UNZ_OK)
            invalid(path, QStringLiteral("položka archivu „%1“ je poškozená").arg(info.name));
        entries.append({info.name, std::move(data)});
    }
    if (zip.getZipError() != UNZ_OK)
        invalid(path, QStringLiteral("poškozený archiv zip"));
    zip.close();
    return fromEntries(std::move(entries), path);
}

// Both list parts must exist. The main part is the target of the first non-external relationship
// whose type ends in "/officeDocument", taken from the package root once leading slashes are
// stripped. Its content type must be a plain document or template, and its root must be w:document
// in either namespace with a body element.
Package Package::fromEntries(QList<Entry> entries, const QString& displayName)
{
    Package p;
    p.m_entries = std::move(entries);

    const qsizetype typesAt = p.findEntry(kContentTypesName);
    const qsizetype relsAt = p.findEntry(kPackageRelsName);
    if (typesAt < 0 || relsAt < 0)
        invalid(displayName, QStringLiteral("chybí seznam částí balíčku"));
    try {
        p.m_contentTypes = XmlTree::parse(p.m_entries[typesAt].data, kContentTypesName);
        const XmlTree rels = XmlTree::parse(p.m_entries[relsAt].data, kPackageRelsName);

        // The main part is the target of the package's officeDocument relationship (the strict and
        // the transitional relationship types both end in this word).
        QString target;
        for (XmlNode* r : rels.root()->childElements(kRelationshipsNs, QStringLiteral("Relationship"))) {
            if (r->attributeValue({}, QStringLiteral("Type")).endsWith(QLatin1String("/officeDocument"))
                && r->attributeValue({}, QStringLiteral("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) != 0) {
                target = r->attributeValue({}, QStringLiteral("Target"));
                break;
            }
        }
        // Strips every leading slash; for example, "/word/document.xml" becomes
        // "word/document.xml", which is the form entry names take.
        while (target.startsWith(u'/'))
            target.remove(0, 1);
        // With no matching relationship the target stays empty and counts as a missing main part.
        const qsizetype mainAt = target.isEmpty() ? -1 : p.findEntry(target);
        if (mainAt < 0)
            invalid(displayName, QStringLiteral("chybí hlavní část dokumentu"));
        // The entry's own spelling is stored rather than the target's. That keeps the exact
        // comparison in save matching even when the two differ in case.
        p.m_mainName = p.m_entries[mainAt].name;

        XmlNode* override = nullptr;
        const QString type = mainContentType(p.m_contentTypes, p.m_mainName, &override);
        if (type == kMacroDocumentType || type == kMacroTemplateType)
            invalid(displayName, QStringLiteral("dokumenty a šablony s makry (.docm/.dotm) zde nelze použít; "
                                                "uložte jej ve Wordu jako .docx nebo .dotx"));
        if (type != kDocumentType && type != kTemplateType)
            invalid(displayName, QStringLiteral("hlavní část nemá typ dokumentu Wordu (%1)").arg(type));

        p.m_main = XmlTree::parse(p.m_entries[mainAt].data, p.m_mainName);
        XmlNode* root = p.m_main.root();
        if (root->localName() != QLatin1String("document")
            || (root->namespaceUri() != kWordNs && root->namespaceUri() != kStrictWordNs))
            invalid(displayName, QStringLiteral("hlavní část není dokument Wordu"));
        // Later lookups by Document use this namespace, so strict and transitional files are both
        // read in their own vocabulary.
        p.m_wordNs = root->namespaceUri();
        if (!root->firstChildElement(p.m_wordNs, QStringLiteral("body")))
            invalid(displayName, QStringLiteral("dokument nemá tělo"));
    } catch (const DocxError& e) {
        // Errors raised by invalid() already name the file and pass through as they are. Any other
        // DocxError raised in this block, such as one from parsing, is wrapped with the display
        // name.
        if (e.message().startsWith(QLatin1String("Soubor")))
            throw;
        invalid(displayName, e.message());
    }
    return p;
}

// The built-in parts go through fromEntries like a read file, so the trees, the main name and the
// namespace are set by the same code. The document body holds one empty paragraph followed by the
// section properties.
Package Package::blank()
{
    static const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    static const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"
        "</Relationships>";
    // A4 with 2.5 cm margins, the usual Czech page.
    static const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body><w:p/>"
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1417\" w:left=\"1417\" w:header=\"708\" "
        "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
        "</w:body></w:document>";
    return fromEntries({{kContentTypesName, types}, {kPackageRelsName, rels}, {QStringLiteral("word/document.xml"), document}},
                       QStringLiteral("(prázdný dokument)"));
}

void Package::save(const QString& path)
{
    auto fail = [&](const QString& why) {
        throw DocxError(QStringLiteral("Dokument nelze uložit do „%1“: %2").arg(path, why));
    };
    // The suffix is lowercased, so ".DOTX" also selects the template type. Any suffix other than
    // "dotx" gets the document type; for example, "out.docx" and "out.xyz" both do.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("dot"))
        fail(QStringLiteral("binární formát .doc/.dot zde nelze zapsat; použijte .docx nebo .dotx"));

    // Word opens a package only when its main part's type agrees with the file's extension.
    const QString wanted = suffix == QLatin1String("dotx") ? kTemplateType : kDocumentType;
    XmlNode* override = nullptr;
    // Only the Override pointer is needed here; the current type is overwritten either way.
    mainContentType(m_contentTypes, m_mainName, &override);
    if (override) {
        override->setAttribute(QStringLiteral("ContentType"), {}, QStringLiteral("ContentType"), wanted);
    } else {
        // When the type came from a Default, a new Override is added for the main part alone, so
        // the Default that other parts may use stays as it was.
        auto element = std::make_unique<XmlNode>(XmlNode::Kind::Element);
        // Named with the same prefix (usually none) as the list's root element.
        const QString rootName = m_contentTypes.root()->qualifiedName;
        // For example, a root named "ct:Types" yields "ct:Override", and a root named "Types"
        // yields plain "Override".
        const qsizetype colon = rootName.indexOf(u':');
        element->setName(colon < 0 ? QStringLiteral("Override") : rootName.left(colon + 1) + QStringLiteral("Override"),
                         kContentTypesNs);
        element->attributes.append({QStringLiteral("PartName"), {}, QStringLiteral("PartName"), u'/' + m_mainName});
        element->attributes.append({QStringLiteral("ContentType"), {}, QStringLiteral("ContentType"), wanted});
        m_contentTypes.root()->appendChild(std::move(element));
    }

    QByteArray zipped;
    {
        QBuffer buffer(&zipped);
        QuaZip zip(&buffer);
        zip.setAutoClose(false);
        zip.setDataDescriptorWritingEnabled(false);
        // Entry names are stored as UTF-8 in the archive.
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            fail(QStringLiteral("archiv zip nelze vytvořit (chyba %1)").arg(zip.getZipError()));
        // One timestamp is shared by every entry written in this save.
        const QDateTime now = QDateTime::currentDateTime();
        // Entries are written in the order they were read. The main part and the content-type list
        // are serialized from their trees, so edits to them are saved; every other entry is
        // written as the bytes that were read.
        for (const Entry& e : m_entries) {
            QByteArray data;
            if (e.name == m_mainName)
                data = m_main.serialize();
            else if (e.name.compare(kContentTypesName, Qt::CaseInsensitive) == 0)
                data = m_contentTypes.serialize();
            else
                data = e.data;
            QuaZipNewInfo info(e.name);
            info.dateTime = now;
            QuaZipFile out(&zip);
            // A short write counts as a failure just like a failed open.
            if (!out.open(QIODevice::WriteOnly, info) || out.write(data) != data.size())
                fail(QStringLiteral("položku „%1“ nelze zapsat (chyba %2)").arg(e.name).arg(out.getZipError()));
            out.close();
            // Errors that show up only when the entry is closed are checked separately.
            if (out.getZipError() != ZIP_OK)
                fail(QStringLiteral("položku „%1“ nelze zapsat (chyba %2)").arg(e.name).arg(out.getZipError()));
        }
        zip.close();
        if (zip.getZipError() != ZIP_OK)
            fail(QStringLiteral("archiv zip nelze dokončit (chyba %1)").arg(zip.getZipError()));
    }

    // The old file stays whole until the new one is complete on disk.
    QSaveFile file(path);
    // Nothing touches the target path until the whole archive has been built in memory.
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(zipped) != zipped.size())
        fail(file.errorString());
    // flush() first: commit ignores a failed final flush (a full disk) and would replace the
    // old file with a cut one.
    if (!file.flush() || !file.commit())
        fail(file.errorString());
}

} // namespace beacon::docx
