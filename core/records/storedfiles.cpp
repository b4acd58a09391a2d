#include "records/storedfiles.h"

#include "base/formatsettings.h"
#include "db/dbmodel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <openssl/evp.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace beacon {

namespace {

const QString kStream = QStringLiteral("fidata");

// The file's time of last change as stored: local wall-clock time to the second.
QDateTime DiskTime(const QFileInfo& info)
{
    const QDateTime modified = info.lastModified();
    return QDateTime(modified.date(), QTime(modified.time().hour(), modified.time().minute(), modified.time().second()));
}

// A file read for a blob as the row is written, in pieces, checked against the checksum it had when
// it was attached: a file changed meanwhile fails the read (and so the save) instead of storing
// bytes that do not match their checksum. After each whole pass it starts again, so a save that is
// run again reads the file again.
class TChecksummedFile : public QIODevice
{
public:
    TChecksummedFile(QString path, QString checksum)
        : m_file(std::move(path))
        , m_checksum(std::move(checksum))
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_file.isOpen()) {
            if (!m_file.open(QIODevice::ReadOnly))
                return Fail(m_file.errorString());
            m_hash.reset();
        }
        const qint64 got = m_file.read(data, maxSize);
        if (got < 0)
            return Fail(m_file.errorString());
        if (got > 0) {
            m_hash.addData(QByteArrayView(data, got));
            return got;
        }
        m_file.close();
        if (QString::fromLatin1(m_hash.result().toHex()) != m_checksum)
            return Fail(QStringLiteral("soubor %1 se od přiložení změnil").arg(m_file.fileName()));
        return 0;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Fail(const QString& why)
    {
        m_file.close();
        setErrorString(why);
        return -1;
    }

    QFile m_file;
    QString m_checksum;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

QDateTime ToSecond(double value)
{
    const QDateTime t = FormatSettings::ToQDateTime(value);
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// The contents row already stored with that checksum, if one is.
std::optional<int> StoredContents(TZelDBModel* connection, const QString& checksum)
{
    TZelSelector s(connection);
    s.SQL << QStringLiteral("SELECT ident FROM stodat WHERE chksum=:achksum");
    TZelField* param = s.GetParams().AddField(QStringLiteral("achksum"), zft_string);
    param->SetAsString(checksum);
    param->SetModified(true);
    s.Execute();
    if (s.Rows.IsEmpty())
        return std::nullopt;
    return s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

} // namespace

QString FileNameOfText(const QString& text)
{
    QString name = text;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return SafeBaseName(name);
}

QString SafeBaseName(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    text = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    clean.reserve(text.size());
    // The name column is in the connection's character set (WIN1250): a character it cannot hold
    // (a Chinese letter, an emoji, which is two UTF-16 units) becomes "_" instead of failing the
    // save; the file's bytes are kept as they are.
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        if (c < 0x20 || c == 0x7f || QChar::category(c) == QChar::Other_Format)
            continue;
        // The character set holds every ASCII character: only those no file name may hold change.
        if (c < 0x80) {
            clean += QLatin1String("<>:\"|?*").contains(QLatin1Char(char(c))) ? QLatin1Char('_') : QLatin1Char(char(c));
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        // A converter of its own per character: an error, once reported, stays with a converter.
        QStringEncoder win1250("windows-1250");
        const QByteArray encoded = win1250.encode(one); // converts now: the result is lazy
        if (encoded.isEmpty() || QStringLiteral("<>:\"|?*").contains(one) || win1250.hasError())
            clean += QLatin1Char('_');
        else
            clean += one;
    }
    clean = clean.trimmed();
    // Leading dots would hide the file or, alone, name a folder; trailing dots and blanks are
    // dropped by other systems.
    while (!clean.isEmpty() && (clean.front() == u'.' || clean.front().isSpace()))
        clean.remove(0, 1);
    while (!clean.isEmpty() && (clean.back() == u'.' || clean.back().isSpace()))
        clean.chop(1);
    if (clean.isEmpty())
        return QStringLiteral("soubor");
    constexpr int kMax = 120;
    if (clean.size() > kMax) {
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        clean = clean.left(kMax - extension.size()).trimmed() + extension;
    }
    return clean;
}

QString Sha256Hex(const QByteArray& bytes)
{
    // The crypto library's digest uses the processor's SHA instructions where it has them: every
    // message of a mail import hashes its attachments, several times faster than Qt's own code.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 could not be computed");
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

int SizeInKilobytes(qint64 bytes)
{
    // nearbyint rounds in the default mode: to nearest, halves to the even neighbour.
    return static_cast<int>(std::nearbyint(static_cast<double>(bytes) / 1000.0));
}

QString OwnFilesCondition(int objectType)
{
    return QStringLiteral("(reftyp IS NULL OR reftyp=%1)").arg(objectType);
}

QString LocalCopyFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/beacon-") + QString::number(getuid());
    const QString folder = base + QStringLiteral("/files");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// ------------------------------------------------------------------------------------------------

QByteArray TQDMstodatItem::Bytes() const
{
    const auto* stream = dynamic_cast<const TZelStreamField*>(FieldByName(kStream));
    return stream ? stream->GetStream() : QByteArray();
}

TZelStreamField& TQDMstodatItem::Stream()
{
    auto* stream = dynamic_cast<TZelStreamField*>(FieldByName(kStream));
    if (!stream)
        throw AbortError(QStringLiteral("Table stodat has no column fidata"));
    return *stream;
}

void TQDMstodatItem::SetBytes(const QByteArray& bytes)
{
    TZelStreamField& stream = Stream();
    stream.SetSource(nullptr);
    stream.Stream() = bytes;
    stream.Changed();
    m_sourceFile.clear();
}

void TQDMstodatItem::SetSourceFile(const QString& path, const QString& checksum)
{
    Stream().SetSource(std::make_shared<TChecksummedFile>(path, checksum));
    m_sourceFile = path;
}

void TQDMstodatItem::WriteTo(QIODevice& out) const
{
    if (m_sourceFile.isEmpty()) {
        WriteAll(out, Bytes());
        return;
    }
    QFile source(m_sourceFile);
    if (!source.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("File %1 no found. %2").arg(m_sourceFile, source.errorString()));
    char chunk[65536];
    for (;;) {
        const qint64 got = source.read(chunk, sizeof chunk);
        if (got < 0)
            throw AbortError(QStringLiteral("File %1 no found. %2").arg(m_sourceFile, source.errorString()));
        if (got == 0)
            break;
        WriteAll(out, QByteArrayView(chunk, got));
    }
}

void TQDMstodatItem::WriteStoredTo(TZelDBModel& connection, int ident, QIODevice& out)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT fidata FROM stodat WHERE ident=:aident");
    BindInteger(s.GetParams(), QStringLiteral("aident"), ident);
    connection.WriteColumnTo(s, kStream, out);
}

// ------------------------------------------------------------------------------------------------

TQDMstoragItem::TQDMstoragItem() = default;
TQDMstoragItem::~TQDMstoragItem() = default;

TQDMstoragList* TQDMstoragItem::FilesList() const
{
    return dynamic_cast<TQDMstoragList*>(OwnerList());
}

TQDMstodatItem& TQDMstoragItem::GetData()
{
    if (!m_data) {
        auto data = NewSQLObject<TQDMstodatItem>();
        data->SetModel(Connection());
        const TZelField* stodat = FieldByName(QStringLiteral("stodat"));
        if (IsNew() && (!stodat || stodat->IsEmpty())) {
            data->InitNew();
            data->SetNew(true);
        } else {
            data->LoadById(stodat ? stodat->GetAsInteger() : 0);
        }
        m_data = std::move(data);
    }
    return *m_data;
}

void TQDMstoragItem::LoadFromFile(const QString& path)
{
    const QFileInfo info(path);
    // The date first: a file changed while it is read then counts as changed again later,
    // never as unchanged.
    const QDateTime when = DiskTime(info);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("File %1 no found. %2").arg(path, file.errorString()));
    // A connection that streams blobs takes the file in pieces when the row is written (checked
    // against this checksum then); any other gets the bytes read here, whose checksum is taken.
    const bool streamed = Connection() && Connection()->StreamsBlobs();
    QByteArray bytes;
    qint64 size = 0;
    QString checksum;
    if (streamed) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
            throw AbortError(QStringLiteral("File %1 no found. %2").arg(path, file.errorString()));
        size = file.pos();
        checksum = QString::fromLatin1(hash.result().toHex());
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw AbortError(QStringLiteral("File %1 no found. %2").arg(path, file.errorString()));
        size = bytes.size();
        checksum = Sha256Hex(bytes);
    }
    file.close();
    LoadContents(info.fileName(), when, size, checksum, [&](TQDMstodatItem& data) {
        if (streamed)
            data.SetSourceFile(path, checksum);
        else
            data.SetBytes(bytes);
    });
}

void TQDMstoragItem::LoadFromBytes(const QString& name, const QByteArray& bytes, const QDateTime& when)
{
    // The bytes are held anyway: the save's look-up of the checksum is the only one needed.
    LoadContents(name, when, bytes.size(), Sha256Hex(bytes), [&](TQDMstodatItem& data) { data.SetBytes(bytes); }, false);
}

void TQDMstoragItem::LoadContents(const QString& name, const QDateTime& when, qint64 size, const QString& checksum,
                                  const std::function<void(TQDMstodatItem&)>& fill, bool lookUpNow)
{

    FieldByName(QStringLiteral("filena"))->SetText(SafeBaseName(name));
    TZelField* fileda = FieldByName(QStringLiteral("fileda"));
    fileda->SetAsDateTime(FormatSettings::FromQDateTime(when));
    FieldByName(QStringLiteral("fileve"))->SetAsInteger(SizeInKilobytes(size));

    const std::optional<int> known = lookUpNow ? StoredContents(Connection(), checksum) : std::nullopt;
    if (!known) {
        auto data = NewSQLObject<TQDMstodatItem>();
        data->SetModel(Connection());
        data->InitNew();
        data->SetNew(true);
        data->FieldByName(QStringLiteral("chksum"))->SetAsString(checksum);
        fill(*data);
        m_data = std::move(data);
        fileda->SetModified(true);
        SetModified(true);
    } else {
        // Known contents: the file refers to the stored row; bytes held from before are let go.
        m_data.reset();
        FieldByName(QStringLiteral("stodat"))->SetAsInteger(*known);
    }
}

void TQDMstoragItem::Save()
{
    if (m_data && m_data->IsNew()) {
        // The same contents may have been stored meanwhile (by another record of this save, or
        // by someone else): they are still kept once.
        const std::optional<int> known =
            StoredContents(Connection(), m_data->FieldByName(QStringLiteral("chksum"))->GetText());
        if (!known) {
            m_data->Save();
            FieldByName(QStringLiteral("stodat"))->SetAsInteger(m_data->Ident());
            // The stored row is the contents now (its file may change later): a copy written
            // out comes from the database.
            m_data.reset();
        } else {
            FieldByName(QStringLiteral("stodat"))->SetAsInteger(*known);
            m_data.reset();
        }
    }
    // A name typed in the file's dialog is text, not a path: the row keeps the safe form that
    // every copy written to disk takes (a separator becomes "_", control characters go).
    if (TZelField* name = FieldByName(QStringLiteral("filena"))) {
        // Quietly: a window that showed the name may be gone, and the row is being written.
        if (name->StoreTextQuietly(FileNameOfText(name->GetText())))
            name->SetModified(true);
    }
    if (const TQDMstoragList* list = FilesList()) {
        FieldByName(QStringLiteral("reftbl"))->SetAsInteger(list->TableCode());
        FieldByName(QStringLiteral("refeid"))->SetAsInteger(list->RecordIdent());
        if (list->ObjectType() > 0)
            FieldByName(QStringLiteral("reftyp"))->SetAsInteger(list->ObjectType());
    }
    TSQLItemObject::Save();
}

void TQDMstoragItem::WriteContentsTo(QIODevice& out)
{
    const int stored = IntegerOrZero(*this, QStringLiteral("stodat"));
    if (m_data || stored <= 0 || !Connection())
        GetData().WriteTo(out);
    else
        TQDMstodatItem::WriteStoredTo(*Connection(), stored, out);
}

QString TQDMstoragItem::SaveToFile(const QString& path)
{
    const QFileInfo requested(path);
    QDir folder = requested.absoluteDir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        throw AbortError(QStringLiteral("Nelze vytvořit složku %1").arg(folder.absolutePath()));
    const QString name = SafeBaseName(requested.fileName());
    QString target = folder.filePath(name);
    // Another file of that name stays as it is: the copy gets a name of its own.
    if (QFileInfo::exists(target) && target != m_localCopy) {
        const QFileInfo parts(name);
        const QString stem = parts.completeBaseName().isEmpty() ? name : parts.completeBaseName();
        const QString suffix = parts.suffix().isEmpty() ? QString() : QLatin1Char('.') + parts.suffix();
        for (int n = 2;; ++n) {
            target = folder.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
            if (!QFileInfo::exists(target) || target == m_localCopy)
                break;
        }
    }
    // The contents go out in pieces (a stored blob straight from the database): a large file is
    // never held whole.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(target, out.errorString()));
    try {
        WriteContentsTo(out);
    } catch (const AbortError& e) {
        out.cancelWriting();
        throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(target, e.message()));
    }
    if (!out.commit())
        throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(target, out.errorString()));
    const TZelField* fileda = FieldByName(QStringLiteral("fileda"));
    if (fileda && !fileda->IsEmpty()) {
        QFile written(target);
        if (written.open(QIODevice::ReadWrite))
            written.setFileTime(ToSecond(fileda->GetAsDateTime()), QFileDevice::FileModificationTime);
    }
    m_localCopy = target;
    return target;
}

QString TQDMstoragItem::SaveToFolder(const QString& folder)
{
    const TZelField* filena = FieldByName(QStringLiteral("filena"));
    return SaveToFile(QDir(folder).filePath(SafeBaseName(filena ? filena->GetText() : QString())));
}

QString TQDMstoragItem::SaveToLocalCopy()
{
    return SaveToFolder(LocalCopyFolder());
}

bool TQDMstoragItem::LocalCopyChanged() const
{
    if (m_localCopy.isEmpty())
        return false;
    const QFileInfo info(m_localCopy);
    if (!info.exists())
        return false;
    const TZelField* fileda = FieldByName(QStringLiteral("fileda"));
    const double stored = fileda ? fileda->GetAsDateTime() : 0;
    return stored == 0 || DiskTime(info) != ToSecond(stored);
}

int TQDMstoragItem::GetDataRefCount()
{
    TZelSelector s(Connection());
    s.SQL << QStringLiteral("SELECT count(*) AS pocet FROM storag WHERE stodat=:astodat");
    TZelField* param = s.GetParams().AddField(QStringLiteral("astodat"), zft_integer);
    param->SetRawText(FieldByName(QStringLiteral("stodat"))->GetText());
    param->SetModified(true);
    s.Execute();
    return s.Rows.IsEmpty() ? 0 : s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

// ------------------------------------------------------------------------------------------------

TQDMstoragList::TQDMstoragList()
{
    SetTableName(QStringLiteral("storag"));
    SetItemClass<TQDMstoragItem>();
}

TQDMstoragItem* TQDMstoragList::FindByType(int typfil) const
{
    for (int i = 0; i < Count(); ++i) {
        const TZelField* kind = GetItem(i)->FieldByName(QStringLiteral("typfil"));
        if (kind && !kind->IsEmpty() && kind->GetAsInteger() == typfil)
            return GetFile(i);
    }
    return nullptr;
}

void TQDMstoragList::SetFile(int typfil, const QString& path)
{
    if (path.isEmpty())
        return;
    if (TQDMstoragItem* file = FindByType(typfil)) {
        file->BeginEdit();
        file->LoadFromFile(path);
        file->EndEdit();
        return;
    }
    AddNew(typfil, [&](TQDMstoragItem& file) { file.LoadFromFile(path); });
}

TQDMstoragItem& TQDMstoragList::AddFromBytes(int typfil, const QString& name, const QByteArray& bytes, const QDateTime& when)
{
    return AddNew(typfil, [&](TQDMstoragItem& file) { file.LoadFromBytes(name, bytes, when); });
}

TQDMstoragItem& TQDMstoragList::AddNew(int typfil, const std::function<void(TQDMstoragItem&)>& load)
{
    auto* file = static_cast<TQDMstoragItem*>(NewItem());
    try {
        file->SetModel(Connection());
        file->InitNew();
        file->SetNew(true);
        file->BeginEdit();
        file->FieldByName(QStringLiteral("typfil"))->SetAsInteger(typfil);
        load(*file);
        file->EndEdit();
    } catch (...) {
        FreeItem(file);
        throw;
    }
    return *file;
}

void TQDMstoragList::RefreshLocalCopies()
{
    for (int i = 0; i < Count(); ++i) {
        TQDMstoragItem* file = GetFile(i);
        if (!file->LocalCopyChanged())
            continue;
        const QString copy = file->LocalCopy();
        file->BeginEdit();
        file->LoadFromFile(copy);
        file->EndEdit();
    }
}

} // namespace beacon
