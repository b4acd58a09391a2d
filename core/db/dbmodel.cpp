/*
 * Holds the generic database model and the row lists and selectors it fills. A selector's Execute
 * hands it to the model. SelectSQL opens a dataset and then either reads every row at once or
 * passes the dataset to a background thread that calls FetchNext once per row and EndFetch at the
 * end. Read rows go into a TZelRows list, either as made field rows or kept compactly in a row
 * store and made only when asked for. The model tracks one current selector, and each side clears
 * its link to the other when destroyed. Operations a back-end does not provide throw through
 * NotSupported.
 */
#include "db/dbmodel.h"

#include "base/formatsettings.h"
#include "db/backgroundfetch.h"
#include "db/rowstore.h"
#include "db/scripttext.h"

#include <stdexcept>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <limits>
#include <typeinfo>
#include <utility>

namespace beacon {

namespace {
Q_LOGGING_CATEGORY(lcModel, "beacon.model")
}

// ------------------------------------------------------------------------------------------------
// Datasets and rows

TZelDataSet::~TZelDataSet() = default;

// A short write is an error: the whole byte range must reach the device, otherwise an AbortError
// carrying the device's error string is thrown.
void WriteAll(QIODevice& out, QByteArrayView bytes)
{
    if (out.write(bytes.data(), bytes.size()) != bytes.size())
        throw AbortError(QStringLiteral("Zápis obsahu selhal: %1").arg(out.errorString()));
}

void TZelDataSet::WriteBytesTo(int column, QIODevice& out) const
{
    WriteAll(out, AsBytes(column));
}

// Builds, once per dataset, a lower-cased name-to-column index plus a field name for each column
// that keeps names unique. For columns "a", "a", "a_2": the second "a" tries "a_2", which is some
// column's own name, so it becomes "a_3". The third keeps "a_2". A name is checked against the
// own-name set so that renaming an earlier duplicate cannot take a name a later column needs.
void TZelDataSet::IndexColumns() const
{
    if (m_indexed)
        return;
    const int count = ColumnCount();
    // Collected before any renaming, so a suffix is never given that a later column already
    // carries as its own name.
    QSet<QString> own; // every column's own name
    for (int column = 0; column < count; ++column)
        own.insert(AsciiLower(ColumnName(column)));
    m_fieldNames.clear();
    for (int column = 0; column < count; ++column) {
        const QString name = ColumnName(column);
        QString fieldName = name;
        if (m_columnIndex.contains(AsciiLower(name))) {
            for (int n = 2;; ++n) {
                fieldName = name + u'_' + QString::number(n);
                const QString key = AsciiLower(fieldName);
                if (!own.contains(key) && !m_columnIndex.contains(key))
                    break;
            }
        }
        m_columnIndex.insert(AsciiLower(fieldName), column);
        m_fieldNames << fieldName;
    }
    m_indexed = true;
}

// Returns an empty string for a column outside the range.
QString TZelDataSet::FieldName(int column) const
{
    IndexColumns();
    return m_fieldNames.value(column);
}

// Matching ignores ASCII case and tries the field names from IndexColumns, so a renamed duplicate
// is found as "a_3". If that fails, only the part after the last dot is tried: "t.Name" looks up
// "name", and "s.t.Name" also looks up only "name". The result is -1 when nothing matches.
int TZelDataSet::FindColumn(const QString& name) const
{
    IndexColumns();
    const QString wanted = AsciiLower(name);
    const auto it = m_columnIndex.constFind(wanted);
    if (it != m_columnIndex.constEnd())
        return it.value();
    const qsizetype dot = wanted.lastIndexOf(u'.');
    if (dot >= 0)
        return FindColumn(wanted.mid(dot + 1));
    return -1;
}

TZelRows::TZelRows() = default;

// The qualified call keeps a derived override of Clear from being chosen during destruction.
TZelRows::~TZelRows()
{
    TZelRows::Clear();
}

TZelFields* TZelRows::GetRow(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("TZelRows::GetRow: index out of range");
    // Makes the row from the store first if it has not been made yet, so the returned pointer
    // stays owned by the list.
    return Made(static_cast<std::size_t>(index)).get();
}

// Store row N lives in slot m_storeBase + N. With 3 rows added before a store of 5 was adopted,
// slot 5 is made from store row 2. The made row replaces the empty slot, so later calls return the
// same object.
const std::unique_ptr<TZelFields>& TZelRows::Made(std::size_t index) const
{
    if (Stored(index))
        m_items[index] = m_store->MakeRow(static_cast<int>(index - m_storeBase));
    return m_items[index];
}

// Only rows that came from a store are dropped, because they can be made again from it. A row
// added with Add has no other copy and is kept.
void TZelRows::ForgetMade(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("TZelRows::ForgetMade: index out of range");
    const auto at = static_cast<std::size_t>(index);
    if (m_store && at >= m_storeBase)
        m_items[at].reset();
}

// Every stored row is made before the store is dropped, so the returned items are complete and the
// list is left empty.
TZelRows::Items TZelRows::TakeAll()
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        Made(i);
    m_store.reset();
    return std::exchange(m_items, Items());
}

void TZelRows::AdoptStore(std::unique_ptr<TZelRowStore> store)
{
    if (m_store)
        throw std::logic_error("TZelRows::AdoptStore: the list already holds a store");
    // Store rows follow every row already in the list, which gives the offset used to map slots to
    // store rows.
    m_storeBase = m_items.size();
    // Empty slots stand for the store's rows until they are made. Only one store per list is
    // allowed, hence the check above.
    m_items.resize(m_items.size() + static_cast<std::size_t>(store->Count()));
    m_store = std::move(store);
}

TZelFields* TZelRows::Add(std::unique_ptr<TZelFields> row)
{
    m_items.push_back(std::move(row));
    return m_items.back().get();
}

void TZelRows::Clear()
{
    // Rows are destroyed from the back before the store, which made rows may have come from.
    while (!m_items.empty())
        m_items.pop_back();
    m_store.reset();
}

void TZelRows::Assign(const TZelRows& other)
{
    if (&other == this)
        return;
    Clear();
    for (std::size_t i = 0; i < other.m_items.size(); ++i) {
        // A row the other list has not made is made for the copy only: the copy of a made row is
        // what a copy always was, and the other list stays as compact as it was.
        std::unique_ptr<TZelFields> made;
        if (other.Stored(i))
            made = other.m_store->MakeRow(static_cast<int>(i - other.m_storeBase));
        const TZelFields& row = made ? *made : *other.m_items[i];
        auto copy = std::make_unique<TZelFields>();
        copy->Assign(row);
        m_items.push_back(std::move(copy));
    }
}

// Stored rows are compared through the store's text without making them, so a search over compact
// rows stays compact. The first matching index is returned, or -1. A row lacking the field never
// matches.
int TZelRows::Find(const QString& name, const QString& text) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (Stored(i)) {
            QString stored;
            if (m_store->TextOf(static_cast<int>(i - m_storeBase), name, stored) && stored == text)
                return static_cast<int>(i);
            continue;
        }
        const TZelField* field = m_items[i]->FindField(name);
        if (field && field->GetText() == text)
            return static_cast<int>(i);
    }
    return -1;
}

// Bounds-checks the row, then reads a stored row straight from the store (no row object made) or a
// made row through its field. Both accessor families must return the same type for the deduced
// return type.
template <typename FromStore, typename FromField>
auto TZelRows::ReadValue(int row, int field, FromStore&& fromStore, FromField&& fromField) const
{
    if (row < 0 || row >= Count())
        throw std::out_of_range("TZelRows: row index out of range");
    const std::size_t index = static_cast<std::size_t>(row);
    if (Stored(index))
        return fromStore(*m_store, static_cast<int>(index - m_storeBase), field);
    return fromField(*m_items[index]->GetField(field));
}

// An out-of-range row falls through to GetRow, which throws std::out_of_range.
int TZelRows::FieldCount(int row) const
{
    if (row >= 0 && row < Count() && Stored(static_cast<std::size_t>(row)))
        return m_store->FieldCount();
    return GetRow(row)->Count();
}

int TZelRows::FieldIndex(int row, const QString& name) const
{
    if (row >= 0 && row < Count() && Stored(static_cast<std::size_t>(row)))
        return m_store->FieldIndex(name);
    const TZelFields& fields = *GetRow(row);
    return fields.IndexOf(fields.FindField(name));
}

int TZelRows::FieldKind(int row, int field) const
{
    return ReadValue(
        row, field, [](TZelRowStore& store, int, int at) { return store.Kind(at); },
        [](const TZelField& f) { return f.Kind(); });
}

bool TZelRows::IsEmpty(int row, int field) const
{
    return ReadValue(
        row, field, [](TZelRowStore& store, int at, int f) { return store.IsEmpty(at, f); },
        [](const TZelField& f) { return f.IsEmpty(); });
}

QString TZelRows::Text(int row, int field) const
{
    return ReadValue(
        row, field, [](TZelRowStore& store, int at, int f) { return store.Text(at, f); },
        [](const TZelField& f) { return f.GetText(); });
}

int TZelRows::Integer(int row, int field) const
{
    return ReadValue(
        row, field, [](TZelRowStore& store, int at, int f) { return store.Integer(at, f); },
        [](const TZelField& f) { return f.GetAsInteger(); });
}

double TZelRows::Float(int row, int field) const
{
    return ReadValue(
        row, field, [](TZelRowStore& store, int at, int f) { return store.Float(at, f); },
        [](const TZelField& f) { return f.GetAsFloat(); });
}

double TZelRows::DateTime(int row, int field) const
{
    return ReadValue(
        row, field, [](TZelRowStore& store, int at, int f) { return store.DateTime(at, f); },
        [](const TZelField& f) { return f.GetAsDateTime(); });
}

// ------------------------------------------------------------------------------------------------
// Selectors

TZelSQL::TZelSQL(TZelDBModel* model)
    : Model(model)
{
}

// Stops the thread before the model is told, so no fetch step runs against a selector the model no
// longer knows. The model is only told when it still marks this selector current.
TZelSQL::~TZelSQL()
{
    if (FetchThread)
        FetchThread->Stop();
    if (m_current && Model)
        Model->ForgetSelector(this);
}

bool TZelSQL::Fetching() const
{
    return FetchThread && FetchThread->Active();
}

TZelSelector::TZelSelector(TZelDBModel* model)
    : TZelSQL(model)
{
}

// The derived destructor runs before TZelSQL's, so this stop happens while Rows and the other
// lists of this class still exist. The base class stop would come too late.
TZelSelector::~TZelSelector()
{
    // Stop a fetch before the rows and lists it fills are gone.
    if (FetchThread)
        FetchThread->Stop();
}

// The parameter list is made on first use, so a selector without parameters never allocates one.
TZelFields& TZelSelector::GetParams()
{
    if (!m_params)
        m_params = std::make_unique<TZelFields>();
    return *m_params;
}

void TZelSelector::Execute()
{
    if (!Model)
        throw AbortError(QStringLiteral("The query has no database model"));
    // The SQL lines are normalised and stripped of comments before the model sees them, and rows
    // of an earlier run are dropped.
    SQL = StripSQLComments(SplitLinesAtCR(SQL));
    Rows.Clear();
    // Without SQL of its own, the result template is just the select fields, and OnFieldsReady
    // fires before the model runs the select.
    if (!HasSQL()) {
        ResultFields.Assign(SelectFields);
        DoFieldsReady();
    }
    Model->Select(*this);
}

// ResultFields, SQL and parameters are left as they are.
void TZelSelector::Clear()
{
    Rows.Clear();
    WhereFields.Clear();
    GroupFields.Clear();
    OrderFields.Clear();
    SelectFields.Clear();
    FromTables.Clear();
}

void TZelSelector::SetRecordCount(int count)
{
    // RecordCount is clamped to zero or more, while the callback gets the value as passed. For -1,
    // RecordCount becomes 0 and OnRecordCount sees -1.
    RecordCount = count < 0 ? 0 : count;
    if (OnRecordCount)
        OnRecordCount(count);
}

void TZelSelector::DoFieldsReady()
{
    if (OnFieldsReady)
        OnFieldsReady(ResultFields);
}

// Every where field must match the dataset's text in the column of the same name, compared with
// the field's display text. A missing column rejects the row. An empty WhereFields accepts all
// rows.
void TZelSelector::MatchWhere(const TZelDataSet& dataset, bool& accept) const
{
    accept = true;
    for (const auto& field : WhereFields) {
        const int column = dataset.FindColumn(field->Name());
        if (column < 0 || dataset.AsText(column) != field->GetDisplayText()) {
            accept = false;
            return;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The model

TZelDBModel::TZelDBModel() = default;

TZelDBModel::~TZelDBModel()
{
    // The selector's flag is cleared so its destructor does not call ForgetSelector on this
    // destroyed model.
    CancelFetch();
    if (m_currentSelector)
        m_currentSelector->m_current = false;
}

bool TZelDBModel::Fetching() const
{
    // Counts as busy while a dataset is held for fetching or the current selector's thread is
    // still active.
    return m_fetchDataSet != nullptr || (m_currentSelector && m_currentSelector->Fetching());
}

void TZelDBModel::NotSupported(const char* operation) const
{
    const QString type = ConnectionType.isEmpty() ? QStringLiteral("this connection") : ConnectionType;
    throw AbortError(QStringLiteral("%1 is not supported by %2").arg(QLatin1String(operation), type));
}

// Rollback errors are logged and swallowed so the failure that led here is the one that
// propagates. With no open transaction, RollbackWork throws, and that too only ends in the log.
void TZelDBModel::RollbackAfterFailure()
{
    try {
        RollbackWork();
    } catch (const std::exception& e) {
        qCWarning(lcModel) << "rolling back after a failure failed:" << e.what();
    }
}

void TZelDBModel::CheckNotFetching() const
{
    if (Fetching())
        throw AbortError(QStringLiteral("The database connection is busy reading rows in the background"));
}

void TZelDBModel::CancelFetch()
{
    // Stopping the thread first keeps it from reading the dataset that is released below.
    if (m_currentSelector) {
        if (m_currentSelector->FetchThread)
            m_currentSelector->FetchThread->Stop();
        m_currentSelector->Background = false;
    }
    m_fetchDataSet.reset();
}

void TZelDBModel::SetCurrentSelector(TZelSelector* selector)
{
    // Only one selector carries the current flag at a time.
    if (m_currentSelector && m_currentSelector != selector)
        m_currentSelector->m_current = false;
    m_currentSelector = selector;
    if (selector)
        selector->m_current = true;
}

void TZelDBModel::ForgetSelector(TZelSQL* selector)
{
    // A selector that is not current has nothing here to forget. The fetch dataset belongs to the
    // current selector and goes with it.
    if (static_cast<TZelSQL*>(m_currentSelector) != selector)
        return;
    m_fetchDataSet.reset();
    m_currentSelector = nullptr;
}

void TZelDBModel::SetFetchDataSet(std::unique_ptr<TZelDataSet> dataset)
{
    m_fetchDataSet = std::move(dataset);
}

void TZelDBModel::CacheFields(const QString& table, const TZelFields& fields)
{
    auto copy = std::make_unique<TZelFields>();
    copy->Assign(fields);
    // Keyed by the lower-cased table name. A later call for the same table replaces the stored
    // copy, and the caller's fields are not kept.
    m_fieldCache[AsciiLower(table)] = std::move(copy);
}

void TZelDBModel::WriteStatementLog(int kind, const QString& text) const
{
    LogStatement(StatementLog, kind, text);
}

// One background fetch step reads exactly one row. When there is no dataset or selector, or the
// dataset is at its end, more is set false, which the thread's loop is given as its running flag.
void TZelDBModel::FetchNext(bool& more)
{
    TZelDataSet* dataset = m_fetchDataSet.get();
    TZelSelector* selector = m_currentSelector;
    if (!dataset || !selector || dataset->Eof()) {
        more = false;
        return;
    }
    auto row = std::make_unique<TZelFields>();
    // Each row starts as a copy of the result template, so fields missing from the dataset keep
    // the template's values.
    row->Assign(selector->ResultFields);
    ReadRecord(*dataset, *row);
    // Counted before OnRow decides, so refused rows are counted as fetched too.
    ++selector->FetchedCount;
    bool accept = true;
    if (selector->OnRow)
        selector->OnRow(*row, accept);
    if (accept)
        selector->Rows.Add(std::move(row));
    dataset->Next();
}

void TZelDBModel::EndFetch()
{
    // The dataset is released before OnDone runs, so a handler may start a new query.
    m_fetchDataSet.reset();
    TZelSelector* selector = m_currentSelector;
    if (!selector)
        return;
    try {
        if (selector->OnDone)
            selector->OnDone(*selector);
    } catch (...) {
        // Background is cleared whether OnDone returns or throws.
        selector->Background = false;
        throw;
    }
    selector->Background = false;
}

// Fields are matched to columns by name, and a field with no column keeps its value. For rows
// nobody observes, fields load without per-field notification, and the row is marked modified once
// if any value changed.
void TZelDBModel::ReadRecord(const TZelDataSet& dataset, TZelFields& fields)
{
    const bool quiet = fields.Unobserved();
    bool changed = false;
    for (const auto& fieldPtr : fields) {
        const int column = dataset.FindColumn(fieldPtr->Name());
        if (column < 0)
            continue;
        if (quiet)
            changed |= LoadField(dataset, column, *fieldPtr);
        else
            ReadField(dataset, column, *fieldPtr);
    }
    if (changed)
        fields.SetModified(true);
}

bool TZelDBModel::LoadField(const TZelDataSet& dataset, int column, TZelField& field)
{
    // Only the exact listed field classes load quietly. A subclass falls through to ReadField, so
    // setters it overrides still run.
    const std::type_info& type = typeid(field);
    switch (field.Kind()) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint:
        if (type != typeid(TZelIntegerField) && type != typeid(TZelSmallintField))
            break;
        if (dataset.IsNull(column))
            return field.StoreTextQuietly(QString());
        return static_cast<TZelIntegerField&>(field).LoadInteger(dataset.AsInteger(column));
    case zft_string:
    case zft_memo:
        if (type != typeid(TZelStringField) && type != typeid(TZelMemoField))
            break;
        // A memo keeps its text as stored, trailing blanks too; a string is trimmed as its setter trims.
        if (field.Kind() == zft_memo)
            return field.StoreRawQuietly(dataset.AsText(column));
        return field.StoreTextQuietly(dataset.AsText(column));
    case zft_date:
    case zft_datetime:
        if (type != typeid(TZelDateField) && type != typeid(TZelDateTimeField))
            break;
        // A NULL date loads as 0.0, the same value ReadField sets.
        return static_cast<TZelDateField&>(field).LoadDate(dataset.IsNull(column) ? 0.0 : dataset.AsDateTime(column));
    case zft_float:
        if (type != typeid(TZelFloatField))
            break;
        if (dataset.IsNull(column))
            return field.StoreTextQuietly(QString());
        return static_cast<TZelFloatField&>(field).LoadFloat(dataset.AsFloat(column));
    default: break;
    }
    // Whatever else the field does when it changes, it does itself.
    ReadField(dataset, column, field);
    // The quiet path was not taken, so no change is reported from here.
    return false;
}

// Sets each kind through the field's own setter, so observers of the field see the change.
void TZelDBModel::ReadField(const TZelDataSet& dataset, int column, TZelField& field)
{
    switch (field.Kind()) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint:
        // NULL stays empty, so that a row written back unchanged keeps its NULL (a nullable
        // foreign key must not become 0). A value beyond 32 bits (a BIGINT column) keeps all its
        // digits: GetAsInteger of it fails instead of wrapping into another record's key.
        field.SetText(dataset.IsNull(column) ? QString() : QString::number(dataset.AsInteger(column)));
        break;
    case zft_string:
        field.SetText(dataset.AsText(column));
        break;
    case zft_memo:
        field.SetAsString(dataset.AsText(column)); // as stored, trailing blanks too
        break;
    case zft_date:
    case zft_datetime:
        // A NULL date or datetime becomes 0.0.
        field.SetAsDate(dataset.IsNull(column) ? 0.0 : dataset.AsDateTime(column));
        break;
    case zft_float:
        if (dataset.IsNull(column))
            field.SetText(QString());
        else
            field.SetAsFloat(dataset.AsFloat(column));
        break;
    case zft_stream:
        if (auto* stream = dynamic_cast<TZelStreamField*>(&field))
            stream->Stream() = dataset.AsBytes(column);
        break;
    case zft_boolean:
        // A NULL boolean leaves the field's value unchanged.
        if (!dataset.IsNull(column)) {
            if (auto* boolean = dynamic_cast<TZelBooleanField*>(&field))
                boolean->SetAsBoolean(dataset.AsBoolean(column));
        }
        break;
    default:
        break;
    }
}

bool TZelDBModel::InTransaction() const
{
    return m_inBracket;
}

void TZelDBModel::ExecSQL(const QStringList&)
{
    NotSupported("ExecSQL");
}

void TZelDBModel::SetTransIsolation(std::uint8_t level)
{
    m_transIsolation = level;
}

QString TZelDBModel::GetDatabase() const
{
    return Database;
}

TTvStoreProc* TZelDBModel::GetStoredProc()
{
    // NotSupported always throws, so nothing is returned here.
    NotSupported("GetStoredProc");
}

void TZelDBModel::Create() {}

void TZelDBModel::Connect()
{
    NotSupported("Connect");
}

void TZelDBModel::Disconnect()
{
    NotSupported("Disconnect");
}

int TZelDBModel::NextId(const QString&)
{
    NotSupported("NextId");
}

void TZelDBModel::DropTable(const QString&)
{
    NotSupported("DropTable");
}

// The base only checks that no fetch is running and makes this selector current.
void TZelDBModel::Select(TZelSelector& selector)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
}

// Runs the selector and writes the named column of its first row. A stream field writes its bytes,
// any other field its text as UTF-8. No row or no such field throws with the selector's SQL.
void TZelDBModel::WriteColumnTo(TZelSelector& selector, const QString& column, QIODevice& out)
{
    selector.Execute();
    const TZelFields* row = selector.Rows.IsEmpty() ? nullptr : selector.Rows.GetRow(0);
    const TZelField* field = row ? row->FindField(column) : nullptr;
    if (!field)
        throw AbortError(QStringLiteral("Nebyl nalezen záznam \r\n") + selector.SQL.join(u'\n'));
    const auto* stream = dynamic_cast<const TZelStreamField*>(field);
    WriteAll(out, stream ? stream->GetStream() : field->GetText().toUtf8());
}

std::unique_ptr<TZelRows> TZelDBModel::Query(const QString&)
{
    return std::make_unique<TZelRows>();
}

// Statements end at a line whose trimmed text ends with ';', and the ';' is dropped. For "CREATE
// TABLE t (", "a int);", "DROP TABLE x", the first two lines run as one statement and the last
// runs at the end. A ';' inside a line does not split. Blank lines are skipped.
void TZelDBModel::ExecScript(const QStringList& lines)
{
    CheckNotFetching();
    const QStringList prepared = StripSQLComments(SplitLinesAtCR(lines));
    QStringList statement;
    auto run = [&] {
        try {
            ExecSQL(statement);
        } catch (const AbortError& e) {
            // The statement's lines before the failure; a conflict or a lost connection keeps its kind.
            ThrowWithContext(statement.join(QStringLiteral("\r\n")), e);
        }
        statement.clear();
    };
    for (const QString& rawLine : prepared) {
        QString line = TrimBlanks(rawLine);
        if (line.isEmpty())
            continue;
        if (line.endsWith(u';')) {
            line.chop(1);
            statement << line;
            run();
        } else {
            statement << line;
        }
    }
    if (!statement.isEmpty())
        run();
}

void TZelDBModel::ExecScriptText(const QString& text)
{
    // The whole text goes in as one line and is split by the same preparation ExecScript applies.
    ExecScript(QStringList{text});
}

void TZelDBModel::Delete(const TZelFields*, const QString&) {}

void TZelDBModel::Update(const TZelFields&, const TZelFields*, const QString&) {}

void TZelDBModel::Insert(TZelFields&, const QString&) {}

std::unique_ptr<TZelDataSet> TZelDBModel::GetTable(const QString&)
{
    NotSupported("GetTable");
}

std::unique_ptr<TZelFields> TZelDBModel::GetTableFields(const QString&)
{
    NotSupported("GetTableFields");
}

std::unique_ptr<TZelFields> TZelDBModel::GetCachedFields(const QString& table) const
{
    const auto it = m_fieldCache.find(AsciiLower(table));
    if (it == m_fieldCache.end())
        return nullptr;
    auto copy = std::make_unique<TZelFields>();
    copy->Assign(*it->second);
    return copy;
}

void TZelDBModel::GetTableStructure(const QString&, TZelTableProperties&)
{
    NotSupported("GetTableStructure");
}

// A second BeginWork rolls back the open bracket before throwing, so both end and InTransaction is
// false afterwards.
void TZelDBModel::BeginWork()
{
    if (m_inBracket) {
        RollbackWork();
        throw AbortError(QStringLiteral("Dalsi BEGINWORK"));
    }
    m_inBracket = true;
}

void TZelDBModel::RollbackWork()
{
    if (!m_inBracket)
        throw AbortError(QStringLiteral("ROLLBACKWORK bez transakce"));
    m_inBracket = false;
}

void TZelDBModel::CommitWork()
{
    if (!m_inBracket)
        throw AbortError(QStringLiteral("COMMITWORK bez transakce"));
    m_inBracket = false;
}

void TZelDBModel::SetFieldsInteger(const TZelFields&, const QString&) {}

void TZelDBModel::RefreshTableNames()
{
    NotSupported("RefreshTableNames");
}

void TZelDBModel::SetKeepPrepared(bool) {}

// Any earlier thread is stopped before being replaced. The first callable passes the thread's
// running flag to FetchNext for each step. The second copies the thread's error to the selector
// and then calls EndFetch.
void TZelDBModel::StartFetchThread()
{
    TZelSelector* selector = m_currentSelector;
    if (!selector)
        throw AbortError(QStringLiteral("No query to fetch in the background"));
    if (selector->FetchThread)
        selector->FetchThread->Stop();
    selector->FetchThread = std::make_unique<TPelThread>([this](bool& running) { FetchNext(running); },
                                                         [this, selector] {
                                                             selector->FetchError = selector->FetchThread->Error();
                                                             EndFetch();
                                                         });
    selector->FetchThread->start();
}

void TZelDBModel::ExecuteStatement(const TZelStatement&)
{
    NotSupported("ExecuteStatement");
}

std::unique_ptr<TZelDataSet> TZelDBModel::OpenStatement(const TZelStatement&)
{
    NotSupported("OpenStatement");
}

void TZelDBModel::RunStatement(int kind, const TZelStatement& statement)
{
    CheckNotFetching();
    // Reset first, so a statement that fails or reports nothing leaves -1.
    m_rowsAffected = -1;
    try {
        ExecuteStatement(statement);
    } catch (const std::exception& e) {
        ThrowWithContext(statement.Text(), e);
    }
    // Only statements that succeeded are logged.
    WriteStatementLog(kind, statement.Text());
}

std::unique_ptr<TZelDataSet> TZelDBModel::OpenQuery(const TZelStatement& statement)
{
    CheckNotFetching();
    try {
        auto dataset = OpenStatement(statement);
        // A back-end returning no dataset counts as a failure and is reported with the statement
        // text like any other.
        if (!dataset)
            throw std::logic_error("the back-end opened no result set");
        return dataset;
    } catch (const std::exception& e) {
        ThrowWithContext(statement.Text(), e);
    }
}

void TZelDBModel::InsertSQL(TZelFields& fields, const QString& table)
{
    RunStatement(zsk_insert, MakeInsertStatement(fields, table, ColumnNames()));
}

void TZelDBModel::UpdateSQL(const TZelFields& fields, const TZelFields* where, const QString& table,
                            bool assignmentPerLine)
{
    RunStatement(zsk_update, MakeUpdateStatement(fields, where, table, assignmentPerLine, ColumnNames()));
}

void TZelDBModel::DeleteSQL(const TZelFields* where, const QString& table, bool lowerCaseVerb)
{
    RunStatement(zsk_delete, MakeDeleteStatement(where, table, lowerCaseVerb, ColumnNames()));
}

// Opens the selector's statement, then may rebuild ResultFields from the result's columns and take
// the dataset's record count. It then either hands the dataset to a background fetch or reads all
// rows now. Errors in the template or count step carry the statement text.
void TZelDBModel::SelectSQL(TZelSelector& selector, TemplateRule templateRule, CountRule countRule)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
    const TZelStatement statement = MakeSelectStatement(selector, ColumnNames());
    std::unique_ptr<TZelDataSet> dataset = OpenQuery(statement);
    try {
        // The template is rebuilt for every query under EveryQuery, otherwise only for selectors
        // with their own SQL.
        if (templateRule == TemplateRule::EveryQuery || selector.HasSQL())
            RebuildTemplate(selector, *dataset);
        if (countRule == CountRule::FromQueryThenOnDone || selector.Background)
            selector.SetRecordCount(dataset->RecordCount());
    } catch (const AbortError& e) {
        ThrowWithContext(statement.Text(), e);
    }
    WriteStatementLog(zsk_select, statement.Text());

    if (selector.Background) {
        StartBackgroundFetch(selector, std::move(dataset));
        return;
    }
    const int added = ReadRows(selector, *dataset);
    dataset.reset();
    // Under AfterReading the count is the number of accepted rows and OnDone is not called here.
    // Otherwise OnDone runs once the dataset is released.
    if (countRule == CountRule::AfterReading)
        selector.SetRecordCount(added);
    else if (selector.OnDone)
        selector.OnDone(selector);
}

// Columns whose kind is negative or zft_none get no field. Names come from FieldName, so duplicate
// column names become distinct fields.
void TZelDBModel::RebuildTemplate(TZelSelector& selector, const TZelDataSet& dataset)
{
    selector.ResultFields.Clear();
    const int count = dataset.ColumnCount();
    for (int column = 0; column < count; ++column) {
        const int kind = dataset.ColumnKind(column);
        if (kind < 0 || kind == zft_none)
            continue;
        selector.ResultFields.AddField(dataset.FieldName(column), kind);
    }
    selector.DoFieldsReady();
}

int TZelDBModel::ReadRows(TZelSelector& selector, TZelDataSet& dataset)
{
    // Rows nobody handles one by one are kept compactly and made when a caller asks for them.
    if (!selector.OnRow && !selector.Rows.HasStore() && !dataset.Eof() && StoresRows()) {
        // The store path is only taken without OnRow, with no store already in the list, a
        // non-empty dataset and a back-end that allows stores. A template the store cannot take
        // falls back to making rows.
        if (std::unique_ptr<TZelRowStore> store = TZelRowStore::ForTemplate(selector.ResultFields, dataset)) {
            try {
                for (; !dataset.Eof(); dataset.Next())
                    store->Append(dataset);
            } catch (...) {
                // The rows read before the failure stay, as they do when rows are made as read.
                selector.Rows.AdoptStore(std::move(store));
                throw;
            }
            // Read before AdoptStore, which takes the store away.
            const int added = store->Count();
            selector.Rows.AdoptStore(std::move(store));
            return added;
        }
    }
    int added = 0;
    // Every row starts as a copy of the template; the copy is worked out once, not per row.
    TZelRowTemplate rowTemplate(selector.ResultFields);
    // A row OnRow refused is read into again: a select that applies its rows as they come (and
    // keeps none) makes one row instead of one per row read.
    std::unique_ptr<TZelFields> refused;
    while (!dataset.Eof()) {
        std::unique_ptr<TZelFields> row;
        // Recycling reuses the refused row when the template accepts it. If Recycle says no, a
        // fresh row is made. With 1000 rows all refused, one row object serves them all.
        if (refused && rowTemplate.Recycle(*refused))
            row = std::move(refused);
        else
            row = rowTemplate.NewRow();
        ReadRecord(dataset, *row);
        bool accept = true;
        if (selector.OnRow)
            selector.OnRow(*row, accept);
        if (accept) {
            selector.Rows.Add(std::move(row));
            ++added;
        } else {
            refused = std::move(row);
        }
        dataset.Next();
    }
    return added;
}

// Resets the counters a background fetch reports and takes TotalCount from the dataset. It hands
// the dataset to the model for FetchNext and then starts the thread.
void TZelDBModel::StartBackgroundFetch(TZelSelector& selector, std::unique_ptr<TZelDataSet> dataset)
{
    SetCurrentSelector(&selector);
    selector.TotalCount = dataset->RecordCount();
    selector.FetchedCount = 0;
    selector.FetchError.clear();
    SetFetchDataSet(std::move(dataset));
    StartFetchThread();
}

} // namespace beacon
