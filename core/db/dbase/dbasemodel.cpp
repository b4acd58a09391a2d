/*
 * Implements the NATIVE-DBF model over a folder of table files. Each table call resolves a file
 * with TableFileName, opens it through OpenTable, and lets the DbfTable close when its unique_ptr
 * goes. Reads go through TDbfDataSet, which walks the records, skips deleted ones and those the
 * selector's WHERE refuses, and decodes each column value only when it is first asked for. Writes
 * convert each field with ValueForColumn, whose Refuse turns a mismatch into an AbortError naming
 * the column. Update and Delete share ChangeRows, which checks the WHERE list, prepares one change
 * and lets DbfTable::rewrite apply it to each matching record.
 */
#include "db/dbase/dbasemodel.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "db/busycursor.h"
#include "db/connectiontypes.h"
#include "dbferror.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace beacon {

using dbf::DbfDecimal;
using dbf::DbfError;
using dbf::DbfField;
using dbf::DbfFieldClass;
using dbf::DbfTable;
using dbf::DbfValue;

namespace {

// Prefix of each failure to name or open a table; TableFileName and OpenTable put the table name
// after it, and the tests match on that start.
const QString kCannotOpen = QStringLiteral("nelze otevřít tabulku ");

// The date part comes from FormatSettings; the time of day is added only for a DateTime whose time
// is not zero. For msecs 9015000 the hours are 9015000/3600000 = 2, the minutes 150 % 60 = 30, the
// seconds 9015 % 60 = 15 and the milliseconds 0, giving 2:30:15. A DateTime at midnight returns
// the bare date number.
double DateTimeNumber(const DbfValue& value)
{
    const double date = FormatSettings::FromQDate(value.date);
    if (value.type != DbfValue::Type::DateTime || value.msecs == 0)
        return date;
    const int ms = value.msecs;
    return FormatSettings::ComposeDateTime(
        date, FormatSettings::EncodeTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000));
}

// A column value in the display form of the field kind its column reads as: what the select's
// WHERE items and the rows' fields compare with.
QString DisplayText(const DbfValue& value, int kind)
{
    // Null and Bytes both give an empty text, so a WHERE item can equal a blob column's value only
    // when its own display text is empty.
    switch (value.type) {
    case DbfValue::Type::Null: return QString();
    case DbfValue::Type::Text: return value.text;
    case DbfValue::Type::Number:
        // Under an integer kind, a decimal that toInteger can give prints without a fraction, so a
        // Numeric 11,0 holding 7 gives "7". Anything else falls through to the float form.
        if (kind == zft_integer || kind == zft_smallint || kind == zft_autoinc) {
            if (const std::optional<qint64> whole = value.number.toInteger())
                return QString::number(*whole);
        }
        return FloatToStr(value.number.toDouble());
    case DbfValue::Type::Integer: return QString::number(value.integer);
    case DbfValue::Type::Double: return FloatToStr(value.real);
    case DbfValue::Type::Date: return DateToStr(DateTimeNumber(value));
    case DbfValue::Type::DateTime: return DateTimeToStr(DateTimeNumber(value));
    // These are the same texts that ValueForColumn accepts back for a logical column.
    case DbfValue::Type::Logical: return value.logical ? QStringLiteral("1") : QStringLiteral("0");
    case DbfValue::Type::Bytes: return QString();
    }
    return QString();
}

// Always throws. The [[noreturn]] lets ValueForColumn call it at the end of a case without the
// switch falling into the next label.
[[noreturn]] void Refuse(const QString& table, const DbfField& column, const QString& text, const QString& why)
{
    throw AbortError(QStringLiteral("Hodnotu „%1“ nelze zapsat do sloupce %2 tabulky %3: %4.").arg(text, column.name, table, why));
}

// The value a field writes into a column of a table, converted for the column's type.
DbfValue ValueForColumn(const TZelField& field, const DbfField& column, const QString& table)
{
    // A stream field's bytes go only to Memo or Blob columns, and an empty stream is written as
    // null. Any other column refuses the field, quoting its text.
    if (field.Kind() == zft_stream) {
        const auto* stream = dynamic_cast<const TZelStreamField*>(&field);
        const QByteArray bytes = stream ? stream->GetStream() : QByteArray();
        if (column.fieldClass == DbfFieldClass::Memo || column.fieldClass == DbfFieldClass::Blob)
            return bytes.isEmpty() ? DbfValue() : DbfValue::ofBytes(bytes);
        Refuse(table, column, field.GetText(), QStringLiteral("data se ukládají jen do poznámek"));
    }
    // This check comes after the stream case, so an empty non-stream field writes a null whatever
    // the column's class.
    if (field.IsEmpty())
        return DbfValue();
    const QString text = field.GetDisplayText();
    switch (column.fieldClass) {
    case DbfFieldClass::Character:
    case DbfFieldClass::Memo:
    case DbfFieldClass::Blob: return DbfValue::ofText(text);
    case DbfFieldClass::Numeric:
    case DbfFieldClass::Integer:
    case DbfFieldClass::AutoIncrement:
    case DbfFieldClass::Double:
    case DbfFieldClass::Currency: {
        // Integer-like kinds, boolean included, first try the raw text as a 64-bit integer and
        // write it exactly. A text that fails this falls through to the decimal path.
        if (field.Kind() == zft_integer || field.Kind() == zft_smallint || field.Kind() == zft_autoinc ||
            field.Kind() == zft_boolean) {
            qint64 whole = 0;
            if (Fmt().TryStrToInt64(field.GetText(), whole))
                return DbfValue::ofInteger(whole);
        }
        // A decimal text as the user sees it ("1234,5", "1,5E-10") read as a decimal, not as a
        // double, so that rounding into the column's decimals rounds the digits shown.
        double unused = 0;
        // Example, with ',' as the decimal separator: TryStrToFloat accepts "1234,5", the replace
        // gives "1234.5", and DbfDecimal::parse reads it. A text that Fmt accepts but parse does
        // not ends in the refusal below.
        if (Fmt().TryStrToFloat(text, unused)) {
            QString decimal = text.trimmed();
            decimal.replace(Fmt().DecimalSeparator(), u'.');
            if (const std::optional<DbfDecimal> number = DbfDecimal::parse(decimal.toLatin1()))
                return DbfValue::ofNumber(*number);
        }
        Refuse(table, column, text, QStringLiteral("není to číslo"));
    }
    case DbfFieldClass::Date:
    case DbfFieldClass::DateTime: {
        double value = 0;
        // Date and datetime fields give their stored number. Any other kind must parse its display
        // text as a date-time, or the value is refused.
        if (field.Kind() == zft_date || field.Kind() == zft_datetime)
            value = field.GetAsDateTime();
        else if (!Fmt().TryStrToDateTime(text, value))
            Refuse(table, column, text, QStringLiteral("není to datum"));
        // A ConvertError from ToQDate or ToQTime becomes the refusal below instead of escaping as
        // a conversion error.
        try {
            const QDate date = FormatSettings::ToQDate(value);
            // A date field shows (and writes) its date alone.
            if (column.fieldClass == DbfFieldClass::Date && field.Kind() == zft_date)
                return DbfValue::ofDate(date);
            // Every other pairing writes a date-time, including a datetime field into a Date
            // column; the tests show that such a value with a time fails below the model.
            return DbfValue::ofDateTime(date, FormatSettings::ToQTime(value).msecsSinceStartOfDay());
        } catch (const ConvertError&) {
            Refuse(table, column, text, QStringLiteral("datum mimo roky 1 až 9999"));
        }
    }
    case DbfFieldClass::Logical: {
        // Matching is done on the ASCII upper-cased text, so "true", "t" and "TRUE" all give true.
        // The text is not trimmed here.
        const QString upper = AsciiUpper(text);
        if (upper == QLatin1String("1") || upper == QLatin1String("TRUE") || upper == QLatin1String("T"))
            return DbfValue::ofLogical(true);
        if (upper == QLatin1String("0") || upper == QLatin1String("FALSE") || upper == QLatin1String("F"))
            return DbfValue::ofLogical(false);
        Refuse(table, column, text, QStringLiteral("není to logická hodnota"));
    }
    // DBFColumnKind gives these classes -1. The message names the column's one-character type
    // code.
    case DbfFieldClass::NullFlags:
    case DbfFieldClass::Unsupported:
        Refuse(table, column, text, QStringLiteral("sloupce typu %1 neumíme zapisovat").arg(QChar::fromLatin1(column.type)));
    }
    // Reached only if fieldClass holds a value outside the enumerators; the refusal then carries
    // an empty reason.
    Refuse(table, column, text, QString());
}

// The rows of an open table as the model's dataset: live records only, those the filter refuses
// skipped, the columns that are left out not offered.
class TDbfDataSet final : public TZelDataSet
{
public:
    using Filter = std::function<bool(const TZelDataSet&)>;

    // Only columns with a field kind are exposed, so dataset column i maps to table column
    // m_columns[i]. Next() runs once here, so the dataset starts on its first accepted record, or
    // at Eof for an empty table.
    TDbfDataSet(std::unique_ptr<DbfTable> table, Filter filter)
        : m_table(std::move(table))
        , m_filter(std::move(filter))
    {
        for (std::size_t i = 0; i < m_table->fields().size(); ++i) {
            const int kind = DBFColumnKind(m_table->fields()[i]);
            if (kind >= 0) {
                m_columns.push_back(int(i));
                m_kinds.push_back(kind);
            }
        }
        Next();
    }

    int ColumnCount() const override { return int(m_columns.size()); }
    QString ColumnName(int column) const override { return Field(column).name; }
    int ColumnKind(int column) const override { return m_kinds.at(std::size_t(column)); }
    // Clamped to the int maximum. The count comes from the table and is not reduced by the filter,
    // so a selector can be told 50 rows and receive 25.
    int RecordCount() const override
    {
        return int(std::min<quint32>(m_table->recordCount(), quint32(std::numeric_limits<int>::max())));
    }
    bool Eof() const override { return !m_record; }

    // Each record clears the value cache before the filter runs, because the filter reads columns
    // through Value on this same dataset. A DbfError leaves the dataset at Eof before it is
    // rethrown.
    void Next() override
    {
        try {
            while ((m_record = m_table->next())) {
                m_values.assign(m_columns.size(), std::nullopt);
                if (!m_record->isDeleted() && (!m_filter || m_filter(*this)))
                    return;
            }
        } catch (const DbfError& e) {
            m_record.reset();
            throw AbortError(e.message());
        }
    }

    bool IsNull(int column) const override { return Value(column).isNull(); }

    // Doubles below 9.2e18 in magnitude, which fit qint64, are rounded by llround, so 2.5 gives 3.
    // The throw below is reached by non-finite or larger doubles, by decimals that toInteger
    // cannot give, and by unparsable text. Null and bytes read as 0.
    qint64 AsInteger(int column) const override
    {
        const DbfValue& value = Value(column);
        switch (value.type) {
        case DbfValue::Type::Integer: return value.integer;
        case DbfValue::Type::Number:
            if (const std::optional<qint64> whole = value.number.toInteger())
                return *whole;
            break;
        case DbfValue::Type::Double:
            if (std::isfinite(value.real) && std::fabs(value.real) < 9.2e18)
                return std::llround(value.real);
            break;
        case DbfValue::Type::Logical: return value.logical ? 1 : 0;
        case DbfValue::Type::Date:
        case DbfValue::Type::DateTime: return qint64(DateTimeNumber(value));
        case DbfValue::Type::Text: {
            qint64 whole = 0;
            if (Fmt().TryStrToInt64(value.text, whole))
                return whole;
            break;
        }
        default: return 0;
        }
        // The value is printed under zft_float, so a number keeps its fraction in the message.
        throw AbortError(QStringLiteral("Hodnota „%1“ sloupce %2 tabulky %3 není celé číslo.")
                             .arg(DisplayText(value, zft_float), Field(column).name, m_table->fileName()));
    }

    double AsFloat(int column) const override
    {
        const DbfValue& value = Value(column);
        switch (value.type) {
        // Text is parsed in the user's number format and fails naming the column; null and bytes
        // read as 0.
        case DbfValue::Type::Number: return value.number.toDouble();
        case DbfValue::Type::Integer: return double(value.integer);
        case DbfValue::Type::Double: return value.real;
        case DbfValue::Type::Logical: return value.logical ? 1 : 0;
        case DbfValue::Type::Date:
        case DbfValue::Type::DateTime: return DateTimeNumber(value);
        case DbfValue::Type::Text: {
            double number = 0;
            if (Fmt().TryStrToFloat(value.text, number))
                return number;
            throw AbortError(QStringLiteral("Hodnota „%1“ sloupce %2 tabulky %3 není číslo.")
                                 .arg(value.text, Field(column).name, m_table->fileName()));
        }
        default: return 0;
        }
    }

    double AsDateTime(int column) const override
    {
        const DbfValue& value = Value(column);
        // Numbers, integers and logicals go on to AsFloat, so they read as plain numbers.
        switch (value.type) {
        case DbfValue::Type::Date:
        case DbfValue::Type::DateTime: return DateTimeNumber(value);
        case DbfValue::Type::Text: {
            double number = 0;
            if (Fmt().TryStrToDateTime(value.text, number))
                return number;
            throw AbortError(QStringLiteral("Hodnota „%1“ sloupce %2 tabulky %3 není datum.")
                                 .arg(value.text, Field(column).name, m_table->fileName()));
        }
        case DbfValue::Type::Null:
        case DbfValue::Type::Bytes: return 0;
        default: return AsFloat(column);
        }
    }

    // The text follows the column's kind, so a Numeric 11,0 column prints "7" rather than a float
    // form.
    QString AsText(int column) const override { return DisplayText(Value(column), ColumnKind(column)); }

    QByteArray AsBytes(int column) const override
    {
        const DbfValue& value = Value(column);
        // A value carrying bytes returns them as stored, even when its type is not Bytes; any
        // other value returns its display text as UTF-8.
        if (value.type == DbfValue::Type::Bytes || !value.bytes.isEmpty())
            return value.bytes;
        return AsText(column).toUtf8();
    }

    bool AsBoolean(int column) const override
    {
        const DbfValue& value = Value(column);
        switch (value.type) {
        case DbfValue::Type::Logical: return value.logical;
        case DbfValue::Type::Integer: return value.integer != 0;
        case DbfValue::Type::Number: return !value.number.isZero();
        case DbfValue::Type::Double: return value.real != 0;
        case DbfValue::Type::Text: {
            // The text is trimmed here, unlike the logical parsing in ValueForColumn. Anything
            // other than "1", "T" or "TRUE" is false.
            const QString upper = AsciiUpper(value.text.trimmed());
            return upper == QLatin1String("1") || upper == QLatin1String("T") || upper == QLatin1String("TRUE");
        }
        default: return false;
        }
    }

private:
    const DbfField& Field(int column) const { return m_table->fields()[std::size_t(m_columns.at(std::size_t(column)))]; }

    // The column's value in the current record, decoded once.
    const DbfValue& Value(int column) const
    {
        std::optional<DbfValue>& slot = m_values.at(std::size_t(column));
        // Next resets every slot, so each column is decoded at most once per record. The damage
        // loop runs right after a decode, so what the table reports for that value reaches the log
        // at once.
        if (!slot) {
            // Reading at Eof, including after a failed Next, is a programming error, not a data
            // error, so it throws logic_error rather than AbortError.
            if (!m_record)
                throw std::logic_error("TDbfDataSet: no current record");
            try {
                slot = m_record->value(m_columns[std::size_t(column)]);
            } catch (const DbfError& e) {
                throw AbortError(e.message());
            }
            // A value read only in part is shown as far as it goes, and said in the log.
            for (const QString& damage : m_table->takeDamage())
                WriteLog(damage);
        }
        return *slot;
    }

    std::unique_ptr<DbfTable> m_table;
    Filter m_filter;
    std::vector<int> m_columns; // table column of each dataset column
    // Field kind of each dataset column, parallel to m_columns.
    std::vector<int> m_kinds;
    // Empty means Eof.
    std::optional<dbf::DbfRecord> m_record;
    // One slot per dataset column, refilled with nullopt for each record. It is mutable because
    // the const readers fill it.
    mutable std::vector<std::optional<DbfValue>> m_values;
};

} // namespace

// For a Numeric column, type 'F' or any decimals gives float; otherwise a length up to 6 gives
// smallint and a longer one integer. An 'N' of length 11, the Integer default in CreateTableFile,
// reads as integer; one of length 6 reads as smallint. Columns given -1 are left out of datasets,
// field lists, structures and WHERE conditions.
int DBFColumnKind(const DbfField& field)
{
    switch (field.fieldClass) {
    case DbfFieldClass::Character: return zft_string;
    case DbfFieldClass::Numeric:
        if (field.type == 'F' || field.decimals > 0)
            return zft_float;
        return field.length <= 6 ? zft_smallint : zft_integer;
    case DbfFieldClass::Date: return zft_date;
    case DbfFieldClass::Logical: return zft_boolean;
    case DbfFieldClass::Memo: return zft_memo;
    case DbfFieldClass::Blob: return zft_stream;
    case DbfFieldClass::Integer: return zft_integer;
    case DbfFieldClass::AutoIncrement: return zft_autoinc;
    case DbfFieldClass::Double:
    case DbfFieldClass::Currency: return zft_float;
    case DbfFieldClass::DateTime: return zft_datetime;
    case DbfFieldClass::NullFlags:
    case DbfFieldClass::Unsupported: return -1;
    }
    return -1;
}

TZelDBFModel::TZelDBFModel() = default;

// A background fetch holds a dataset that Select handed over, so it is stopped before the model
// goes.
TZelDBFModel::~TZelDBFModel()
{
    CancelFetch();
}

// Only the folder is checked here; no table is opened. Directory takes the checked path, so later
// calls use exactly this folder.
void TZelDBFModel::Connect()
{
    if (Database.isEmpty())
        throw AbortError(QStringLiteral("Složka tabulek dBase není zadána."));
    if (!QFileInfo(Database).isDir())
        throw AbortError(QStringLiteral("Složka tabulek dBase %1 neexistuje.").arg(Database));
    Directory = Database;
}

void TZelDBFModel::Disconnect()
{
    CancelFetch();
}

bool TZelDBFModel::InTransaction() const
{
    return false;
}

void TZelDBFModel::BeginWork() {}

void TZelDBFModel::CommitWork() {}

void TZelDBFModel::RollbackWork() {}

// The model makes no keys; an auto-increment column is numbered by the table layer, as the Visual
// FoxPro test shows.
int TZelDBFModel::NextId(const QString&)
{
    return 0;
}

// "zbozi" becomes zbozi.dbf, and FindFileIgnoringCase also finds ZBOZI.DBF. "../ven" or "a/b" fail
// before the disk is touched. When no file is found, the path built from the name as given is
// returned, and opening it then fails in the table layer.
QString TZelDBFModel::TableFileName(const QString& table) const
{
    // The name becomes part of a path: it must stay inside the folder.
    if (table.isEmpty() || table == QLatin1String(".") || table == QLatin1String("..") || table.contains(u'/') ||
        table.contains(u'\\') || table.contains(QChar(0)))
        throw AbortError(kCannotOpen + table + QStringLiteral("\r\nNeplatné jméno tabulky."));
    // Directory is set by Connect; Database is the fallback before connecting.
    const QString folder = Directory.isEmpty() ? Database : Directory;
    const QString name = table + QStringLiteral(".dbf");
    const QString found = dbf::FindFileIgnoringCase(folder, name);
    return found.isEmpty() ? QDir(folder).filePath(name) : found;
}

// Select and the field and structure queries open for reading, while inserts and changes open for
// read-write. ThrowWithContext puts the table layer's message after kCannotOpen and the table
// name.
std::unique_ptr<DbfTable> TZelDBFModel::OpenTable(const QString& table, bool forWriting) const
{
    const QString fileName = TableFileName(table);
    try {
        return std::make_unique<DbfTable>(fileName, forWriting ? DbfTable::Access::ReadWrite : DbfTable::Access::Read,
                                          CodePage.toLatin1());
    } catch (const DbfError& e) {
        ThrowWithContext(kCannotOpen + table, e);
    }
}

// CheckNotFetching comes first, so no select starts while a background fetch still uses the model.
// Rows are cleared before the other checks, so a failed select leaves no stale rows.
void TZelDBFModel::Select(TZelSelector& selector)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
    selector.Rows.Clear();
    if (selector.HasSQL())
        throw AbortError(QStringLiteral("Cannot using SQL for DBF model!"));
    if (selector.FromTables.IsEmpty())
        throw AbortError(kCannotOpen + QStringLiteral("\r\nDotaz neuvádí žádnou tabulku."));
    // Only the first FROM table is read; any other entries are ignored.
    const QString table = selector.FromTables.GetField(0)->Name();
    // The filter runs MatchWhere for every live record the dataset reads, starting inside the
    // constructor, which already looks for the first accepted record. It captures the selector by
    // reference, so the selector must outlive the dataset, in the background too.
    auto dataset = std::make_unique<TDbfDataSet>(OpenTable(table, false), [&selector](const TZelDataSet& rows) {
        bool accept = true;
        selector.MatchWhere(rows, accept);
        return accept;
    });
    // Set before any row is read, from the unfiltered count; the tests see OnRecordCount receive 3
    // for three rows.
    selector.SetRecordCount(dataset->RecordCount());
    // The dataset is handed over and the call returns at once. OnDone then comes from the fetch,
    // which is what the background test waits for.
    if (selector.Background) {
        StartBackgroundFetch(selector, std::move(dataset));
        return;
    }

    TTvCursorGuard cursor(crSQLWait);
    // A row is also refused when a field of the row made from the template shows another text
    // than its WHERE item (or the template has no such field); the caller's OnRow sees only the
    // rows that pass.
    struct RestoreOnRow
    {
        TZelSelector& selector;
        TZelSelector::RowEvent saved;
        ~RestoreOnRow() { selector.OnRow = std::move(saved); }
    } restore{selector, selector.OnRow};
    // callerOnRow refers into restore, which lives until this function ends, so the wrapper stays
    // valid through ReadRows. The destructor of restore puts the caller's handler back even when
    // ReadRows throws.
    const TZelSelector::RowEvent& callerOnRow = restore.saved;
    const TZelFields& where = selector.WhereFields;
    // For example, a WHERE item ident "2" passes a row whose ident field displays "2" on to the
    // caller's OnRow. A row without an ident field, as when only nazev is selected, is refused.
    // The item's operator is never looked at.
    selector.OnRow = [&where, &callerOnRow](TZelFields& row, bool& accept) {
        for (const auto& item : where) {
            const TZelField* field = row.FindField(item->Name());
            if (!field || field->GetDisplayText() != item->GetDisplayText()) {
                accept = false;
                return;
            }
        }
        if (callerOnRow)
            callerOnRow(row, accept);
    };
    ReadRows(selector, *dataset);
    // The table file is closed before OnDone runs.
    dataset.reset();
    if (selector.OnDone)
        selector.OnDone(selector);
}

void TZelDBFModel::Insert(TZelFields& fields, const QString& table)
{
    CheckNotFetching();
    // Every field is converted before append, so an unknown column or a refused value fails with
    // the file untouched.
    std::unique_ptr<DbfTable> file = OpenTable(table, true);
    std::vector<DbfValue> values(file->fields().size());
    for (const auto& field : fields) {
        // Fields of kinds ordered after zft_smallint are skipped, and their columns, like those no
        // field names, keep a default DbfValue.
        if (field->Kind() > zft_smallint)
            continue;
        const int column = file->findField(field->Name());
        if (column < 0)
            throw AbortError(QStringLiteral("Tabulka %1 nemá sloupec %2.").arg(table, field->Name()));
        values[std::size_t(column)] = ValueForColumn(*field, file->fields()[std::size_t(column)], table);
    }
    try {
        file->append(values);
    } catch (const DbfError& e) {
        throw AbortError(e.message());
    }
    // Reset even when the table numbered an auto-increment column, since the model reports no
    // keys.
    LastId = 0;
}

int TZelDBFModel::ChangeRows(const TZelFields* where, const QString& table,
                             const std::function<void(DbfTable&, dbf::DbfRecordChange&)>& change)
{
    CheckNotFetching();
    // Only what the back-end evaluates exactly: equality of every item.
    if (where) {
        // Every item must use "=", and every item except the last must be joined to the next by
        // AND; the last item's connective is not read. Both ident > 1 and ident = 1 OR ident = 2
        // throw here, before the file is opened.
        for (int i = 0; i < where->Count(); ++i) {
            const TZelField& item = *where->GetField(i);
            const bool last = i == where->Count() - 1;
            if (item.Operator().trimmed() != QLatin1String("=") ||
                (!last && AsciiUpper(item.Connective().trimmed()) != QLatin1String("AND"))) {
                throw AbortError(QStringLiteral("V tabulkách dBase lze měnit a mazat jen řádky určené rovností sloupců "
                                                "spojenou AND; podmínku „%1 %2“ nelze použít.")
                                     .arg(item.Name(), item.Operator()));
            }
        }
    }
    std::unique_ptr<DbfTable> file = OpenTable(table, true);
    // The display texts are taken once here, and each record is then compared by column index
    // rather than by name.
    std::vector<std::pair<int, QString>> conditions; // table column, display text wanted
    if (where) {
        for (const auto& item : *where) {
            const int column = file->findField(item->Name());
            // Columns with no field kind are rejected as well, since their values are never shown
            // for comparison.
            if (column < 0 || DBFColumnKind(file->fields()[std::size_t(column)]) < 0)
                throw AbortError(QStringLiteral("Tabulka %1 nemá sloupec %2.").arg(table, item->Name()));
            conditions.emplace_back(column, item->GetDisplayText());
        }
    }
    // The change is built once, before rewrite, so a value ValueForColumn refuses fails before any
    // record is touched. Every matching record receives a copy of the same change.
    dbf::DbfRecordChange prepared;
    change(*file, prepared);
    try {
        // The callback returns false to keep a record unchanged, or true with the prepared change.
        // With no WHERE list, conditions is empty and every record offered matches. Update and
        // Delete drop the returned value.
        return file->rewrite([&](const dbf::DbfRecord& record, dbf::DbfRecordChange& result) {
            for (const auto& [column, wanted] : conditions) {
                // The record's value is shown under the column's own kind, exactly as a select
                // shows it, so the text "2" matches a Numeric 11,0 holding 2.
                const int kind = DBFColumnKind(file->fields()[std::size_t(column)]);
                if (DisplayText(record.value(column), kind) != wanted)
                    return false;
            }
            result = prepared;
            return true;
        });
    } catch (const DbfError& e) {
        throw AbortError(e.message());
    }
}

void TZelDBFModel::Update(const TZelFields& fields, const TZelFields* where, const QString& table)
{
    // change.values holds one slot per table column. Columns that no field names keep a default
    // DbfValue, and the tests show that such columns keep their stored values.
    ChangeRows(where, table, [&](DbfTable& file, dbf::DbfRecordChange& change) {
        change.values.resize(file.fields().size());
        for (const auto& field : fields) {
            if (field->Kind() > zft_smallint)
                continue;
            const int column = file.findField(field->Name());
            if (column < 0)
                throw AbortError(QStringLiteral("Tabulka %1 nemá sloupec %2.").arg(table, field->Name()));
            change.values[std::size_t(column)] = ValueForColumn(*field, file.fields()[std::size_t(column)], table);
        }
    });
}

void TZelDBFModel::Delete(const TZelFields* where, const QString& table)
{
    // Only remove is set. With where null, every record the rewrite offers is deleted.
    ChangeRows(where, table, [](DbfTable&, dbf::DbfRecordChange& change) { change.remove = true; });
}

std::unique_ptr<TZelFields> TZelDBFModel::GetTableFields(const QString& table)
{
    std::unique_ptr<DbfTable> file = OpenTable(table, false);
    auto fields = std::make_unique<TZelFields>();
    for (const DbfField& column : file->fields()) {
        const int kind = DBFColumnKind(column);
        if (kind >= 0)
            fields->AddField(column.name, kind);
    }
    return fields;
}

// Both lists are cleared first, so nothing from an earlier table remains. IndexRows stays empty.
void TZelDBFModel::GetTableStructure(const QString& table, TZelTableProperties& properties)
{
    properties.Columns.Clear();
    properties.IndexRows.Clear();
    properties.SetTableName(table);
    std::unique_ptr<DbfTable> file = OpenTable(table, false);
    for (const DbfField& column : file->fields()) {
        const int kind = DBFColumnKind(column);
        if (kind < 0)
            continue;
        // Characters and numbers have a length (and decimals); the other types a fixed size.
        const bool sized = column.fieldClass == DbfFieldClass::Character || column.fieldClass == DbfFieldClass::Numeric;
        // Character 20 gives length 20 and scale 0, and Numeric 10,2 gives 10 and 2. A date column
        // gives 0 and 0, as the structure test reads back.
        properties.Columns.AddTableField(column.name, kind, sized ? column.decimals : 0, sized ? column.length : 0);
    }
}

void TZelDBFModel::RefreshTableNames()
{
    const QString folder = Directory.isEmpty() ? Database : Directory;
    QStringList names;
    // Hidden files count too, and names sort without regard to case, so CIZI comes before
    // udalosti.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        // A file named only ".dbf" is not listed, because its table name would be empty.
        if (file.size() > 4 && file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            names << file.chopped(4);
    }
    TableNames = names;
}

void TZelDBFModel::CreateTableFile(const QString& fileName, const std::vector<TZelFieldDef>& fieldDefs)
{
    // Character takes def.Size as given. Integer, SmallInt and Float use def.Size when it is
    // positive, otherwise 11, 6 or 20, and Float takes def.Precision decimals. Date, datetime,
    // logical, memo and auto-increment columns set no length here.
    std::vector<dbf::DbfNewColumn> columns;
    for (const TZelFieldDef& def : fieldDefs) {
        dbf::DbfNewColumn column;
        column.name = def.Name;
        switch (def.DataType) {
        case TZelFieldDefType::String:
            column.type = 'C';
            column.length = def.Size;
            break;
        case TZelFieldDefType::Integer:
            column.type = 'N';
            column.length = def.Size > 0 ? def.Size : 11; // every 32-bit number with its sign
            break;
        case TZelFieldDefType::SmallInt:
            column.type = 'N';
            column.length = def.Size > 0 ? def.Size : 6;
            break;
        case TZelFieldDefType::Float:
            column.type = 'F';
            column.length = def.Size > 0 ? def.Size : 20;
            column.decimals = def.Precision;
            break;
        case TZelFieldDefType::Date: column.type = 'D'; break;
        case TZelFieldDefType::DateTime: column.type = 'T'; break;
        case TZelFieldDefType::Boolean: column.type = 'L'; break;
        case TZelFieldDefType::Memo: column.type = 'M'; break;
        case TZelFieldDefType::Blob:
            // A blob is written as a binary memo, and the structure test reads it back with the
            // memo kind, not the stream kind.
            column.type = 'M';
            column.binary = true;
            break;
        case TZelFieldDefType::AutoInc:
            column.type = 'I';
            column.autoIncrement = true;
            break;
        }
        columns.push_back(column);
    }
    try {
        DbfTable::create(fileName, columns, CodePage.toLatin1());
    } catch (const DbfError& e) {
        throw AbortError(e.message());
    }
}

void RegisterNativeDBF()
{
    // The factory gives a new model for each connection of this type.
    RegisterModelFactory(QStringLiteral("NATIVE-DBF"), [] { return std::make_unique<TZelDBFModel>(); });
}

} // namespace beacon
