/*
 * Small stateless helpers for colours, numbers, bits, texts, paths, special folders, embedded
 * build markers and file-dialog requests. The only shared state is commonFolderSetting, which
 * SetCommonAppDataFolder writes and GetSpecialFolder reads. The dialog helpers split a template
 * path with the anonymous path helpers into a FileDialogRequest and pass it to the process-wide
 * Ui() service.
 */
#include "base/utilities.h"

#include "base/errors.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cmath>

namespace beacon {

// --- colours ------------------------------------------------------------------------------------

int BlendColor(int color1, int color2, int ratio)
{
    // Values outside 0..0xFFFFFF, such as negative system colour codes, come back unchanged
    // instead of being blended.
    if (color1 < 0 || color1 > 0xFFFFFF || color2 < 0 || color2 > 0xFFFFFF)
        return color1;
    int result = 0;
    // Shifts 0, 8 and 16 visit red, green and blue in turn; e.g. red channels 200 and 100 with
    // ratio 25 give (25×200 + 75×100) / 100 = 125.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (color1 >> shift) & 0xFF;
        const int b = (color2 >> shift) & 0xFF;
        const int channel = (ratio * a + (100 - ratio) * b) / 100;
        // Only a ratio outside 0..100 can push a channel past 0..255, for example ratio 150 with
        // 200 and 0 gives 300, and then the blend is abandoned.
        if (channel < 0 || channel > 0xFF)
            return color1;
        result |= channel << shift;
    }
    return result;
}

// --- numbers and bits ---------------------------------------------------------------------------

qint64 RoundHalfAway(long double value)
{
    // The tiny extra over one half turns 2.5 into 3 and -2.5 into -3, and 2.49999999999 also
    // reaches 3; trunc then drops the fraction towards zero.
    const long double rounded = std::trunc(value > 0 ? value + 0.50000001L : value - 0.50000001L);
    // 2^63 is exact in long double; anything at or beyond it (or NaN) has no 64-bit result.
    constexpr long double limit = 9223372036854775808.0L;
    // The test is written as a negated range so that NaN, which fails every comparison, is
    // rejected before the cast as well.
    if (!(rounded >= -limit && rounded < limit))
        throw ConvertError(QStringLiteral("Invalid floating point operation"));
    return static_cast<qint64>(rounded);
}

int SetBit(int value, int bit, bool on)
{
    // Only the low five bits of bit are used, so bit 33 acts as bit 1; working on unsigned values
    // makes bit 31 a plain bit flip.
    const quint32 mask = quint32(1) << (bit & 31);
    const quint32 v = static_cast<quint32>(value);
    return static_cast<int>(on ? (v | mask) : (v & ~mask));
}

bool IsBitSet(int value, int bit)
{
    return (static_cast<quint32>(value) >> (bit & 31)) & 1u;
}

QString IntToZeroStr(qint64 value, int width)
{
    // Nineteen zeros cover the widest positive qint64, so right(width) can pad any such value;
    // e.g. 42 with width 5 gives "00042", and a width above the text's length returns the whole
    // text.
    const QString text = QString(19, QLatin1Char('0')) + QString::number(value);
    if (width <= 0)
        return QString();
    return text.right(width);
}

// --- texts --------------------------------------------------------------------------------------

QString GetAngleBracketText(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open < 0)
        return text;
    // When no ">" follows, the whole remainder is kept, up to 255 characters; e.g. "a<bc>d" gives
    // "bc".
    QString inner = text.mid(open + 1, 255);
    const qsizetype close = inner.indexOf(QLatin1Char('>'));
    if (close >= 0)
        inner.truncate(close);
    return inner;
}

QString ReplaceChar(const QString& text, QChar find, QChar replacement)
{
    if (find == replacement)
        return text;
    QString out = text;
    out.replace(find, replacement);
    return out;
}

QString StripTags(const QString& text)
{
    QString out;
    out.reserve(text.size());
    int depth = 0;
    // depth counts the open "<" so that nested tags go as a whole; e.g. "a<b<c>>d" gives "ad" and
    // "x>y" gives "xy".
    for (const QChar c : text) {
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            depth = depth > 0 ? depth - 1 : 0; // a stray ">" must not swallow the rest
        else if (depth == 0)
            out += c;
    }
    return out;
}

QString BoolToText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool TextToBool(const QString& text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
           || text == QLatin1String("1");
}

QString ReplaceText(const QString& text, const QString& find, const QString& replacement)
{
    if (find.isEmpty())
        return text;
    QString out = text;
    // The search runs backwards from the last possible start, and the next start is pos -
    // find.size(), so each later match ends at or before pos. Replaced text is therefore never
    // searched again, and overlapping matches are resolved from the end; e.g. "aaa" with "aa" →
    // "b" gives "ab".
    qsizetype from = out.size() - find.size();
    while (from >= 0) {
        const qsizetype pos = out.lastIndexOf(find, from);
        if (pos < 0)
            break;
        out.replace(pos, find.size(), replacement);
        from = pos - find.size();
    }
    return out;
}

QString ExtractToken(const QString& text, const QString& delimiters, int n)
{
    if (n < 1)
        return QString();
    auto isDelimiter = [&](QChar c) { return delimiters.contains(c, Qt::CaseInsensitive); };
    int run = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    // Each pass skips a run of delimiters and then reads one token, so empty fields never count;
    // e.g. "a,,b;c" with delimiters ",;" and n 2 gives "b".
    while (i < size) {
        while (i < size && isDelimiter(text.at(i)))
            ++i;
        if (i >= size)
            break;
        const qsizetype start = i;
        while (i < size && !isDelimiter(text.at(i)))
            ++i;
        if (++run == n)
            return text.mid(start, i - start);
    }
    return QString();
}

// --- files and folders --------------------------------------------------------------------------

namespace {

QString fileNamePart(const QString& path)
{
    // Taking the later of "/" and "\" handles mixed separators; with neither present, cut is -1
    // and the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString folderPart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return QString();
    return path.left(cut);
}

QString extensionPart(const QString& path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot, as in ".csv"; unlike FileNameWithoutExt, a name such as
    // ".profile" counts here as all extension.
    return dot < 0 ? QString() : name.mid(dot);
}

QString commonFolderSetting;

} // namespace

QString FileNameWithoutExt(const QString& path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool ForceDirs(const QString& path)
{
    QString native = path;
    // Backslashes become "/" before mkpath, so "a\b\c" creates three nested folders; mkpath also
    // reports success when the folders already exist.
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (native.isEmpty())
        return false;
    return QDir().mkpath(native);
}

void SetCommonAppDataFolder(const QString& folder)
{
    commonFolderSetting = folder;
}

QString GetSpecialFolder(SpecialFolder folder, bool create)
{
    QString path;
    switch (folder) {
    case SpecialFolder::LocalAppData:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case SpecialFolder::CommonAppData:
        path = qEnvironmentVariable("BEACON_COMMON_DATA_DIR");
        if (path.isEmpty())
            path = commonFolderSetting;
        if (path.isEmpty())
            path = QStringLiteral("/var/lib");
        break;
    }
    // Trailing separators are stripped, so "/var/lib/" becomes "/var/lib", while the size check
    // keeps a bare root "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // An empty path, which happens when Qt cannot determine a writable data location, skips
    // creation and is returned as it is.
    if (create && !path.isEmpty() && !QDir().mkpath(path))
        return QString();
    return path;
}

int GetFileBuild(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    static const QByteArray marker = QByteArrayLiteral("BEACON-BUILD:");
    const QByteArrayMatcher matcher(marker);
    // Reads are 1 MiB each; only the last 13 + 10 + 1 = 24 bytes (marker, digits, closing zero)
    // are carried into the next window.
    constexpr qint64 chunkSize = 1 << 20;
    constexpr qsizetype maxDigits = 10;
    // Chunks overlap by the marker, its digits and the closing zero so nothing is missed.
    const qsizetype overlap = marker.size() + maxDigits + 1;
    QByteArray window;
    while (true) {
        const QByteArray chunk = file.read(chunkSize);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return 0;
        window += chunk;
        const bool last = chunk.isEmpty() || file.atEnd();
        qsizetype from = 0;
        while (true) {
            const qsizetype at = matcher.indexIn(window, from);
            if (at < 0)
                break;
            qsizetype i = at + marker.size();
            quint64 number = 0;
            qsizetype digits = 0;
            // At most ten digits are read, so the quint64 cannot overflow; only the low 16 bits
            // are returned, so 70000 gives 4464.
            while (i < window.size() && digits < maxDigits && window.at(i) >= '0' && window.at(i) <= '9') {
                number = number * 10 + static_cast<quint64>(window.at(i) - '0');
                ++i;
                ++digits;
            }
            // A match counts only when its digits end in a zero byte; "BEACON-BUILD:12x" is
            // skipped and the search resumes one byte after that marker.
            if (digits > 0 && i < window.size() && window.at(i) == '\0')
                return static_cast<int>(number & 0xFFFF);
            // Digits that run into the window's end are at most 23 bytes from the marker, so the
            // 24-byte tail keeps them for the next read.
            if (!last && i >= window.size())
                break; // the marker may continue in the next chunk
            from = at + 1;
        }
        if (last)
            return 0;
        if (window.size() > overlap)
            window.remove(0, window.size() - overlap);
    }
}

// --- file dialogs -------------------------------------------------------------------------------

FileDialogRequest OpenFileRequest(const QString& templateFileName)
{
    // E.g. "C:\data\report.csv" gives folder "C:/data", filter "*.csv" and suffix "csv"; without
    // an extension the filter is "*" and the suffix is empty.
    const QString ext = extensionPart(templateFileName);
    FileDialogRequest request;
    request.folder = folderPart(templateFileName);
    request.folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    request.filterCaption = QLatin1Char('*') + ext;
    request.filterMask = QLatin1Char('*') + ext;
    request.defaultSuffix = ext.mid(1);
    return request;
}

FileDialogRequest SaveFileRequest(const QString& templateFileName)
{
    FileDialogRequest request = OpenFileRequest(templateFileName);
    // The save request adds the proposed name to the open request, giving "report.csv" in the
    // example above.
    request.fileName = fileNamePart(templateFileName);
    request.confirmOverwrite = true;
    return request;
}

QString SelectOpenFile(const QString& templateFileName)
{
    return Ui().SelectOpenFile(OpenFileRequest(templateFileName));
}

QString SelectSaveFile(const QString& templateFileName)
{
    return Ui().SelectSaveFile(SaveFileRequest(templateFileName));
}

} // namespace beacon
