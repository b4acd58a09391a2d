#include "sheetwriter.h"

#include "sheetcell.h"
#include "xlsxwriterapi.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace beacon::sheets {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The format writes a character XML cannot hold as _xHHHH_, so a reader turns every such
// sequence back into a character. A text that holds one literally keeps it by escaping its
// underscore: "_x0041_" is stored as "_x005F_x0041_".
// Gives the text itself when it holds no such sequence (the common case), otherwise fills `out`
// with the escaped text and gives that.
QStringView escapeLiteralEscapes(QStringView text, QString& out)
{
    // Most texts hold no underscore at all; looking for the one character is the quick test.
    qsizetype mark = text.indexOf(u'_');
    while (mark >= 0 && (mark + 1 >= text.size() || text.at(mark + 1) != u'x'))
        mark = text.indexOf(u'_', mark + 1);
    if (mark < 0)
        return text;
    out.clear();
    out.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_'
            && isHex(text.at(i + 2)) && isHex(text.at(i + 3)) && isHex(text.at(i + 4)) && isHex(text.at(i + 5)))
            out += QStringLiteral("_x005F_");
        else
            out += text.at(i);
    }
    return out;
}

// Where the workbook library writes the workbook: a file without a name in the target's folder
// (O_TMPFILE), which the library opens through /proc and which gets the target's name only in
// commit(). A program killed before that leaves nothing behind. Where the file system cannot make
// unnamed files, a hidden temporary file beside the target takes its place and is removed unless
// committed.
class OutputFile
{
public:
    explicit OutputFile(const QString& target)
        : m_target(QFile::encodeName(QFileInfo(target).absoluteFilePath()))
        , m_folder(QFileInfo(target).absolutePath())
        , m_name(QFileInfo(target).fileName())
    {
        m_fd = ::open(QFile::encodeName(m_folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            m_error = errno;
        else
            m_named = temporaryName();
    }
    ~OutputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_named.isEmpty())
            std::remove(m_named.constData());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Why no file could be made (0 when one was).
    int error() const { return m_error; }
    // The name to hand to the workbook library.
    QByteArray libraryPath() const
    {
        return m_fd >= 0 ? "/proc/self/fd/" + QByteArray::number(m_fd) : m_named;
    }

    // Gives the written file the target's name, replacing an existing file in one step; returns
    // 0 or the error.
    int commit()
    {
        if (m_fd >= 0) {
            if (::fsync(m_fd) != 0)
                return errno;
            const QByteArray proc = libraryPath();
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, m_target.constData(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != EEXIST)
                return errno;
            // A name cannot be given over an existing file; give a temporary one and rename it.
            m_named = temporaryName();
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, m_named.constData(), AT_SYMLINK_FOLLOW) != 0) {
                const int error = errno;
                m_named.clear();
                return error;
            }
        }
        if (std::rename(m_named.constData(), m_target.constData()) != 0)
            return errno;
        m_named.clear();
        return 0;
    }

private:
    QByteArray temporaryName() const
    {
        return QFile::encodeName(m_folder + QStringLiteral("/.") + m_name + u'.'
                                 + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp"));
    }

    QByteArray m_target;
    QString m_folder;
    QString m_name;
    int m_fd = -1;
    int m_error = 0;
    QByteArray m_named; // the named temporary file while it exists
};

} // namespace

void SheetWriter::setText(int column, int row, QStringView text)
{
    if (row < 0 || column < 0)
        throw SheetError(QStringLiteral("Buňka (%1, %2) neexistuje.").arg(column).arg(row));
    QString escaped;
    const QStringView stored = escapeLiteralEscapes(text, escaped);
    // The cell goes straight to the end of the last block: its row and column, then its text in
    // at most three bytes a character and the closing zero.
    const qsizetype most = qsizetype(sizeof(CellHead)) + m_encoder.requiredSpace(stored.size()) + 1;
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < most) {
        constexpr qsizetype blockSize = 256 * 1024;
        const qsizetype capacity = std::max(blockSize, most);
        m_blocks.push_back(Block{std::unique_ptr<char[]>(new char[size_t(capacity)]), 0, capacity});
    }
    Block& block = m_blocks.back();
    char* const head = block.bytes.get() + block.used;
    char* const utf8 = head + sizeof(CellHead);
    char* const end = m_encoder.appendToBuffer(utf8, stored);
    *end = '\0';
    const CellHead cell{row, column, int(end - utf8)};
    std::memcpy(head, &cell, sizeof cell);
    block.used = end + 1 - block.bytes.get();
}

void SheetWriter::saveAs(const QString& path) const
{
    const auto fail = [&](const QString& problem) {
        return SheetError(QStringLiteral("Sešit %1 nelze uložit: %2.").arg(path, problem));
    };
    const XlsxWriterApi& lxw = XlsxWriterApi::get();
    // The library runs on the C library copy of its own namespace (xlsxwriterapi.h), which never
    // learns that this process started threads and may then skip its locks: one workbook at a time.
    static std::mutex libraryInUse;
    const std::lock_guard lock(libraryInUse);
    OutputFile output(path);
    if (output.error() != 0)
        throw fail(systemError(output.error()));

    lxw_workbook* workbook = lxw.workbookNew(output.libraryPath().constData());
    if (!workbook)
        throw fail(QStringLiteral("nedostatek paměti"));
    // After a failure the workbook is closed (that frees it; it may still write a file, which
    // the output file drops).
    const auto abandon = [&](const QString& problem) {
        lxw.workbookClose(workbook);
        return fail(problem);
    };
    if (!m_title.isEmpty()) {
        QByteArray title = m_title.toUtf8();
        lxw_doc_properties properties{};
        properties.title = title.data(); // copied by the library
        const lxw_error rc = lxw.workbookSetProperties(workbook, &properties);
        if (rc != LXW_NO_ERROR)
            throw abandon(QStringLiteral("vlastnosti sešitu: %1").arg(QString::fromUtf8(lxw.errorText(rc))));
    }
    const QByteArray sheetName = m_sheetName.toUtf8();
    if (!m_sheetName.isEmpty()) {
        const lxw_error rc = lxw.workbookValidateSheetName(workbook, sheetName.constData());
        if (rc != LXW_NO_ERROR)
            throw abandon(
                QStringLiteral("název listu „%1“: %2").arg(m_sheetName, QString::fromUtf8(lxw.errorText(rc))));
    }
    lxw_worksheet* sheet = lxw.workbookAddWorksheet(workbook, m_sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet)
        throw abandon(QStringLiteral("list nelze vytvořit"));
    for (const Block& block : m_blocks) {
        for (const char* at = block.bytes.get(); at < block.bytes.get() + block.used;) {
            CellHead cell;
            std::memcpy(&cell, at, sizeof cell);
            const char* const text = at + sizeof cell;
            const lxw_error rc =
                lxw.worksheetWriteString(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), text, nullptr);
            if (rc != LXW_NO_ERROR)
                throw abandon(QStringLiteral("buňka %1: %2")
                                  .arg(cellName(cell.row, cell.column), QString::fromUtf8(lxw.errorText(rc))));
            at = text + cell.length + 1;
        }
    }
    const lxw_error rc = lxw.workbookClose(workbook);
    if (rc != LXW_NO_ERROR)
        throw fail(QString::fromUtf8(lxw.errorText(rc)));
    if (const int error = output.commit())
        throw fail(systemError(error));
}

} // namespace beacon::sheets
