/*
 * Keeps each table as a data packet in an XML file in the database folder and carries out inserts,
 * updates, deletes, selects and structure queries on those packets. Every change goes through
 * ChangeTable. Outside a bracket it reads the file, applies the change and saves the file. Inside
 * a bracket it changes a held copy in m_held, which CommitWork writes to disk and RollbackWork
 * drops. CellOf turns a field into a value of its column's type and refuses what the column cannot
 * hold. A select filters rows in three steps (TZelXMLFilter, the selector's MatchWhere on a
 * TXmlDataSet, then the display text of each WHERE column) and either fills selector.Rows or hands
 * the rows to a background fetch.
 */
#include "db/xmltables/xmlmodel.h"

#include "base/asciitext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/utilities.h"
#include "db/busycursor.h"
#include "db/connectiontypes.h"
#include "db/tablefiles.h"
#include "db/xmltables/xmlfilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <limits>
#include <stdexcept>

namespace beacon {

using datapacket::DataPacket;
using datapacket::FieldType;
using datapacket::PacketError;
using datapacket::Row;
using datapacket::Value;

namespace {

// The file suffix for table paths, stripped again by RefreshTableNames and used by DropTable when
// the model is not an XML model.
const QString kExtension = QStringLiteral(".xml");

// The wall-clock date and time of a date-time number, kept in UTC so no time-zone rule moves it.
QDateTime NaiveDateTime(double value)
{
    return QDateTime(FormatSettings::ToQDate(value), FormatSettings::ToQTime(value), Qt::UTC);
}

// Returns the part of a day the time has passed, for example 12:00 gives 43200000 / 86400000 =
// 0.5. The date part is zero.
double TimeFraction(const QTime& time)
{
    return double(time.msecsSinceStartOfDay()) / 86400000.0;
}

// A dataset over some rows of a packet. The packet is shared, so a background fetch reads the
// table as it was when the select ran.
class TXmlDataSet : public TZelDataSet
{
public:
    // The rows are indices into packet->rows, kept in the order they are shown. Reading starts at
    // position 0.
    TXmlDataSet(std::shared_ptr<const DataPacket> packet, std::vector<int> rows)
        : m_packet(std::move(packet))
        , m_rows(std::move(rows))
    {
    }

    // Seek does no bounds check. RowIndex uses at(), so reading at a position past the end throws
    // std::out_of_range.
    void Seek(std::size_t position) { m_pos = position; }
    int RowIndex() const { return m_rows.at(m_pos); }

    int ColumnCount() const override { return int(m_packet->fields.size()); }
    QString ColumnName(int column) const override { return Field(column).name; }
    int ColumnKind(int column) const override { return XmlColumnKind(Field(column).type); }
    int RecordCount() const override { return int(m_rows.size()); }
    // With an empty row list the dataset is at its end from the start.
    bool Eof() const override { return m_pos >= m_rows.size(); }
    void Next() override { ++m_pos; }

    bool IsNull(int column) const override
    {
        // An empty text counts as NULL here, which matches the filter's rule for text columns.
        const Value& value = Cell(column);
        if (const QString* text = std::get_if<QString>(&value))
            return text->isEmpty();
        return datapacket::IsNull(value);
    }
    qint64 AsInteger(int column) const override
    {
        const Value& value = Cell(column);
        // An integer is returned as it is and a boolean as 1 or 0. A double inside the compared
        // bounds is truncated toward zero (2.9 gives 2, -2.9 gives -2). Texts, dates and
        // out-of-bound doubles give 0.
        if (const qint64* number = std::get_if<qint64>(&value))
            return *number;
        if (const bool* flag = std::get_if<bool>(&value))
            return *flag ? 1 : 0;
        if (const double* real = std::get_if<double>(&value)) {
            if (*real >= double(std::numeric_limits<qint64>::min()) && *real <= double(std::numeric_limits<qint64>::max()))
                return qint64(*real);
        }
        return 0;
    }
    double AsFloat(int column) const override
    {
        const Value& value = Cell(column);
        // A double is returned as it is and an integer is widened. Any other value reads as 0.
        if (const double* real = std::get_if<double>(&value))
            return *real;
        if (const qint64* number = std::get_if<qint64>(&value))
            return double(*number);
        return 0;
    }
    double AsDateTime(int column) const override
    {
        const Value& value = Cell(column);
        // Dates and date-times become date-time numbers through FormatSettings. A time becomes
        // only its day fraction, so 18:00 reads as 0.75.
        if (const QDate* date = std::get_if<QDate>(&value))
            return FormatSettings::FromQDate(*date);
        if (const QDateTime* dateTime = std::get_if<QDateTime>(&value))
            return FormatSettings::FromQDateTime(*dateTime);
        if (const QTime* time = std::get_if<QTime>(&value))
            return TimeFraction(*time);
        return 0;
    }
    // The column in the text form of the field kind it reads into (booleans "1"/"0", numbers and
    // dates as the Czech texts), so it compares with a field's display text.
    QString AsText(int column) const override
    {
        const Value& value = Cell(column);
        // The lambda picks its branch by the value's alternative at compile time. Bytes, a null
        // value and any other alternative read as the empty text.
        return std::visit(
            [](const auto& v) -> QString {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, qint64>)
                    return QString::number(v);
                else if constexpr (std::is_same_v<T, bool>)
                    return v ? QStringLiteral("1") : QStringLiteral("0");
                else if constexpr (std::is_same_v<T, double>)
                    return Fmt().FloatToStr(v);
                else if constexpr (std::is_same_v<T, QDate>)
                    return Fmt().DateToStr(FormatSettings::FromQDate(v));
                else if constexpr (std::is_same_v<T, QDateTime>)
                    return Fmt().DateTimeToStr(FormatSettings::FromQDateTime(v));
                else if constexpr (std::is_same_v<T, QTime>)
                    return Fmt().TimeToStr(TimeFraction(v));
                else if constexpr (std::is_same_v<T, QString>)
                    return v;
                else
                    return QString();
            },
            value);
    }
    QByteArray AsBytes(int column) const override
    {
        const Value& value = Cell(column);
        // Bytes are returned as they are and a text as its UTF-8 encoding. Every other value gives
        // an empty array.
        if (const QByteArray* bytes = std::get_if<QByteArray>(&value))
            return *bytes;
        if (const QString* text = std::get_if<QString>(&value))
            return text->toUtf8();
        return QByteArray();
    }
    // This reads through AsInteger, so a stored true gives 1 and so true, while a double of 0.4
    // truncates to 0 and gives false.
    bool AsBoolean(int column) const override { return AsInteger(column) != 0; }

private:
    const datapacket::Field& Field(int column) const { return m_packet->fields.at(std::size_t(column)); }
    // Looks up the packet row through m_rows at the current position, so both lookups are
    // bounds-checked with at().
    const Value& Cell(int column) const { return m_packet->rows.at(std::size_t(RowIndex())).at(std::size_t(column)); }

    std::shared_ptr<const DataPacket> m_packet;
    std::vector<int> m_rows;
    std::size_t m_pos = 0;
};

[[noreturn]] void NoColumn(const QString& table, const QString& column)
{
    throw AbortError(QStringLiteral("Tabulka %1 nemá sloupec %2.").arg(table, column));
}

// Reports the name as the caller wrote it, qualifier included.
int ColumnOf(const DataPacket& packet, const QString& table, const QString& name)
{
    // Only the part after the last dot is looked up, so "orders.id" looks up "id". Without a dot,
    // lastIndexOf gives -1, and -1 + 1 keeps the whole name.
    const int column = packet.FieldIndex(name.mid(name.lastIndexOf(u'.') + 1));
    if (column < 0)
        NoColumn(table, name);
    return column;
}

// The value a field writes into a column of the packet.
Value CellOf(const TZelField& field, const datapacket::Field& column, const QString& table)
{
    const auto* stream = dynamic_cast<const TZelStreamField*>(&field);
    const auto* date = dynamic_cast<const TZelDateField*>(&field);
    const QString text = field.GetDisplayText();
    // Always throws. It is declared to return Value so that the branches below can return it.
    const auto refuse = [&](const QString& shown) -> Value {
        throw AbortError(QStringLiteral("Hodnotu „%1“ nelze zapsat do sloupce %2 tabulky %3 typu %4.")
                             .arg(shown, column.name, table, datapacket::FieldTypeName(column.type)));
    };

    // Text and byte columns are handled first because for them an empty value means NULL before
    // any parsing.
    switch (column.type) {
    case FieldType::Blob:
        // A stream field gives its bytes and an empty stream gives NULL. Any other field gives its
        // display text as UTF-8.
        if (stream)
            return stream->GetStream().isEmpty() ? Value() : Value(stream->GetStream());
        return text.isEmpty() ? Value() : Value(text.toUtf8());
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        if (stream) {
            // Bytes go into a text column only when they are a text.
            const QByteArray& bytes = stream->GetStream();
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8.decode(bytes);
            // Bytes that are not valid UTF-8 are refused, and the message shows the byte count
            // instead of the data.
            if (utf8.hasError())
                return refuse(QStringLiteral("%1 bajtů dat").arg(bytes.size()));
            return decoded.isEmpty() ? Value() : Value(decoded);
        }
        return text.isEmpty() ? Value() : Value(text);
    case FieldType::String:
        if (stream)
            return refuse(QStringLiteral("%1 bajtů dat").arg(stream->GetStream().size()));
        // A width of 0 or less means no limit. The length is counted in UTF-16 code units, so with
        // width 10 an 11-unit text is refused.
        if (column.width > 0 && text.size() > column.width) {
            throw AbortError(QStringLiteral("Hodnota sloupce %1 tabulky %2 je delší než %3 znaků.")
                                 .arg(column.name, table)
                                 .arg(column.width));
        }
        return text.isEmpty() ? Value() : Value(text);
    default: break;
    }
    // None of the remaining column types can take bytes.
    if (stream)
        return refuse(QStringLiteral("%1 bajtů dat").arg(stream->GetStream().size()));
    // An empty display text is NULL, unless a date field holds a nonzero date value. Such a field
    // goes on and takes its moment from DateValue below.
    if (text.isEmpty() && !(date && date->DateValue() != 0))
        return Value();

    switch (column.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc: {
        qint64 number = 0;
        if (!Fmt().TryStrToInt64(text, number))
            return refuse(text);
        // The bounds follow the column type: SmallInt -32768..32767, Word 0..65535, Integer and
        // AutoInc 32-bit, LargeInt the full 64-bit range. For example, 70000 into a Word column is
        // refused.
        qint64 low = std::numeric_limits<qint64>::min(), high = std::numeric_limits<qint64>::max();
        if (column.type == FieldType::SmallInt) {
            low = -32768;
            high = 32767;
        } else if (column.type == FieldType::Word) {
            low = 0;
            high = 65535;
        } else if (column.type != FieldType::LargeInt) {
            low = std::numeric_limits<qint32>::min();
            high = std::numeric_limits<qint32>::max();
        }
        if (number < low || number > high)
            return refuse(text);
        return number;
    }
    case FieldType::Boolean: {
        // The ASCII upper-casing lets "true" or "False" through. "yes" or "2" are refused.
        const QString word = AsciiUpper(text);
        if (word == u"1" || word == u"TRUE")
            return true;
        if (word == u"0" || word == u"FALSE")
            return false;
        return refuse(text);
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: {
        double number = 0;
        // A valid float field gives its number directly, without reading its display text back.
        if (field.Kind() == zft_float && field.IsValid())
            return field.GetAsFloat();
        if (!Fmt().TryStrToFloat(text, number))
            return refuse(text);
        return number;
    }
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time: {
        double moment = 0;
        // A date field gives its moment directly. Any other field's text is parsed as a time for a
        // Time column and as a date-time otherwise.
        if (date)
            moment = date->DateValue();
        else if (!(column.type == FieldType::Time ? Fmt().TryStrToTime(text, moment) : Fmt().TryStrToDateTime(text, moment)))
            return refuse(text);
        // A Date column keeps only the date and a Time column only the time of the moment. A
        // ConvertError from the conversion becomes a refusal of the text.
        try {
            if (column.type == FieldType::Date)
                return FormatSettings::ToQDate(moment);
            if (column.type == FieldType::Time)
                return FormatSettings::ToQTime(moment);
            return NaiveDateTime(moment);
        } catch (const ConvertError&) {
            return refuse(text);
        }
    }
    // Column types that have no case above refuse every non-empty value.
    default: return refuse(text);
    }
}

// Runs after all columns are filled, auto numbers included, so a required AutoInc column is
// satisfied. The first required NULL column throws.
void CheckRequired(const DataPacket& packet, const Row& row, const QString& table)
{
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].required && datapacket::IsNull(row[i]))
            throw AbortError(QStringLiteral("Sloupec %1 tabulky %2 musí mít hodnotu.").arg(packet.fields[i].name, table));
    }
}

QString TableNameOf(const QString& table)
{
    // Checks the name before it becomes part of a path, and returns it unchanged.
    CheckTableFileName(table);
    return table;
}

} // namespace

// Several packet types collapse into one kind, so Integer, Word and LargeInt all read as
// zft_integer. Time has no case and gives zft_none, which GetTableFields refuses and
// GetTableStructure skips.
int XmlColumnKind(FieldType type)
{
    switch (type) {
    case FieldType::String: return zft_string;
    case FieldType::SmallInt: return zft_smallint;
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt: return zft_integer;
    case FieldType::Boolean: return zft_boolean;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: return zft_float;
    case FieldType::Date: return zft_date;
    case FieldType::DateTime: return zft_datetime;
    case FieldType::AutoInc: return zft_autoinc;
    case FieldType::Blob: return zft_stream;
    case FieldType::Memo:
    case FieldType::FormattedMemo: return zft_memo;
    default: return zft_none;
    }
}

TZelXMLModel::TZelXMLModel() = default;

TZelXMLModel::~TZelXMLModel()
{
    // Stops any background fetch before the model goes away.
    CancelFetch();
}

void TZelXMLModel::Connect()
{
    // Resolves the table folder and creates it if needed.
    Directory = DatabaseFolder(Database);
    ForceDirs(Directory);
}

void TZelXMLModel::Disconnect() {}

void TZelXMLModel::ExecSQL(const QStringList& lines)
{
    // No SQL engine reads these tables: the statement is left out, and the log says so.
    WriteStatementLog(zsk_none, QStringLiteral("SQL ignored on NATIVE-XML: ") + lines.join(u' '));
}

QString TZelXMLModel::TableFilePath(const QString& table) const
{
    // Before Connect has set Directory, the database folder is resolved here. The table name is
    // checked, then ".xml" is appended.
    return FolderFilePath(Directory.isEmpty() ? DatabaseFolder(Database) : Directory, TableNameOf(table) + kExtension);
}

TZelXMLModel::HeldTable* TZelXMLModel::FindHeld(const QString& table) const
{
    // Held names are stored lower-cased, so "Orders" and "ORDERS" find the same held table.
    const QString name = AsciiLower(table);
    for (const auto& held : m_held) {
        if (held->name == name)
            return held.get();
    }
    return nullptr;
}

DataPacket TZelXMLModel::ReadTable(const QString& table) const
{
    // Inside a bracket the held copy is returned, so reads see changes not yet committed.
    // Otherwise the file is loaded, and a load error is rethrown with the table name.
    if (const HeldTable* held = FindHeld(table))
        return held->packet;
    const QString path = TableFilePath(table);
    try {
        return DataPacket::Load(path);
    } catch (const PacketError& e) {
        ThrowWithContext(QStringLiteral("Cannot open table ") + table, e);
    }
}

template <typename Change>
void TZelXMLModel::ChangeTable(const QString& table, Change&& change)
{
    // A change is refused while a background fetch is running.
    CheckNotFetching();
    TTvCursorGuard cursor;
    if (InBracket()) {
        HeldTable* held = FindHeld(table);
        if (!held) {
            // The first change to a table inside a bracket loads it from the file, because
            // FindHeld found none. It is then kept until commit, rollback or ForgetTable.
            auto loaded = std::make_unique<HeldTable>();
            loaded->name = AsciiLower(table);
            loaded->path = TableFilePath(table);
            loaded->packet = ReadTable(table);
            m_held.push_back(std::move(loaded));
            held = m_held.back().get();
        }
        // The change works on a copy, so a failure half-way leaves the held table as it was.
        DataPacket changed = held->packet;
        change(changed);
        held->packet = std::move(changed);
        return;
    }
    // Outside a bracket, a throw from the change happens before Save, so the file keeps its old
    // content.
    DataPacket packet = ReadTable(table);
    change(packet);
    try {
        packet.Save(TableFilePath(table));
    } catch (const PacketError& e) {
        ThrowWithContext(QStringLiteral("Tabulku %1 nelze uložit.").arg(table), e);
    }
}

void TZelXMLModel::Insert(TZelFields& fields, const QString& table)
{
    // LastId receives this only after the change has succeeded, so a refused insert leaves LastId
    // as it was.
    int key = 0;
    ChangeTable(table, [&](DataPacket& packet) {
        Row row = packet.NewRow();
        int keyColumn = -1;
        for (const auto& field : fields) {
            // Fields whose kind compares above zft_smallint are not written.
            if (field->Kind() > zft_smallint)
                continue;
            const int column = ColumnOf(packet, table, field->Name());
            const datapacket::Field& definition = packet.fields[std::size_t(column)];
            // A key field marks the key column. An AutoInc column gets its value below, while any
            // other key column takes the field's value. A non-key field aimed at an AutoInc column
            // is refused.
            if (field->Kind() == zft_autoinc) {
                // A key field names the key column; the table numbers it.
                keyColumn = column;
                if (definition.type == FieldType::AutoInc)
                    continue;
            } else if (definition.type == FieldType::AutoInc) {
                throw AbortError(QStringLiteral("Sloupec %1 tabulky %2 se čísluje sám a nelze do něj zapisovat.")
                                     .arg(definition.name, table));
            }
            row[std::size_t(column)] = CellOf(*field, definition, table);
        }
        // Each AutoInc column takes its own number from the packet, overriding whatever the row
        // held. A failure is rethrown with the table name.
        for (std::size_t i = 0; i < packet.fields.size(); ++i) {
            if (packet.fields[i].type != FieldType::AutoInc)
                continue;
            try {
                row[i] = packet.TakeAutoInc();
            } catch (const PacketError& e) {
                ThrowWithContext(QStringLiteral("Do tabulky %1 nelze vložit řádek.").arg(table), e);
            }
        }
        CheckRequired(packet, row, table);
        packet.rows.push_back(row);
        // If the key column holds no integer, for example NULL, the key stays 0. A 64-bit value is
        // cut to int.
        key = 0;
        if (keyColumn >= 0) {
            if (const qint64* value = std::get_if<qint64>(&row[std::size_t(keyColumn)]))
                key = int(*value);
        }
    });
    LastId = key;
    // The statement text is passed as a lambda, so it is built only while the log is on.
    if (StatementLog)
        WriteStatementLog(zsk_insert, FileTableLogText([&] { return MakeInsertStatement(fields, table); }, QStringLiteral("INSERT INTO"), table));
}

void TZelXMLModel::Update(const TZelFields& fields, const TZelFields* where, const QString& table)
{
    ChangeTable(table, [&](DataPacket& packet) {
        // The filter is built first, so a WHERE list it refuses stops the update before any value
        // is converted.
        const TZelXMLFilter filter(where, packet, table);
        std::vector<std::pair<int, Value>> changes;
        for (const auto& field : fields) {
            // Fields that are unchanged, key fields and fields whose kind compares above
            // zft_smallint are left out.
            if (!field->Modified() || field->Kind() == zft_autoinc || field->Kind() > zft_smallint)
                continue;
            const int column = ColumnOf(packet, table, field->Name());
            const datapacket::Field& definition = packet.fields[std::size_t(column)];
            if (definition.type == FieldType::AutoInc)
                throw AbortError(QStringLiteral("Sloupec %1 tabulky %2 se čísluje sám a nelze jej přepsat.").arg(definition.name, table));
            // Every new value is converted before any row is touched, so a refused value leaves
            // all rows as they were.
            changes.emplace_back(column, CellOf(*field, definition, table));
        }
        for (Row& row : packet.rows) {
            if (!filter.Matches(row))
                continue;
            // The change is applied to a copy and checked for required columns before it replaces
            // the row. If no row matches, nothing changes and no error is raised.
            Row updated = row;
            for (const auto& [column, value] : changes)
                updated[std::size_t(column)] = value;
            CheckRequired(packet, updated, table);
            row = std::move(updated);
            break; // only the first row the filter picks
        }
    });
    if (StatementLog)
        WriteStatementLog(zsk_update, FileTableLogText([&] { return MakeUpdateStatement(fields, where, table); }, QStringLiteral("UPDATE"), table));
}

void TZelXMLModel::Delete(const TZelFields* where, const QString& table)
{
    ChangeTable(table, [&](DataPacket& packet) {
        // Every matching row is removed. No WHERE list, or one with no items, matches every row
        // and empties the table.
        const TZelXMLFilter filter(where, packet, table);
        packet.rows.erase(std::remove_if(packet.rows.begin(), packet.rows.end(), [&](const Row& row) { return filter.Matches(row); }),
                          packet.rows.end());
    });
    if (StatementLog)
        WriteStatementLog(zsk_delete, FileTableLogText([&] { return MakeDeleteStatement(where, table); }, QStringLiteral("DELETE FROM"), table));
}

void TZelXMLModel::Select(TZelSelector& selector)
{
    CheckNotFetching();
    TTvCursorGuard cursor;
    SetCurrentSelector(&selector);
    selector.Rows.Clear();
    if (selector.HasSQL())
        throw AbortError(QStringLiteral("Cannot using SQL for XML model!"));
    if (selector.FromTables.IsEmpty())
        throw std::logic_error("a query of an XML table names no table");
    const QString table = selector.FromTables.GetField(0)->Name();
    // Only the first FROM table is read. The packet is shared, so the probe, the result dataset
    // and a background fetch all read this one snapshot.
    const auto packet = std::make_shared<const DataPacket>(ReadTable(table));

    // The filter, then the exact text of every WHERE item in its column.
    const TZelXMLFilter filter(&selector.WhereFields, *packet, table);
    std::vector<int> candidates;
    for (std::size_t row = 0; row < packet->rows.size(); ++row) {
        if (filter.Matches(packet->rows[row]))
            candidates.push_back(int(row));
    }
    std::vector<int> visible;
    {
        // The selector's own WHERE check sees each candidate through a dataset seeked to that row,
        // and it may clear accept.
        TXmlDataSet probe(packet, candidates);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            probe.Seek(i);
            bool accept = true;
            selector.MatchWhere(probe, accept);
            if (accept)
                visible.push_back(candidates[i]);
        }
    }
    // The count covers rows that passed the filter and MatchWhere, before the display-text check.
    // It can therefore be larger than the number of rows added below.
    selector.SetRecordCount(int(visible.size()));
    if (StatementLog)
        WriteStatementLog(zsk_select, FileTableLogText([&] { return MakeSelectStatement(selector); }, QStringLiteral("SELECT FROM"), selector.FromTables.GetField(0)->Name()));

    // A row is also refused when its copy of the template lacks a WHERE column or shows another
    // text in it.
    const auto shownAsWhere = [&](const TZelFields& row) {
        for (const auto& item : selector.WhereFields) {
            // Finds the WHERE column in the row's copy by name. If it is missing or its display
            // text differs from the WHERE item's text, the row is refused.
            const TZelField* copy = row.FindField(item->Name());
            if (!copy || copy->GetDisplayText() != item->GetDisplayText())
                return false;
        }
        return true;
    };
    TZelRowTemplate rowTemplate(selector.ResultFields);
    auto dataset = std::make_unique<TXmlDataSet>(packet, visible);
    // For a background fetch every row is read once here only to apply the display-text check. The
    // fetch gets a fresh dataset of the rows that passed, and OnRow and OnDone are not called from
    // here.
    if (selector.Background) {
        std::vector<int> shown;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            dataset->Seek(i);
            std::unique_ptr<TZelFields> row = rowTemplate.NewRow();
            ReadRecord(*dataset, *row);
            if (shownAsWhere(*row))
                shown.push_back(visible[i]);
        }
        StartBackgroundFetch(selector, std::make_unique<TXmlDataSet>(packet, std::move(shown)));
        return;
    }
    for (; !dataset->Eof(); dataset->Next()) {
        // The busy cursor is set again for every row while the rows are read.
        BusyCursor().SetCursor(crSQLWait);
        std::unique_ptr<TZelFields> row = rowTemplate.NewRow();
        ReadRecord(*dataset, *row);
        if (!shownAsWhere(*row))
            continue;
        bool accept = true;
        // OnRow may refuse a row by clearing accept, and only accepted rows are added.
        if (selector.OnRow)
            selector.OnRow(*row, accept);
        if (accept)
            selector.Rows.Add(std::move(row));
    }
    if (selector.OnDone)
        selector.OnDone(selector);
}

void TZelXMLModel::ReadRecord(const TZelDataSet& dataset, TZelFields& fields)
{
    // After the base read, a NULL column clears its field. A column holding an empty text also
    // counts as NULL. A stream field loses its bytes and any other field gets the empty text.
    // Fields with no column are left as the base read them.
    TZelDBModel::ReadRecord(dataset, fields);
    for (const auto& field : fields) {
        const int column = dataset.FindColumn(field->Name());
        if (column < 0 || !dataset.IsNull(column))
            continue;
        if (auto* stream = dynamic_cast<TZelStreamField*>(field.get()))
            stream->Stream().clear();
        else
            field->SetText(QString());
    }
}

std::unique_ptr<TZelFields> TZelXMLModel::GetTableFields(const QString& table)
{
    const DataPacket packet = ReadTable(table);
    auto fields = std::make_unique<TZelFields>();
    for (const datapacket::Field& column : packet.fields) {
        const int kind = XmlColumnKind(column.type);
        // A column type with no field kind stops the whole list, unlike GetTableStructure, which
        // skips it.
        if (kind == zft_none)
            throw AbortError(QStringLiteral("**** Unknown data type ") + column.name);
        fields->AddField(column.name, kind);
    }
    return fields;
}

void TZelXMLModel::GetTableStructure(const QString& table, TZelTableProperties& properties)
{
    properties.Columns.Clear();
    properties.IndexRows.Clear();
    properties.SetTableName(table);
    const DataPacket packet = ReadTable(table);
    for (const datapacket::Field& column : packet.fields) {
        const int kind = XmlColumnKind(column.type);
        if (kind == zft_none)
            continue; // a column of a type the definitions have no kind for is left out
        // A number keeps its digits as the width and its decimals apart; other columns have a
        // width (strings) or none.
        const bool number = column.type == FieldType::Float || column.type == FieldType::Currency || column.type == FieldType::Bcd;
        // For example, a Float of width 10 with 2 decimals gives length 10 and scale 2, and a
        // String of width 40 gives length 40 and scale 0.
        const int length = column.width;
        const int scale = number ? column.decimals : 0;
        properties.Columns.AddTableField(column.name, kind, scale, length)->SetNotNull(column.required);
    }
}

void TZelXMLModel::RefreshTableNames()
{
    TableNames.clear();
    const QString folder = Directory.isEmpty() ? DatabaseFolder(Database) : Directory;
    // Only files named *.xml are listed, sorted by name without regard to case. "Orders.xml"
    // becomes "Orders".
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files)
        TableNames << file.chopped(kExtension.size());
}

void TZelXMLModel::CommitWork()
{
    if (!InBracket()) {
        // Outside a bracket nothing is held, so the base commit decides.
        TZelDBModel::CommitWork(); // fails as the base bracket does
        return;
    }
    // Every table's bytes are made before the first file is written, so a value the file cannot
    // hold stops the commit before anything reached the folder.
    std::vector<QByteArray> bytes;
    for (const auto& held : m_held) {
        try {
            bytes.push_back(held->packet.WriteBytes());
        } catch (const PacketError& e) {
            ThrowWithContext(QStringLiteral("Tabulku %1 nelze uložit.").arg(held->name), e);
        }
    }
    for (std::size_t i = 0; i < m_held.size(); ++i)
        SaveFileAtomically(m_held[i]->path, bytes[i]);
    // The held tables are dropped only after every file was written, and then the base commit
    // closes the bracket.
    m_held.clear();
    TZelDBModel::CommitWork();
}

void TZelXMLModel::RollbackWork()
{
    // The held copies are dropped unwritten, so the files keep what they had before the bracket.
    TZelDBModel::RollbackWork();
    m_held.clear();
}

void TZelXMLModel::CreateTableFile(const QString& fileName, const std::vector<TZelFieldDef>& fieldDefs)
{
    const QFileInfo info(fileName);
    // The table name is the file name without its last suffix, so "data/Orders.xml" gives
    // "Orders".
    const QString folder = DatabaseFolder(info.path());
    const QString table = info.completeBaseName();
    CheckTableFileName(table);
    // An existing table file is refused rather than overwritten.
    if (QFileInfo::exists(FolderFilePath(folder, info.fileName())))
        throw AbortError(QStringLiteral("Tabulka %1 již existuje.").arg(table));
    DataPacket packet;
    for (const TZelFieldDef& def : fieldDefs) {
        CheckIdentifier(def.Name);
        // A repeated column name is refused before anything is written.
        if (packet.FieldIndex(def.Name) >= 0)
            throw AbortError(QStringLiteral("Sloupec %1 je v tabulce %2 dvakrát.").arg(def.Name, table));
        datapacket::Field field;
        field.name = def.Name;
        field.required = def.Required;
        switch (def.DataType) {
        case TZelFieldDefType::Integer: field.type = FieldType::Integer; break;
        case TZelFieldDefType::SmallInt: field.type = FieldType::SmallInt; break;
        // Only String and Float take a size, and only Float takes a precision. All other types
        // ignore both.
        case TZelFieldDefType::String:
            field.type = FieldType::String;
            field.width = def.Size;
            break;
        case TZelFieldDefType::Date: field.type = FieldType::Date; break;
        case TZelFieldDefType::DateTime: field.type = FieldType::DateTime; break;
        case TZelFieldDefType::Float:
            field.type = FieldType::Float;
            field.width = def.Size;
            field.decimals = def.Precision;
            break;
        case TZelFieldDefType::AutoInc: field.type = FieldType::AutoInc; break;
        case TZelFieldDefType::Memo: field.type = FieldType::Memo; break;
        case TZelFieldDefType::Boolean: field.type = FieldType::Boolean; break;
        case TZelFieldDefType::Blob: field.type = FieldType::Blob; break;
        }
        packet.fields.push_back(field);
    }
    ForceDirs(folder);
    try {
        packet.Save(folder + info.fileName());
    } catch (const PacketError& e) {
        ThrowWithContext(QStringLiteral("Tabulku %1 nelze vytvořit.").arg(table), e);
    }
}

void TZelXMLModel::ForgetTable(const QString& table)
{
    const QString name = AsciiLower(table);
    // Drops the held copy of a table, so a later commit in the bracket does not write a deleted
    // table back.
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [&](const auto& held) { return held->name == name; }), m_held.end());
}

// ------------------------------------------------------------------------------------------------
// The dialect

TZelFieldDef TZelXMLTableProperties::AddFieldDef(const TZelTableField& column)
{
    // A stream column becomes a Blob both in the returned definition and in the last entry
    // FieldDefs holds after the base call.
    TZelFieldDef def = TZelXMLProperties::AddFieldDef(column);
    if (column.Kind() == zft_stream) {
        def.DataType = TZelFieldDefType::Blob;
        FieldDefs.back().DataType = TZelFieldDefType::Blob;
    }
    return def;
}

void TZelXMLTableProperties::DropTable()
{
    TZelDBModel& model = RequireModel();
    CheckTableFileName(TableName);
    auto* xml = dynamic_cast<TZelXMLModel*>(&model);
    // An XML model's own path is used when there is one. Otherwise the file name comes from the
    // table properties with the ".xml" suffix.
    const QString path = xml ? xml->TableFilePath(TableName) : TableFileName(kExtension);
    QFile file(path);
    // A missing file and a failed removal both throw, and the message names the path.
    if (!file.exists())
        throw AbortError(QStringLiteral("Tabulka %1 neexistuje (%2).").arg(TableName, path));
    if (!file.remove())
        throw AbortError(QStringLiteral("Soubor %1 nelze smazat: %2").arg(path, file.errorString()));
    if (xml)
        xml->ForgetTable(TableName);
}

void RegisterNativeXml()
{
    // Ties the "NATIVE-XML" model name and the "TZelXMLProperties" properties class name to the
    // factories that make them.
    RegisterModelFactory(QStringLiteral("NATIVE-XML"), [] { return std::make_unique<TZelXMLModel>(); });
    RegisterTablePropertiesClass(QStringLiteral("TZelXMLProperties"), [] { return std::make_unique<TZelXMLTableProperties>(); });
}

} // namespace beacon
