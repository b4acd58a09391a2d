/*
 * Implements a database model over text tables kept in the database folder. Each table has a .def
 * INI file with its columns, indexes and BLOB_ID counter, a .txt row file of CR LF lines whose
 * values each end with "|", a .big memo file, and .fis files holding stream values. TTxtTableList
 * caches one TTxtTable per table name, and TZelTXTModel resolves every query and change to a
 * cached table. A table keeps changed rows, new memos and new stream bytes in memory until
 * SaveRows writes them: immediately outside a transaction, or at CommitWork inside one.
 * RollbackWork, and a failed save outside a transaction, bring back the rows as last read or
 * saved. TTxtDataSet gives the row readers the indexes of matching rows.
 */
#include "db/texttables/txtmodel.h"

#include "base/asciitext.h"
#include "base/formatsettings.h"
#include "base/utilities.h"
#include "db/busycursor.h"
#include "db/connectiontypes.h"
#include "db/tablefiles.h"
#include "db/texttables/txtformat.h"
#include "db/texttables/txtmemofile.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace beacon {

namespace {

const QString kSectionInfo = QStringLiteral("TABLE INFO");
const QString kSectionColumns = QStringLiteral("DEFINE TABLE");
const QString kSectionProperties = QStringLiteral("TABLE PROPERTIES");
const QString kSectionIndexes = QStringLiteral("DEFINE INDEX");
// This default is returned for a key that is absent, and ReadDefinition compares against it to
// tell that no PRIMARY entry exists.
const QString kNoValue = QStringLiteral("|||||||");
// The same separator ends each value of a row line and each part of a .def value.
const QChar kSeparator = u'|';

// The option words of index definitions, by bit.
constexpr std::pair<std::uint8_t, const char*> kIndexOptionWords[] = {
    {zio_primary, "primary"},   {zio_unique, "unique"},         {zio_descending, "descending"},
    {zio_caseinsensitive, "caseinsensitive"}, {zio_expression, "expression"}, {zio_nonmaintained, "nonmaintained"},
};

// Words come out in table order, so primary and unique bits give "primary, unique".
QString IndexOptionsText(std::uint8_t options)
{
    QStringList words;
    for (const auto& [bit, word] : kIndexOptionWords) {
        if (options & bit)
            words << QLatin1String(word);
    }
    return words.join(QStringLiteral(", "));
}

// Matching ignores case and blanks, and unknown words are ignored. For example " Unique
// ,DESCENDING" sets the unique and descending bits.
std::uint8_t IndexOptionsOf(const QString& text)
{
    std::uint8_t options = 0;
    for (const QString& word : text.split(u',')) {
        const QString wanted = AsciiLower(word.trimmed());
        for (const auto& [bit, name] : kIndexOptionWords) {
            if (wanted == QLatin1String(name))
                options |= bit;
        }
    }
    return options;
}

// Column names are lowercased and empty parts are dropped, so "A, ,B" gives "a" and "b".
QStringList IndexColumnsOf(const QString& text)
{
    QStringList columns;
    for (const QString& part : text.split(u',')) {
        const QString column = AsciiLower(part.trimmed());
        if (!column.isEmpty())
            columns << column;
    }
    return columns;
}

// Kinds whose values are escaped in the row file.
bool IsEscapedKind(int kind)
{
    // Date, date-time and float values are stored as plain display text, while memo and stream
    // columns hold the names of their side storage; none of these is escaped.
    return kind == zft_integer || kind == zft_string || kind == zft_autoinc || kind == zft_boolean
           || kind == zft_smallint;
}

// The text after the last ".", which must be a plain identifier.
QString TableNameOf(const QString& name)
{
    // "db.Customers" gives "Customers". A name without "." is taken whole, because lastIndexOf
    // returns -1 and adding 1 starts at 0.
    const QString table = name.mid(name.lastIndexOf(u'.') + 1);
    CheckTableFileName(table);
    return table;
}

// Turns an INI error into the AbortError that callers of the model report.
IniFile OpenIni(const QString& path)
{
    try {
        return IniFile(path);
    } catch (const IniError& e) {
        throw AbortError(e.message());
    }
}

// The row file's lines: CR LF, a lone LF or a lone CR ends a line.
QList<QByteArray> SplitLines(const QByteArray& bytes)
{
    // Trace "a\r\nb\rc\n\n": this gives "a", "b", "c" and "". CR LF counts as one line end, an
    // empty line is kept, and a trailing piece without a line end is kept as a last line.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << bytes.mid(start, i - start);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines << bytes.mid(start);
    return lines;
}

// The raw values of a line split at "|" (windows-1250 has "|" as its own byte), padded with empty
// values up to the column count.
QList<QByteArray> SplitValues(const QByteArray& line, int columns)
{
    // QByteArray::split leaves an empty piece after the final "|", which is dropped: "x|y|" gives
    // "x" and "y". The padding lets callers index values[i] for every column.
    QList<QByteArray> values = line.split('|');
    if (!values.isEmpty() && line.endsWith('|'))
        values.removeLast();
    while (values.size() < columns)
        values << QByteArray();
    return values;
}

bool IsAllDigits(QStringView text)
{
    // An empty text is not all digits, so "MEMO_ID-" alone is not a memo name.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsMemoName(const QString& value)
{
    static const QString prefix = QStringLiteral("MEMO_ID-");
    return value.startsWith(prefix) && IsAllDigits(QStringView(value).mid(prefix.size()));
}

// A dataset over rows of one table, for the model's row readers and the background fetch.
class TTxtDataSet : public TZelDataSet
{
public:
    // Holds a reference to the table, so the table must stay cached for as long as the dataset is
    // read, including during a background fetch.
    TTxtDataSet(TTxtTable& table, std::vector<int> rows)
        : m_table(table)
        , m_rows(std::move(rows))
    {
    }

    TTxtTable& Table() const { return m_table; }
    // Uses at(), so reading past Eof throws std::out_of_range instead of reading a wrong row.
    int Row() const { return m_rows.at(m_pos); }

    int ColumnCount() const override { return m_table.Columns.Count(); }
    QString ColumnName(int column) const override { return m_table.Columns.GetColumn(column)->Name(); }
    int ColumnKind(int column) const override
    {
        const int kind = m_table.Columns.GetColumn(column)->Kind();
        // Kinds numbered above zft_smallint are reported as zft_none.
        return kind <= zft_smallint ? kind : int(zft_none);
    }
    int RecordCount() const override { return int(m_rows.size()); }
    bool Eof() const override { return m_pos >= m_rows.size(); }
    void Next() override { ++m_pos; }

    // A stream field counts as null when its bytes are empty; any other field counts as null when
    // IsEmpty says so.
    bool IsNull(int column) const override
    {
        const auto field = Read(column);
        if (auto* stream = dynamic_cast<TZelStreamField*>(field.get()))
            return stream->GetStream().isEmpty();
        return field->IsEmpty();
    }
    qint64 AsInteger(int column) const override { return Read(column)->GetAsInteger(); }
    double AsFloat(int column) const override { return Read(column)->GetAsFloat(); }
    double AsDateTime(int column) const override { return Read(column)->GetAsDateTime(); }
    QString AsText(int column) const override { return Read(column)->GetText(); }
    QByteArray AsBytes(int column) const override
    {
        const auto field = Read(column);
        if (auto* stream = dynamic_cast<TZelStreamField*>(field.get()))
            return stream->GetStream();
        return field->GetText().toUtf8();
    }
    // ReadRow trims the stored value and EncodeValue stores "1" or "0", so only "1" is true.
    bool AsBoolean(int column) const override { return Read(column)->GetText() == u"1"; }

private:
    // The column read into a field of its own kind.
    std::unique_ptr<TZelField> Read(int column) const
    {
        const TZelTableField& definition = *m_table.Columns.GetColumn(column);
        // A one-field set is built on each call, so each column access decodes and splits the
        // whole row line again.
        TZelFields fields;
        // Kinds above zft_smallint are read into a string field, matching ColumnKind's report.
        fields.AddField(definition.Name(), definition.Kind() <= zft_smallint ? definition.Kind() : int(zft_string));
        m_table.ReadRow(Row(), fields);
        // The field is moved out of the temporary set, which is then destroyed.
        return fields.TakeField(fields.GetField(0));
    }

    TTxtTable& m_table;
    std::vector<int> m_rows;
    std::size_t m_pos = 0;
};

} // namespace

// ------------------------------------------------------------------------------------------------
// One table

TTxtTable::TTxtTable(TTxtTableList* owner)
    : Owner(owner)
    , m_owner(owner)
{
}

TTxtTable::~TTxtTable() = default;

// Obsolete stream names are not checked; they are only queued together with a row change, which
// already makes the table unclean.
bool TTxtTable::Clean() const
{
    return !m_rowsChanged && m_pendingMemos.empty() && m_pendingStreams.empty();
}

// Resolved again from the model on every call, so paths follow the model's current database.
QString TTxtTable::Folder() const
{
    return DatabaseFolder(m_owner->Model->Database);
}

void TTxtTable::SetTableName(const QString& name)
{
    TableName = TableNameOf(name);
    // The memo file object is replaced together with the name, so memo reads always use the .big
    // file of the current name.
    m_memoFile = std::make_unique<TTxtMemoFile>(FilePath(QStringLiteral(".big")));
}

QString TTxtTable::FilePath(const QString& extension) const
{
    return FolderFilePath(Folder(), TableName + extension);
}

QString TTxtTable::RowFileName() const
{
    return FilePath(QStringLiteral(".txt"));
}

// Only the .def file decides whether the table exists; a missing .txt just means there are no
// rows.
bool TTxtTable::Exists() const
{
    return QFileInfo::exists(FilePath(QStringLiteral(".def")));
}

void TTxtTable::RequireExisting() const
{
    if (!Exists())
        throw AbortError(QStringLiteral("Tabulka %1 neexistuje (chybí soubor %2).").arg(TableName, FilePath(QStringLiteral(".def"))));
    // DefinitionError always throws, so a table without columns is refused as a damaged
    // definition.
    if (Columns.IsEmpty())
        DefinitionError(QStringLiteral("tabulka nemá žádný sloupec"));
}

void TTxtTable::DefinitionError(const QString& what) const
{
    throw AbortError(QStringLiteral("Definice tabulky %1 v souboru %2 je poškozená: %3.")
                         .arg(TableName, FilePath(QStringLiteral(".def")), what));
}

// Used only for messages: returns the 1-based line of "key=" in the .def file, compared without
// case after trimming, or 0 when the file cannot be opened or the key is not found.
int TTxtTable::DefinitionLine(const QString& key) const
{
    QFile file(FilePath(QStringLiteral(".def")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = SplitLines(file.readAll());
    const QByteArray wanted = AsciiLower(key).toLatin1() + '=';
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().toLower().startsWith(wanted))
            return i + 1;
    }
    return 0;
}

void TTxtTable::RowError(int row, const QString& what) const
{
    // Rows are 0-based internally, so the message shows row + 1. This function always throws.
    throw AbortError(QStringLiteral("Soubor %1, řádek %2: %3.").arg(RowFileName()).arg(row + 1).arg(what));
}

int TTxtTable::ColumnIndex(const QString& name) const
{
    // A qualified name such as "t.Name" is reduced to "name" and compared without ASCII case; -1
    // means no such column.
    const QString wanted = AsciiLower(name.mid(name.lastIndexOf(u'.') + 1));
    for (int i = 0; i < Columns.Count(); ++i) {
        if (AsciiLower(Columns.GetColumn(i)->Name()) == wanted)
            return i;
    }
    return -1;
}

void TTxtTable::ReadDefinition()
{
    // Clears first, so a missing .def leaves a table with no columns. That is not an error here;
    // RequireExisting refuses it later.
    Columns.Clear();
    m_indexRows.Clear();
    if (!Exists())
        return;
    const IniFile ini = OpenIni(FilePath(QStringLiteral(".def")));

    for (const QString& key : ini.keys(kSectionColumns)) {
        // The expected value is "name|kind|length|scale|notnull|", with positions counted from 1
        // by GetValue.
        const QString value = ini.readString(kSectionColumns, key, kNoValue);
        const QString name = GetValue(value, 1, kSeparator).trimmed();
        const QString word = GetValue(value, 2, kSeparator).trimmed();
        int length = 0;
        int scale = 0;
        if (name.isEmpty())
            DefinitionError(QStringLiteral("klíč %1 nemá jméno sloupce").arg(key));
        // A value cut short fails here. For "a|string|", GetValue(3) returns the empty tail, which
        // does not parse as a length.
        if (!Fmt().TryStrToInt(GetValue(value, 3, kSeparator), length))
            DefinitionError(QStringLiteral("klíč %1 nemá platnou délku").arg(key));
        if (!Fmt().TryStrToInt(GetValue(value, 4, kSeparator), scale))
            DefinitionError(QStringLiteral("klíč %1 nemá platný počet desetinných míst").arg(key));
        // ColumnIndex ignores case, so "Name" and "NAME" count as the same column.
        if (ColumnIndex(name) >= 0)
            DefinitionError(QStringLiteral("sloupec %1 je uveden dvakrát").arg(name));
        // A word that names no kind would leave the column's values unread (still escaped): the
        // definition is refused with the line that holds it.
        const int kind = ZelFieldKindFromWord(word);
        // Kinds outside 0..zft_table are refused, and the message includes the .def line from
        // DefinitionLine.
        if (kind < 0 || kind > zft_table)
            DefinitionError(QStringLiteral("řádek %1: sloupec %2 má neznámý typ „%3“").arg(DefinitionLine(key)).arg(name, word));
        TZelTableField* column = Columns.AddTableField(name, kind, scale, length);
        column->SetNotNull(TextToBool(GetValue(value, 5, kSeparator).trimmed()));
    }

    // The stored counter only raises the in-memory one, so ids already handed out are never reused
    // after the definition is read again.
    m_storedBlobId = ini.readInteger(kSectionProperties, QStringLiteral("BLOB_ID"), 0);
    m_blobId = std::max(m_blobId, m_storedBlobId);

    const auto addIndex = [&](const QString& name, const QString& options, const QString& columns) {
        auto index = std::make_unique<TZelIndexFields>();
        index->IndexName = name;
        index->Options = IndexOptionsOf(options);
        index->TableName = TableName;
        for (const QString& column : IndexColumnsOf(columns))
            index->AddIndexField(column);
        m_indexRows.AddIndex(std::move(index));
    };
    // PRIMARY is stored as "columns|options|" with no name and is always named "primary". Every
    // other index is stored as "name|options|columns|".
    const QString primary = ini.readString(kSectionIndexes, QStringLiteral("PRIMARY"), kNoValue);
    if (primary != kNoValue)
        addIndex(QStringLiteral("primary"), GetValue(primary, 2, kSeparator), GetValue(primary, 1, kSeparator));
    // The PRIMARY key is matched without case and skipped, so the primary index is added exactly
    // once.
    for (const QString& key : ini.keys(kSectionIndexes)) {
        if (AsciiLower(key) == u"primary")
            continue;
        const QString value = ini.readString(kSectionIndexes, key, kNoValue);
        addIndex(GetValue(value, 1, kSeparator).trimmed(), GetValue(value, 2, kSeparator), GetValue(value, 3, kSeparator));
    }
}

// Writes the whole definition: today's date, COLUMN1... in column order, BLOB_ID, then PRIMARY and
// INDEX1... for the remaining indexes in order. ReadDefinition parses values by position, not by
// key number.
void TTxtTable::WriteDefinition()
{
    try {
        IniFile ini(FilePath(QStringLiteral(".def")));
        ini.setWindowsCodePage(true);
        ini.writeValues(kSectionInfo, {{QStringLiteral("CREATE"), Fmt().DateToStr(FormatSettings::Today())}});
        std::vector<std::pair<QString, QString>> columns;
        for (int i = 0; i < Columns.Count(); ++i) {
            const TZelTableField& column = *Columns.GetColumn(i);
            columns.emplace_back(QStringLiteral("COLUMN%1").arg(i + 1),
                                 QStringLiteral("%1|%2|%3|%4|%5|")
                                     .arg(column.Name(), ZelFieldKindWord(column.Kind()))
                                     .arg(column.Length)
                                     .arg(column.Scale)
                                     .arg(BoolToText(column.NotNull())));
        }
        ini.writeValues(kSectionColumns, columns);
        ini.writeValues(kSectionProperties, {{QStringLiteral("BLOB_ID"), QString::number(m_blobId)}});
        // Marking the counter as stored keeps SaveRows from writing BLOB_ID again.
        m_storedBlobId = m_blobId;
        std::vector<std::pair<QString, QString>> indexes;
        if (const TZelIndexFields* primary = m_indexRows.FindPrimaryIndex()) {
            indexes.emplace_back(QStringLiteral("PRIMARY"),
                                 QStringLiteral("%1|%2|").arg(primary->ColumnsText(), IndexOptionsText(primary->Options)));
        }
        int number = 0;
        for (int i = 0; i < m_indexRows.Count(); ++i) {
            const TZelIndexFields* index = m_indexRows.GetIndex(i);
            if (!index || index->IsPrimary())
                continue;
            indexes.emplace_back(QStringLiteral("INDEX%1").arg(++number),
                                 QStringLiteral("%1|%2|%3|").arg(index->IndexName, IndexOptionsText(index->Options),
                                                                 index->ColumnsText()));
        }
        // A table without indexes gets no DEFINE INDEX section.
        if (!indexes.empty())
            ini.writeValues(kSectionIndexes, indexes);
    } catch (const IniError& e) {
        throw AbortError(e.message());
    }
}

void TTxtTable::LoadRows()
{
    // Pending memos and streams are not cleared here; callers reach LoadRows when the table is
    // clean or newly made.
    m_rows.clear();
    m_savedRows.clear();
    m_rowsChanged = false;
    // nullopt means there is no row file, which gives zero rows. Keeping the bytes lets
    // RowFileChanged see any later change, including the file appearing.
    m_fileBytes = ReadRowFile();
    if (m_fileBytes)
        m_rows = SplitLines(*m_fileBytes);
    // The first damaged row throws, so a table with any bad row is never loaded half-way.
    for (int row = 0; row < m_rows.size(); ++row)
        CheckLine(row);
    // Every row is written with its line break: a file that ends without one was cut inside its
    // last row, even right after a "|".
    if (m_fileBytes && !m_fileBytes->isEmpty() && !m_fileBytes->endsWith('\n') && !m_fileBytes->endsWith('\r'))
        RowError(int(m_rows.size()) - 1, QStringLiteral("řádek je neúplný (soubor končí uprostřed řádku)"));
    // Kept as the state ResetRows returns to.
    m_savedRows = m_rows;
}

// nullopt only when the file does not exist; an unreadable file throws.
std::optional<QByteArray> TTxtTable::ReadRowFile() const
{
    QFile file(RowFileName());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(file.fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AbortError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(file.fileName(), file.errorString()));
    return bytes;
}

bool TTxtTable::RowFileChanged() const
{
    // The whole contents are compared, so a missing file and an empty file count as different.
    return ReadRowFile() != m_fileBytes;
}

void TTxtTable::CheckLine(int row) const
{
    const QByteArray& line = m_rows[row];
    // Every value ends with "|": a line without it was cut off.
    if (!line.endsWith('|'))
        RowError(row, QStringLiteral("řádek je neúplný (nekončí znakem |)"));
    // A row holds a value for every column of the definition, as it was written.
    const int values = int(line.count('|'));
    // Value texts escape "|" as "\/", so counting "|" counts values. For 3 columns, "1|x||" has 3
    // and passes.
    if (values != Columns.Count())
        RowError(row, QStringLiteral("řádek má %1 hodnot, tabulka %2 sloupců").arg(values).arg(Columns.Count()));
}

void TTxtTable::ReadRow(int row, TZelFields& fields)
{
    // Records the last row read in CurrentRow.
    CurrentRow = row;
    // The whole line is decoded for each call, even when fields holds a single column.
    const QString line = DecodeCp1250(m_rows.at(row));
    for (const auto& fieldPtr : fields) {
        TZelField& field = *fieldPtr;
        const int column = ColumnIndex(field.Name());
        if (column < 0)
            continue;
        const TZelTableField& definition = *Columns.GetColumn(column);
        // GetValue counts from 1, so column + 1 is used.
        const QString raw = GetValue(line, column + 1, kSeparator);
        const int kind = definition.Kind();
        // A stream column fills only a TZelStreamField; any other field with that name is left as
        // it was.
        if (kind == zft_stream) {
            // An empty value means no stream; any other value must name a .fis file of this table.
            if (auto* stream = dynamic_cast<TZelStreamField*>(&field))
                stream->Stream() = raw.isEmpty() ? QByteArray() : StreamBytes(raw, row);
            continue;
        }
        QString text;
        // Only escaped kinds are unescaped. A memo value is a section name resolved through
        // MemoText, and date, date-time and float text is used as stored.
        if (IsEscapedKind(kind))
            text = UnescapeText(raw);
        else if (kind == zft_memo)
            text = raw.isEmpty() ? QString() : MemoText(raw, row);
        else
            text = raw;
        try {
            // An escaped value ends with CR LF, which a boolean's text check would refuse; a memo
            // ends where its text ends and keeps its trailing blanks.
            if (kind == zft_memo)
                field.SetAsString(text);
            else
                field.SetText(TrimBlanks(text));
        } catch (const AbortError& e) {
            RowError(row, QStringLiteral("sloupec %1: %2").arg(definition.Name(), e.message()));
        }
        // A value the setter accepted but the field finds invalid is also reported with its row
        // and column.
        if (!field.IsValid())
            RowError(row, QStringLiteral("sloupec %1: hodnota „%2“ není typu %3")
                              .arg(definition.Name(), field.GetText(), ZelFieldKindWord(field.Kind())));
    }
}

// Resolves a "MEMO_ID-n" value to its text. Row is used only in messages.
QString TTxtTable::MemoText(const QString& value, int row)
{
    if (!IsMemoName(value))
        RowError(row, QStringLiteral("hodnota %1 neoznačuje poznámku").arg(value));
    // A memo from a row that is not yet saved is in memory only, because sections reach the .big
    // file in SaveRows.
    if (const auto it = m_pendingMemoTexts.constFind(value); it != m_pendingMemoTexts.constEnd())
        return it.value();
    // The section is looked up by its exact name.
    const std::optional<TTxtMemoFile::Section> section = m_memoFile->ReadSection(value);
    if (!section)
        RowError(row, QStringLiteral("poznámka [%1] v souboru %2 chybí").arg(value, m_memoFile->Path()));
    // Always throws. The message names both the memo file line from section->line and the row line
    // that refers to it.
    const auto broken = [&](const QString& what) {
        throw AbortError(QStringLiteral("Soubor %1, řádek %2: poznámka [%3] %4 (čte ji řádek %5 souboru %6).")
                             .arg(m_memoFile->Path())
                             .arg(section->line)
                             .arg(value, what)
                             .arg(row + 1)
                             .arg(RowFileName()));
    };
    // Keys must be LINE0, LINE1... in order, compared without case. A section that goes from LINE0
    // straight to LINE2 is reported as broken at LINE1.
    for (int i = 0; i < section->keys.size(); ++i) {
        if (AsciiLower(section->keys[i]) != QStringLiteral("line%1").arg(i))
            broken(QStringLiteral("je poškozená (místo LINE%1 je %2)").arg(i).arg(section->keys[i]));
    }
    // A memo written by EscapeLines ends with two "\M"; fewer means its last piece is missing.
    bool complete = false;
    const QString text = UnescapeLines(section->values, &complete);
    if (!complete)
        broken(QStringLiteral("je neúplná"));
    return text;
}

// Accepts only "BLOB_<table>_ID-<digits>" for this table's name, compared without ASCII case. For
// table orders, "BLOB_Orders_ID-12" passes and "BLOB_Other_ID-12" does not.
bool TTxtTable::IsStreamName(const QString& value) const
{
    static const QString prefix = QStringLiteral("BLOB_");
    static const QString marker = QStringLiteral("_ID-");
    // Uses the last "_ID-", so a table name that itself contains "_ID-" still splits correctly.
    const qsizetype at = value.lastIndexOf(marker);
    // at < prefix.size() rejects names such as "BLOB_ID-5", where the marker overlaps the prefix.
    if (!value.startsWith(prefix) || at < prefix.size())
        return false;
    return AsciiLower(value.mid(prefix.size(), at - prefix.size())) == AsciiLower(TableName)
           && IsAllDigits(QStringView(value).mid(at + marker.size()));
}

QByteArray TTxtTable::StreamBytes(const QString& value, int row)
{
    // Only a name this table makes is opened as a file.
    if (!IsStreamName(value))
        RowError(row, QStringLiteral("hodnota %1 neoznačuje soubor s daty této tabulky").arg(value));
    // Bytes of a stream not yet saved come from memory, because their .fis file is written only in
    // SaveRows.
    for (const PendingStream& pending : m_pendingStreams) {
        if (pending.name == value)
            return pending.bytes;
    }
    // The file is named by the value plus ".fis", in the database folder.
    const QString path = FolderFilePath(Folder(), value + QStringLiteral(".fis"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RowError(row, QStringLiteral("soubor s daty %1 nelze otevřít: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RowError(row, QStringLiteral("soubor s daty %1 nelze přečíst: %2").arg(path, file.errorString()));
    return bytes;
}

// Memo sections and stream files share one id counter. The first call raises it to the highest id
// in use anywhere; later calls return the counter as it stands.
qint64 TTxtTable::UsedBlobId()
{
    if (!m_blobIdScanned) {
        // For example, a stored value of 5, memos up to MEMO_ID-9 and a file BLOB_t_ID-12.fis give
        // 12, so the next new name uses 13.
        m_blobId = std::max({m_blobId, m_storedBlobId, m_memoFile->HighestMemoId()});
        // The wildcard also matches other tables' files, which IsStreamName then filters out.
        const QStringList names = QDir(Folder()).entryList({QStringLiteral("BLOB_*_ID-*.fis")}, QDir::Files);
        for (const QString& name : names) {
            const QString base = name.chopped(4);
            if (IsStreamName(base))
                m_blobId = std::max(m_blobId, base.mid(base.lastIndexOf(u'-') + 1).toLongLong());
        }
        m_blobIdScanned = true;
    }
    return m_blobId;
}

// Returns the bytes of one value without its "|". New memo and stream names take ids from nextId
// and are added to the caller's lists, which are committed only after a whole row is built.
// keptValue is the currently stored memo or stream name, reused when its content is unchanged.
QByteArray TTxtTable::EncodeValue(const TZelTableField& column, const TZelField* field, qint64& nextId,
                                  std::vector<std::pair<QString, QStringList>>& memos,
                                  QHash<QString, QString>& memoTexts, std::vector<PendingStream>& streams,
                                  const QString& keptValue)
{
    // A column the caller supplies no field for is stored empty.
    if (!field)
        return QByteArray();
    const auto refuse = [&](const QString& text) {
        throw AbortError(QStringLiteral("Hodnotu „%1“ nelze zapsat do sloupce %2 tabulky %3 typu %4.")
                             .arg(text, column.Name(), TableName, ZelFieldKindWord(column.Kind())));
    };
    const auto encode = [&](const QString& text) {
        bool ok = false;
        QString bad;
        QByteArray bytes = EncodeCp1250(text, &ok, &bad);
        if (!ok) {
            throw AbortError(QStringLiteral("Znak „%1“ nelze zapsat v kódování windows-1250 (tabulka %2, sloupec %3).")
                                 .arg(bad, TableName, column.Name()));
        }
        return bytes;
    };

    QString value;
    switch (column.Kind()) {
    case zft_integer:
    case zft_autoinc:
    // An integer must parse as a 64-bit number, or be empty, before it is stored escaped.
    case zft_smallint: {
        const QString text = field->GetDisplayText();
        qint64 number = 0;
        if (!text.isEmpty() && !Fmt().TryStrToInt64(text, number))
            refuse(text);
        value = EscapeText(text);
        break;
    }
    case zft_string: value = EscapeText(field->GetDisplayText()); break;
    // The check ignores case. "True" or "1" is stored as "1", "False" or "0" as "0", and empty
    // stays empty; anything else is refused.
    case zft_boolean: {
        const QString text = AsciiUpper(field->GetDisplayText());
        QString stored;
        if (text == u"1" || text == u"TRUE")
            stored = QStringLiteral("1");
        else if (text == u"0" || text == u"FALSE")
            stored = QStringLiteral("0");
        else if (!text.isEmpty())
            refuse(field->GetDisplayText());
        value = EscapeText(stored);
        break;
    }
    case zft_date:
    case zft_datetime:
    case zft_float: {
        // Stored as the display text itself: it must read back as a value of the column. A date
        // field shows no text for a day before 30.12.1899, which is still its value.
        QString text = field->GetDisplayText();
        // The date is formatted again only for a non-float column whose field is not empty but
        // shows no text.
        if (text.isEmpty() && column.Kind() != zft_float && !field->IsEmpty()) {
            const double moment = field->GetAsDateTime();
            text = column.Kind() == zft_date ? Fmt().DateToStr(moment) : Fmt().DateTimeToStr(moment);
        }
        double number = 0;
        // The text is parsed back with the same settings, so only text that reads back as a value
        // of the column is stored.
        const bool fits = column.Kind() == zft_float ? Fmt().TryStrToFloat(text, number) : Fmt().TryStrToDateTime(text, number);
        if (!text.isEmpty() && !fits)
            refuse(text);
        // This text is stored without escaping.
        value = text;
        break;
    }
    // An empty memo is stored as an empty value, which uses no section and no id.
    case zft_memo: {
        const QString text = field->GetText();
        if (text.isEmpty())
            break;
        // Checks the code page before any id is taken, so a bad character is reported here with
        // its table and column, and never reaches the logic_error in TTxtMemoFile::Append.
        encode(text);
        // An unchanged memo keeps its section, so an update that does not touch the text adds
        // nothing to the append-only memo file.
        if (!keptValue.isEmpty()) {
            try {
                // Row 0 appears only in messages that are caught here.
                if (MemoText(keptValue, 0) == text) {
                    value = keptValue;
                    break;
                }
            } catch (const AbortError&) {
                // The old memo cannot be read: the new text goes to a new section.
            }
        }
        // Trace: with nextId 12 the name is "MEMO_ID-13", and nextId becomes 13.
        value = QStringLiteral("MEMO_ID-%1").arg(++nextId);
        memos.emplace_back(value, EscapeLines(text));
        // Kept so MemoText can read the memo back before SaveRows writes it.
        memoTexts.insert(value, text);
        break;
    }
    case zft_stream: {
        const auto* stream = dynamic_cast<const TZelStreamField*>(field);
        // A non-stream field may only be empty here; any text is refused.
        if (!stream) {
            if (!field->GetText().isEmpty())
                refuse(field->GetText());
            break;
        }
        // Empty bytes mean no stream, so no file and no id are used.
        if (stream->GetStream().isEmpty())
            break;
        if (!keptValue.isEmpty()) {
            try {
                if (StreamBytes(keptValue, 0) == stream->GetStream()) {
                    value = keptValue;
                    break;
                }
            } catch (const AbortError&) {
                // The old file cannot be read: the bytes go to a new file.
            }
        }
        // For table Orders with nextId 12, this gives "BLOB_Orders_ID-13".
        value = QStringLiteral("BLOB_%1_ID-%2").arg(TableName).arg(++nextId);
        streams.push_back(PendingStream{value, stream->GetStream()});
        break;
    }
    default: break; // a column of a kind the definition does not know stays empty
    }
    // Memo and stream names, and escaped or validated text, are all converted here, so a character
    // with no windows-1250 byte is refused for every kind.
    return encode(value);
}

// Values are built in definition order, and fields with no matching column are ignored.
void TTxtTable::AppendRow(const TZelFields& fields)
{
    // A local copy, so ids are consumed only when the whole row is built.
    qint64 nextId = UsedBlobId();
    std::vector<std::pair<QString, QStringList>> memos;
    QHash<QString, QString> memoTexts;
    std::vector<PendingStream> streams;
    QByteArray line;
    for (int i = 0; i < Columns.Count(); ++i) {
        const TZelTableField& column = *Columns.GetColumn(i);
        line += EncodeValue(column, fields.FindField(column.Name()), nextId, memos, memoTexts, streams);
        line += '|';
    }
    // Nothing is kept before the whole row could be made.
    m_rows.append(line);
    // From here on nothing can throw, so the row, counter and pending lists are updated together.
    m_rowsChanged = true;
    m_blobId = nextId;
    m_pendingMemos.insert(m_pendingMemos.end(), memos.begin(), memos.end());
    m_pendingMemoTexts.insert(memoTexts);
    m_pendingStreams.insert(m_pendingStreams.end(), streams.begin(), streams.end());
}

// Rewrites the given rows, changing only the columns that fields names.
void TTxtTable::UpdateRows(const std::vector<int>& rows, const TZelFields& fields)
{
    if (rows.empty())
        return;
    qint64 nextId = UsedBlobId();
    std::vector<std::pair<QString, QStringList>> memos;
    QHash<QString, QString> memoTexts;
    std::vector<PendingStream> streams;
    QStringList obsolete;
    // Works on a copy, so if any value is refused m_rows and every pending list stay as they were.
    QList<QByteArray> changed = m_rows;
    for (const int row : rows) {
        // Padding guarantees values[i] exists for every column.
        const QList<QByteArray> values = SplitValues(m_rows[row], Columns.Count());
        QByteArray line;
        for (int i = 0; i < Columns.Count(); ++i) {
            const TZelTableField& column = *Columns.GetColumn(i);
            const TZelField* field = fields.FindField(column.Name());
            // A missing field, an autoinc field, or a field of a kind numbered above zft_smallint
            // keeps the stored bytes as they are.
            if (!field || field->Kind() == zft_autoinc || field->Kind() > zft_smallint) {
                line += values[i] + '|';
                continue;
            }
            // The old value is passed on only for memo and stream columns, so EncodeValue can
            // reuse an unchanged section or file.
            const QString old = DecodeCp1250(values[i]);
            const bool keepable = column.Kind() == zft_memo || column.Kind() == zft_stream;
            const QByteArray value = EncodeValue(column, field, nextId, memos, memoTexts, streams, keepable ? old : QString());
            // Once a stream value changes or is cleared, its old file is queued for removal, which
            // happens only after the rows are saved.
            if (column.Kind() == zft_stream && !old.isEmpty() && value != values[i])
                obsolete << old;
            line += value + '|';
        }
        changed[row] = line;
    }
    // Applied only after every row was built.
    m_rows = changed;
    m_rowsChanged = true;
    m_blobId = nextId;
    m_pendingMemos.insert(m_pendingMemos.end(), memos.begin(), memos.end());
    m_pendingMemoTexts.insert(memoTexts);
    m_pendingStreams.insert(m_pendingStreams.end(), streams.begin(), streams.end());
    m_obsoleteStreams << obsolete;
}

// Memo sections of deleted rows stay in the append-only memo file; only stream files are dealt
// with.
void TTxtTable::DeleteRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    std::vector<int> sorted = rows;
    // Descending order keeps earlier indexes valid: for rows {2, 5}, row 5 is removed first and
    // row 2 is still where it was.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    for (const int row : sorted) {
        const QList<QByteArray> values = SplitValues(m_rows[row], Columns.Count());
        for (int i = 0; i < Columns.Count(); ++i) {
            if (Columns.GetColumn(i)->Kind() != zft_stream || values[i].isEmpty())
                continue;
            const QString name = DecodeCp1250(values[i]);
            // A stream that was never saved is simply dropped from the pending list; a saved one
            // is queued for removal after the next save.
            const auto pending = std::find_if(m_pendingStreams.begin(), m_pendingStreams.end(),
                                              [&](const PendingStream& p) { return p.name == name; });
            if (pending != m_pendingStreams.end())
                m_pendingStreams.erase(pending);
            else
                m_obsoleteStreams << name;
        }
        m_rows.removeAt(row);
    }
    m_rowsChanged = true;
}

// Returns the indexes of rows where every condition holds. With no where set, or only zft_none
// items, every row matches.
std::vector<int> TTxtTable::MatchingRows(const TZelFields* where)
{
    std::vector<const TZelField*> items;
    if (where) {
        for (const auto& field : *where) {
            // Items of kind zft_none are not conditions and are skipped.
            if (field->Kind() != zft_none)
                items.push_back(field.get());
        }
    }
    // The items are checked before any row is read, so a condition this table cannot answer
    // fails whether or not there are rows.
    TZelFields scratch;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TZelField& item = *items[i];
        const bool last = i + 1 == items.size();
        // Only a plain "=" with no prefix or suffix is allowed, joined to the next item by AND;
        // the last item's connective is not checked.
        if (item.Operator().simplified() != u"=" || !item.Prefix().trimmed().isEmpty() || !item.Suffix().trimmed().isEmpty()
            || (!last && AsciiUpper(item.Connective().simplified()) != u"AND")) {
            throw AbortError(QStringLiteral("Textové tabulky vybírají řádky jen podle rovnosti sloupců spojené AND; "
                                            "podmínku „%1%2 %3%4“ nelze použít.")
                                 .arg(item.Prefix(), item.Name(), item.Operator(), item.Suffix()));
        }
        const int column = ColumnIndex(item.Name());
        if (column < 0)
            throw AbortError(QStringLiteral("Tabulka %1 nemá sloupec %2.").arg(TableName, item.Name()));
        const TZelTableField& definition = *Columns.GetColumn(column);
        if (definition.Kind() == zft_stream)
            throw AbortError(QStringLiteral("Podle sloupce %1 typu stream nelze vybírat řádky.").arg(definition.Name()));
        // scratch holds one field per column used in the where set, created with the same kind
        // rule as TTxtDataSet.
        if (!scratch.Contains(definition.Name()))
            scratch.AddField(definition.Name(), definition.Kind() <= zft_smallint ? definition.Kind() : int(zft_string));
    }
    std::vector<int> rows;
    // Uses the current rows in memory, including changes not yet saved.
    for (int row = 0; row < RowCount(); ++row) {
        // With no conditions the row is not read at all.
        if (!items.empty())
            ReadRow(row, scratch);
        // Values are compared by display text. For Name = "Bob", a row matches when its name field
        // shows "Bob".
        const bool match = std::all_of(items.begin(), items.end(), [&](const TZelField* item) {
            return scratch.FindField(item->Name().mid(item->Name().lastIndexOf(u'.') + 1))->GetDisplayText()
                   == item->GetDisplayText();
        });
        if (match)
            rows.push_back(row);
    }
    return rows;
}

// Writes in dependency order: stream files, memo sections, BLOB_ID, rows, and finally removal of
// obsolete stream files. A failure at any step throws and leaves later steps pending.
void TTxtTable::SaveRows()
{
    // If nothing is pending, not even obsolete files are removed.
    if (Clean())
        return;
    // Rows written meanwhile by another model or program would be lost under the rows read
    // before them.
    if (m_rowsChanged && RowFileChanged())
        throw AbortError(QStringLiteral("Soubor %1 se od načtení změnil (zapsal jej jiný program nebo jiné spojení); "
                                        "změny tabulky %2 nebyly uloženy.").arg(RowFileName(), TableName));
    // Side files first: a row refers to a memo or a stream file only once it is written.
    while (!m_pendingStreams.empty()) {
        // Each file is written atomically and removed from the pending list only after success, so
        // a failure keeps every unwritten stream pending.
        const PendingStream& pending = m_pendingStreams.front();
        SaveFileAtomically(FolderFilePath(Folder(), pending.name + QStringLiteral(".fis")), pending.bytes);
        m_pendingStreams.erase(m_pendingStreams.begin());
    }
    // If Append throws, the memos stay pending together with their texts.
    if (!m_pendingMemos.empty()) {
        m_memoFile->Append(m_pendingMemos);
        m_pendingMemos.clear();
        m_pendingMemoTexts.clear();
    }
    // Storing the counter keeps ids from being reused even after their files are removed.
    if (m_blobId != m_storedBlobId) {
        try {
            IniFile ini(FilePath(QStringLiteral(".def")));
            ini.setWindowsCodePage(true);
            ini.writeInteger(kSectionProperties, QStringLiteral("BLOB_ID"), int(m_blobId));
        } catch (const IniError& e) {
            throw AbortError(e.message());
        }
        m_storedBlobId = m_blobId;
    }
    // Every line gets CR LF, the line end LoadRows requires on the last row.
    if (m_rowsChanged) {
        QByteArray bytes;
        for (const QByteArray& line : m_rows)
            bytes += line + "\r\n";
        SaveFileAtomically(RowFileName(), bytes);
        // The written bytes become the new point of comparison for RowFileChanged.
        m_fileBytes = bytes;
        m_savedRows = m_rows;
        m_rowsChanged = false;
    }
    // Files of values no row holds any more. One that cannot be removed is only an orphan.
    for (const QString& name : std::as_const(m_obsoleteStreams))
        QFile::remove(FolderFilePath(Folder(), name + QStringLiteral(".fis")));
    // Files are removed only after the rows that referred to them were rewritten.
    m_obsoleteStreams.clear();
}

// Returns to the rows as last loaded or saved and drops everything pending. m_blobId is left
// alone, so ids already handed out are never reused.
void TTxtTable::ResetRows()
{
    m_rows = m_savedRows;
    m_rowsChanged = false;
    m_pendingMemos.clear();
    m_pendingMemoTexts.clear();
    m_pendingStreams.clear();
    // Files queued for removal stay on disk, because the restored rows may still refer to them.
    m_obsoleteStreams.clear();
}

// ------------------------------------------------------------------------------------------------
// The table cache

TTxtTableList::TTxtTableList(TZelTXTModel* model)
    : Model(model)
{
}

TTxtTableList::~TTxtTableList() = default;

TTxtTable* TTxtTableList::Find(const QString& name) const
{
    // TableNameOf rejects invalid names before any lookup; matching ignores ASCII case.
    const QString table = AsciiLower(TableNameOf(name));
    for (const auto& cached : m_tables) {
        if (AsciiLower(cached->TableName) == table)
            return cached.get();
    }
    return nullptr;
}

// Every name asked for gets a cached table, even one with no .def. ExistingTable reads such an
// entry again later.
TTxtTable& TTxtTableList::GetTable(const QString& name)
{
    if (TTxtTable* cached = Find(name))
        return *cached;
    const QString table = TableNameOf(name);
    auto created = std::make_unique<TTxtTable>(this);
    created->SetTableName(table);
    created->ReadDefinition();
    // Rows are loaded only when a .def exists and declares columns.
    if (created->Exists() && !created->Columns.IsEmpty())
        created->LoadRows();
    m_tables.push_back(std::move(created));
    return *m_tables.back();
}

// The first table that fails to save throws. Tables before it stay saved and tables after it keep
// their pending changes.
void TTxtTableList::SaveAll()
{
    for (const auto& table : m_tables)
        table->SaveRows();
}

void TTxtTableList::ResetAll()
{
    for (const auto& table : m_tables)
        table->ResetRows();
}

// The removed table is destroyed, and its pending changes with it.
void TTxtTableList::Remove(TTxtTable* table)
{
    m_tables.erase(std::remove_if(m_tables.begin(), m_tables.end(), [&](const auto& t) { return t.get() == table; }),
                   m_tables.end());
}

// ------------------------------------------------------------------------------------------------
// The model

TZelTXTModel::TZelTXTModel()
    : m_tables(std::make_unique<TTxtTableList>(this))
{
}

TZelTXTModel::~TZelTXTModel()
{
    // Stops a background fetch before m_tables, and with it the tables the fetch dataset refers
    // to, are destroyed after this body.
    CancelFetch();
}

// Replaces the cache, so every cached table and its pending changes are dropped.
void TZelTXTModel::Create()
{
    m_tables = std::make_unique<TTxtTableList>(this);
}

// The resolved folder is used for both Database and Directory.
void TZelTXTModel::Connect()
{
    Database = DatabaseFolder(Database);
    Directory = Database;
}

void TZelTXTModel::Disconnect() {}

QString TZelTXTModel::GetDatabase() const
{
    return DatabaseFolder(Database);
}

void TZelTXTModel::RefreshTableNames()
{
    TableNames.clear();
    const QStringList files = QDir(GetDatabase()).entryList({QStringLiteral("*.def")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Table names are the lowercased base names of the .def files, in case-insensitive name order.
    for (const QString& file : files)
        TableNames << AsciiLower(file.chopped(4));
}

// Gets the cached table and re-reads one that is still empty and clean.
TTxtTable& TZelTXTModel::ExistingTable(const QString& name)
{
    TTxtTable& table = m_tables->GetTable(name);
    // A table first asked for before it was made is read now.
    if (table.Columns.IsEmpty() && table.Clean()) {
        table.ReadDefinition();
        table.RequireExisting();
        table.LoadRows();
    }
    // Runs on both paths, so a table without a .def or without columns always ends in AbortError.
    table.RequireExisting();
    return table;
}

std::unique_ptr<TZelFields> TZelTXTModel::GetTableFields(const QString& table)
{
    TTxtTable& t = ExistingTable(table);
    // Only a clean table re-reads its definition. One with pending changes keeps the columns those
    // changes were built for.
    if (t.Clean())
        t.ReadDefinition();
    t.RequireExisting();
    auto fields = std::make_unique<TZelFields>();
    for (int i = 0; i < t.Columns.Count(); ++i)
        fields->AddField(t.Columns.GetColumn(i)->Name(), t.Columns.GetColumn(i)->Kind());
    return fields;
}

// Fills properties from the same definition that GetTableFields reports.
void TZelTXTModel::GetTableStructure(const QString& table, TZelTableProperties& properties)
{
    properties.Columns.Clear();
    properties.IndexRows.Clear();
    properties.SetTableName(table);
    TTxtTable& t = ExistingTable(table);
    if (t.Clean())
        t.ReadDefinition();
    t.RequireExisting();
    for (int i = 0; i < t.Columns.Count(); ++i) {
        const TZelTableField& column = *t.Columns.GetColumn(i);
        properties.Columns.AddTableField(column.Name(), column.Kind(), column.Scale, column.Length)->SetNotNull(column.NotNull());
    }
    properties.IndexRows.Assign(t.GetIndexRows());
}

void TZelTXTModel::Select(TZelSelector& selector)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
    selector.Rows.Clear();
    // SQL text cannot be run against text tables; only FromTables and WhereFields are used.
    if (selector.HasSQL())
        throw AbortError(QStringLiteral("Can not using SQL for TXT tables!"));
    if (selector.FromTables.IsEmpty())
        throw std::logic_error("a query of a text table names no table");
    TTvCursorGuard cursor;
    // Only the first table named in FromTables is read.
    TTxtTable& table = ExistingTable(selector.FromTables.GetField(0)->Name());
    // Rows not yet written (an open bracket) are kept: the files are read again only when the
    // table has nothing to write.
    if (table.Clean()) {
        table.ReadDefinition();
        table.RequireExisting();
        table.LoadRows();
    }
    std::vector<int> rows = table.MatchingRows(&selector.WhereFields);
    table.CurrentRow = 0;
    // The record count is known before any row is read, because the matching indexes are collected
    // first.
    selector.SetRecordCount(int(rows.size()));
    selector.DoFieldsReady();
    if (StatementLog)
        WriteStatementLog(zsk_select, FileTableLogText([&] { return MakeSelectStatement(selector); }, QStringLiteral("SELECT FROM"), selector.FromTables.GetField(0)->Name()));

    auto dataset = std::make_unique<TTxtDataSet>(table, std::move(rows));
    // The dataset is handed over to the background fetch, which keeps the table reference alive as
    // long as the table stays cached.
    if (selector.Background) {
        StartBackgroundFetch(selector, std::move(dataset));
        return;
    }
    // Reads synchronously, then reports completion through OnDone.
    ReadRows(selector, *dataset);
    if (selector.OnDone)
        selector.OnDone(selector);
}

// Rows of a text-table dataset are read by index from their table; any other dataset goes to the
// base model.
void TZelTXTModel::ReadRecord(const TZelDataSet& dataset, TZelFields& fields)
{
    if (const auto* rows = dynamic_cast<const TTxtDataSet*>(&dataset)) {
        rows->Table().ReadRow(rows->Row(), fields);
        return;
    }
    TZelDBModel::ReadRecord(dataset, fields);
}

// The shared path for Insert, Update and Delete. It applies the change to the table in memory,
// then saves at once unless a transaction is open.
template <typename Change>
void TZelTXTModel::ChangeTable(const QString& name, Change&& change)
{
    CheckNotFetching();
    TTvCursorGuard cursor;
    TTxtTable& table = ExistingTable(name);
    // A change starts from the rows as the file has them now, when nothing waits to be written.
    if (table.Clean() && table.RowFileChanged()) {
        table.ReadDefinition();
        table.LoadRows();
    }
    // A refused value throws here, before anything has been written.
    change(table);
    // Inside a transaction the changes stay pending until CommitWork or RollbackWork.
    if (InTransaction())
        return;
    // Saving at once makes each change outside a transaction a single write of the table.
    try {
        table.SaveRows();
    } catch (...) {
        // Reported as failed, so it must not reach the files with a later save either.
        table.ResetRows();
        throw;
    }
}

void TZelTXTModel::Insert(TZelFields& fields, const QString& table)
{
    ChangeTable(table, [&](TTxtTable& t) { t.AppendRow(fields); });
    // The statement is logged only after the change was saved or queued without error.
    if (StatementLog)
        WriteStatementLog(zsk_insert, FileTableLogText([&] { return MakeInsertStatement(fields, TableNameOf(table)); }, QStringLiteral("INSERT INTO"), TableNameOf(table)));
}

void TZelTXTModel::Update(const TZelFields& fields, const TZelFields* where, const QString& table)
{
    ChangeTable(table, [&](TTxtTable& t) { t.UpdateRows(t.MatchingRows(where), fields); });
    if (StatementLog)
        WriteStatementLog(zsk_update, FileTableLogText([&] { return MakeUpdateStatement(fields, where, TableNameOf(table)); }, QStringLiteral("UPDATE"), TableNameOf(table)));
}

void TZelTXTModel::Delete(const TZelFields* where, const QString& table)
{
    ChangeTable(table, [&](TTxtTable& t) { t.DeleteRows(t.MatchingRows(where)); });
    if (StatementLog)
        WriteStatementLog(zsk_delete, FileTableLogText([&] { return MakeDeleteStatement(where, TableNameOf(table)); }, QStringLiteral("DELETE FROM"), TableNameOf(table)));
}

void TZelTXTModel::DropTable(const QString& table)
{
    CheckNotFetching();
    const QString name = TableNameOf(table);
    DropTextTable(name, true);
    // The name is removed at once, then the list is read again from the files on disk.
    TableNames.removeIf([&](const QString& n) { return AsciiLower(n) == AsciiLower(name); });
    RefreshTableNames();
}

// Deletes the .def and .txt files, plus the .big file when withMemoFile is set; .fis stream files
// are left on disk.
void TZelTXTModel::DropTextTable(const QString& table, bool withMemoFile)
{
    const QString name = TableNameOf(table);
    const QString folder = GetDatabase();
    QStringList extensions{QStringLiteral(".def"), QStringLiteral(".txt")};
    if (withMemoFile)
        extensions << QStringLiteral(".big");
    // The cached table goes first, so nothing it still holds is written back.
    if (TTxtTable* cached = m_tables->Find(name))
        m_tables->Remove(cached);
    // Missing files are skipped. The first file that cannot be removed throws, leaving any later
    // files in place.
    for (const QString& extension : extensions) {
        const QString path = FolderFilePath(folder, name + extension);
        QFile file(path);
        if (file.exists() && !file.remove())
            throw AbortError(QStringLiteral("Soubor %1 nelze smazat: %2").arg(path, file.errorString()));
    }
}

// Makes a new table from definition: checks every name, refuses an existing .def, writes the
// definition and an empty row file, then loads zero rows.
void TZelTXTModel::CreateTextTable(const TZelTableProperties& definition)
{
    const QString name = TableNameOf(definition.TableName);
    if (definition.Columns.IsEmpty())
        throw AbortError(QStringLiteral("Tabulka %1 nemá žádný sloupec.").arg(name));
    // Column names, index names and index column names all go through CheckIdentifier.
    for (const auto& column : definition.Columns)
        CheckIdentifier(column->Name());
    for (const auto& row : definition.IndexRows) {
        const auto* index = dynamic_cast<const TZelIndexFields*>(row.get());
        if (!index)
            continue;
        CheckIdentifier(index->IndexName);
        for (const auto& column : *index)
            CheckIdentifier(column->GetText());
    }
    // Only the .def file decides that a table already exists.
    if (QFileInfo::exists(FolderFilePath(GetDatabase(), name + QStringLiteral(".def"))))
        throw AbortError(QStringLiteral("Tabulka %1 již existuje.").arg(name));
    // May return a cached entry made by an earlier lookup of the same name before the table
    // existed.
    TTxtTable& table = m_tables->GetTable(name);
    // Drops anything still pending in such a cached entry.
    table.ResetRows();
    table.Columns.Assign(definition.Columns);
    table.GetIndexRows().Assign(definition.IndexRows);
    // Also stores the current BLOB_ID, so ids the cached table has already used are not handed out
    // again.
    table.WriteDefinition();
    // A row file left behind by other means must not become the new table's rows.
    SaveFileAtomically(table.FilePath(QStringLiteral(".txt")), QByteArray());
    // Rows are read from the empty file just written, which also sets the state RowFileChanged
    // compares with.
    table.LoadRows();
}

void TZelTXTModel::CommitWork()
{
    // A failed write keeps the bracket open: the caller's roll back then drops what was not written.
    m_tables->SaveAll();
    // The bracket closes only after every table saved.
    SetInBracket(false);
}

void TZelTXTModel::RollbackWork()
{
    // Closes the bracket first, then drops every table's unsaved changes.
    SetInBracket(false);
    m_tables->ResetAll();
}

// ------------------------------------------------------------------------------------------------
// The dialect

void TZelTXTProperties::Create(TZelDBModel* model)
{
    TZelTableProperties::Create(model);
    // Each kind word gets a template text instead of SQL, because this dialect runs no SQL.
    for (const char* word : {"string", "memo", "integer", "autoinc", "date", "float", "stream"})
        SetTypeTemplate(QLatin1String(word), QStringLiteral("Not Suported SQL commands"));
}

TZelTXTModel& TZelTXTProperties::TxtModel() const
{
    // Throws std::logic_error when the definition's model is not a TZelTXTModel.
    auto* model = dynamic_cast<TZelTXTModel*>(&RequireModel());
    if (!model)
        throw std::logic_error("a text-table definition is used on another kind of database");
    return *model;
}

void TZelTXTProperties::CreateTable()
{
    // The base class runs first, and then the table's files are created.
    TZelTableProperties::CreateTable();
    TxtModel().CreateTextTable(*this);
}

void TZelTXTProperties::DropTable()
{
    TZelTableProperties::DropTable();
    // withMemoFile is false here, so the .big file is not deleted.
    TxtModel().DropTextTable(TableName, false);
}

void RegisterNativeTxt()
{
    // Registers the model under "NATIVE-TXT" and the dialect under its class name, each with a
    // factory that makes a new instance.
    RegisterModelFactory(QStringLiteral("NATIVE-TXT"), [] { return std::make_unique<TZelTXTModel>(); });
    RegisterTablePropertiesClass(QStringLiteral("TZelTXTProperties"), [] { return std::make_unique<TZelTXTProperties>(); });
}

} // namespace beacon
