#pragma once
// The database model: all database work goes through one TZelDBModel, an open connection of one
// back-end chosen at run time by its connection-type name. The model reads and writes rows as
// field lists, runs queries described by a TZelSelector and returns their rows as TZelRows,
// executes statements and scripts, keeps the table names and a cache of table columns, and offers
// a begin/commit/rollback bracket whose effect depends on the back-end.
//
// SQL safety: statements built here never contain a value. Values travel as bound parameters
// (a TZelStatement's Params), and every table and column name is checked against
// [A-Za-z_][A-Za-z0-9_$]* before it is put into a statement.
//
// Back-ends: a back-end library derives from TZelDBModel and registers a factory for its
// connection-type name with RegisterModelFactory (an explicit call from the program's start-up;
// there are no static initialisers). A SQL back-end implements the two statement hooks
// (ExecuteStatement, OpenStatement) and composes its operations from the protected helpers.
#include "base/errors.h"
#include "db/statementlog.h"
#include "db/statements.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace beacon {

class TPelThread;
class TZelDBModel;
class TZelTableProperties; // the DDL dialect of a model (table definitions)
class TZelRowStore;        // the compact rows of a select (rowstore.h)
class TTvStoreProc;        // a stored-procedure call (the InterBase back-end)

// ------------------------------------------------------------------------------------------------
// Datasets

// Writes every byte to the device or throws an AbortError ("Zápis obsahu selhal") with its error.
void WriteAll(QIODevice& out, QByteArrayView bytes);

// An open query or table of a back-end, positioned on one row. The base model reads rows through
// it (ReadRecord, FetchNext, MatchWhere); each back-end wraps its own cursor in one.
class TZelDataSet
{
public:
    virtual ~TZelDataSet();

    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    // The field kind the back-end's type table gives the column; zft_none leaves the column out of
    // a result template.
    virtual int ColumnKind(int column) const = 0;
    // The number of rows of the open query when the driver knows it, else -1.
    virtual int RecordCount() const { return -1; }

    virtual bool Eof() const = 0;
    virtual void Next() = 0;

    // Values of the current row. A NULL column reads as 0, an empty text, empty bytes or false.
    virtual bool IsNull(int column) const = 0;
    virtual qint64 AsInteger(int column) const = 0;
    virtual double AsFloat(int column) const = 0;
    virtual double AsDateTime(int column) const = 0; // a date-time number
    virtual QString AsText(int column) const = 0;
    virtual QByteArray AsBytes(int column) const = 0;
    virtual bool AsBoolean(int column) const = 0;
    // The column's bytes written to the device; here AsBytes written at once. AbortError when the
    // device refuses the write.
    virtual void WriteBytesTo(int column, QIODevice& out) const;

    // The name a result field of the column gets: the column's own name, except that a name a
    // column before it already has (ASCII case-insensitive; "SELECT d.no, h.no" or "1 AS x, 2 AS
    // x") gets "_2", "_3" ... appended, the first number that gives a name no column has. So
    // every column has a field of its own, and the n-th column of a name is read into the n-th
    // field of that name.
    QString FieldName(int column) const;

    // The column whose field name (see FieldName) is that name (ASCII case-insensitive); a
    // qualified name "t.col" also finds "col". -1 when absent. The columns of an open dataset do
    // not change, so their names are indexed once: rows are read field by field, and a lookup
    // must not scan every column each time.
    int FindColumn(const QString& name) const;

private:
    void IndexColumns() const;

    mutable QHash<QString, int> m_columnIndex;
    mutable QStringList m_fieldNames;
    mutable bool m_indexed = false;
};

// ------------------------------------------------------------------------------------------------
// Rows and selectors

// An owning list of rows, each row a TZelFields. The rows of a plain select are kept compactly
// (TZelRowStore, given by AdoptStore) and each row's field list is made the first time a caller
// asks for it (GetRow, iteration, Assign, TakeAll), then kept, as a caller may change it. Making a
// row changes the list, so threads that share a list share it under a lock even to read it.
class TZelRows
{
public:
    using Items = std::vector<std::unique_ptr<TZelFields>>;

    // Walks the rows in order, making each one as it is reached.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::unique_ptr<TZelFields>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return m_rows->Made(m_index); }
        pointer operator->() const { return &m_rows->Made(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        friend class TZelRows;
        const_iterator(const TZelRows* rows, std::size_t index) : m_rows(rows), m_index(index) {}
        const TZelRows* m_rows = nullptr;
        std::size_t m_index = 0;
    };

    TZelRows();
    virtual ~TZelRows();
    TZelRows(const TZelRows&) = delete;
    TZelRows& operator=(const TZelRows&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // The row at a position; std::out_of_range outside the list.
    TZelFields* GetRow(int index) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_items.size()}; }
    TZelFields* Add(std::unique_ptr<TZelFields> row);
    // Hands every row over to the caller and leaves the list empty: a reader that keeps the rows
    // in its own objects takes them instead of copying them.
    Items TakeAll();
    // Appends the rows kept in the store, each to be made when first asked for. A list holds one
    // store at a time (std::logic_error for a second).
    void AdoptStore(std::unique_ptr<TZelRowStore> store);
    bool HasStore() const { return m_store != nullptr; }
    // Frees the field list made of a row kept in the store (the pointer GetRow gave goes with it):
    // asked for again, the row is made anew from its kept values. A row added as a list stays.
    // std::out_of_range outside the rows.
    void ForgetMade(int index);

    // Frees every row, last first.
    virtual void Clear();
    // Clears, then appends a copy of each row of the other list.
    virtual void Assign(const TZelRows& other);
    // The index of the first row whose field of that name holds exactly that text; -1 when none.
    // Rows not made yet are read without being kept.
    virtual int Find(const QString& name, const QString& text) const;

    // A row's values read without making its field list: each answers what
    // GetRow(row)->GetField(field) would answer (its kind, IsEmpty, GetText, GetAsInteger,
    // GetAsFloat, GetAsDateTime), with the same failures, std::out_of_range outside the rows or
    // the row's fields. A row kept in the store is read from its kept values, through the
    // per-select description of its fields (names and kinds, shared by every row); a made row,
    // which a caller may have changed, from its fields. A caller that reads a large select's
    // values so makes no field objects, which for a list read once take more memory and time
    // than the values themselves.
    int FieldCount(int row) const;
    // The position of the row's first field of that name (case-insensitive); -1 when none.
    int FieldIndex(int row, const QString& name) const;
    int FieldKind(int row, int field) const;
    bool IsEmpty(int row, int field) const;
    QString Text(int row, int field) const;
    int Integer(int row, int field) const;
    double Float(int row, int field) const;
    double DateTime(int row, int field) const;

private:
    const std::unique_ptr<TZelFields>& Made(std::size_t index) const;
    // A value read by the store when the row is kept there and not made, else from the row's field.
    template <typename FromStore, typename FromField>
    auto ReadValue(int row, int field, FromStore&& fromStore, FromField&& fromField) const;
    // Whether the row at a position is in the store and not made yet.
    bool Stored(std::size_t index) const { return m_store && index >= m_storeBase && !m_items[index]; }

    // A row of the store stays empty here until it is made.
    mutable Items m_items;
    std::unique_ptr<TZelRowStore> m_store;
    std::size_t m_storeBase = 0; // the position of the store's first row
};

// The base of query descriptions.
class TZelSQL
{
public:
    explicit TZelSQL(TZelDBModel* model);
    virtual ~TZelSQL();
    TZelSQL(const TZelSQL&) = delete;
    TZelSQL& operator=(const TZelSQL&) = delete;

    // Fetch the rows in the background: the rows arrive one by one on the thread that runs the
    // select, while its event loop runs; OnDone follows the last one.
    bool Background = false;
    // The fetch thread of the running (or last) background fetch.
    std::unique_ptr<TPelThread> FetchThread;
    TZelDBModel* Model = nullptr;
    int FetchedCount = 0; // rows fetched in the background
    int TotalCount = 0;   // rows of the open dataset when the background fetch started (-1 unknown)
    // Set when a background fetch ended because reading a row failed; OnDone is still called.
    QString FetchError;

    virtual void Execute() = 0;
    virtual void Clear() = 0;

    // Whether a background fetch of this query is still delivering rows.
    bool Fetching() const;

private:
    friend class TZelDBModel;
    bool m_current = false; // the model's CurrentSelector points here
};

// One query and its result: own SQL (with typed parameters) or a field-list query.
class TZelSelector : public TZelSQL
{
public:
    using RowEvent = std::function<void(TZelFields& row, bool& accept)>;
    using DoneEvent = std::function<void(TZelSelector& selector)>;
    using FieldsEvent = std::function<void(TZelFields& resultFields)>;
    using CountEvent = std::function<void(int count)>;

    explicit TZelSelector(TZelDBModel* model);
    ~TZelSelector() override;

    // Called for every row read; a handler that sets accept to false drops the row.
    RowEvent OnRow;
    // The number of rows counted (never negative).
    int RecordCount = 0;
    // Called after the last row.
    DoneEvent OnDone;
    // The own SQL as lines; empty for a field-list query.
    QStringList SQL;
    // The result template: every row is a copy of it.
    TZelFields ResultFields;
    // Called when the template is known.
    FieldsEvent OnFieldsReady;
    // Called when the record count is set, with the count as passed.
    CountEvent OnRecordCount;
    // The result.
    TZelRows Rows;
    // The five lists of a field-list query.
    TZelFields WhereFields;
    TZelFields GroupFields;
    TZelFields OrderFields;  // values: 1 descending, any other number ascending
    TZelFields SelectFields;
    TZelFields FromTables;

    // The typed parameters of the own SQL, created on the first call. A parameter takes part only
    // when its field is flagged modified (setting a value does that).
    TZelFields& GetParams();
    // The parameters, or nullptr when GetParams was never called.
    TZelFields* Params() const { return m_params.get(); }

    // Prepares and runs the query through the model: the SQL lines are cut at line breaks and their
    // "//" comments removed, the rows are cleared, a field-list query takes a copy of SelectFields
    // as its template (OnFieldsReady), then the model's Select runs.
    void Execute() override;
    // Clears the rows and the five field lists.
    void Clear() override;
    bool HasSQL() const { return !SQL.isEmpty(); }
    // Stores the count (a negative count as 0) and calls OnRecordCount with the count as passed.
    void SetRecordCount(int count);
    // Calls OnFieldsReady with the template, when set.
    virtual void DoFieldsReady();
    // The row filter of the file back-ends: accepted when, for every WHERE item in order, the
    // dataset column of that name holds exactly the item's display text (a missing column
    // refuses). Operators, connectives, prefixes and suffixes play no part; no items accept all.
    void MatchWhere(const TZelDataSet& dataset, bool& accept) const;

private:
    std::unique_ptr<TZelFields> m_params;
};
// ------------------------------------------------------------------------------------------------
// The model

class TZelDBModel
{
public:
    TZelDBModel();
    virtual ~TZelDBModel();
    TZelDBModel(const TZelDBModel&) = delete;
    TZelDBModel& operator=(const TZelDBModel&) = delete;

    QString User;
    QString Password; // never shown or logged
    QString Database;
    // The character set text travels in ("WIN1250", "UTF8" ...), for the back-ends that have one;
    // empty: the back-end's own default.
    QString Charset;
    // The folder of a directory-based database.
    QString Directory;
    // The connection-type name the model was opened with, upper-cased.
    QString ConnectionType;
    // Optional statement log (borrowed; it must outlive the model).
    TZelStatementLog* StatementLog = nullptr;
    // Filled by RefreshTableNames; callers look names up case-insensitively.
    QStringList TableNames;
    // The key of the row inserted last.
    int LastId = 0;

    std::uint8_t TransIsolation() const { return m_transIsolation; }
    bool InBracket() const { return m_inBracket; }
    // While set, updates and deletes count the rows they changed (RowsAffected). Off by default:
    // on a server the count costs one more round trip per statement.
    bool CountAffectedRows = false;
    // The number of rows the last update or delete changed while CountAffectedRows was set; -1
    // otherwise, and when the back-end does not say. A compare-and-set (UPDATE ... WHERE the value
    // is still the one read) or the check that an edited row still exists reads it right after.
    int RowsAffected() const { return m_rowsAffected; }
    TZelSelector* CurrentSelector() const { return m_currentSelector; }
    TZelDataSet* FetchDataSet() const { return m_fetchDataSet.get(); }
    // Whether a background fetch holds the model; no other statement may run meanwhile.
    bool Fetching() const;

    // --- virtual operations ---------------------------------------------------------------------
    // One row of FetchDataSet into the current selector; more becomes false at the end.
    virtual void FetchNext(bool& more);
    // Ends a background fetch: frees FetchDataSet, calls OnDone, clears Background.
    virtual void EndFetch();
    // Copies the dataset's current row into the fields by kind, each field from the column of
    // its name (fields without a column are left alone; see TZelDataSet::FieldName for columns
    // of one name). A back-end that reads numbers, texts or dates another way also answers
    // StoresRows false, as the rows of its selects are otherwise made by LoadField.
    virtual void ReadRecord(const TZelDataSet& dataset, TZelFields& fields);
    // One column of the current row into a field by the field's kind. A NULL number reads as an
    // empty text (GetAsInteger and GetAsFloat still give 0), as a NULL date does; a whole number
    // keeps all its 64 bits of digits.
    static void ReadField(const TZelDataSet& dataset, int column, TZelField& field);
    // ReadField without the change signal, for a field of a list nobody follows
    // (TZelFields::Unobserved): numbers and dates of the plain field classes keep their value and
    // make their text when asked. True when the value changed; the caller then flags the whole list
    // (SetModified(true)), which is what the fields' change signals would have done. A field of
    // another class is read by ReadField.
    static bool LoadField(const TZelDataSet& dataset, int column, TZelField& field);
    virtual bool InTransaction() const;
    virtual void ExecSQL(const QStringList& lines);
    virtual void SetTransIsolation(std::uint8_t level);
    virtual QString GetDatabase() const;
    virtual TTvStoreProc* GetStoredProc();
    // The set-up that follows construction (CreateModel calls it); the base does nothing.
    virtual void Create();
    virtual void Connect();
    virtual void Disconnect();
    virtual int NextId(const QString& table);
    virtual void DropTable(const QString& table);
    virtual void Select(TZelSelector& selector);
    // Whether a stream field's Source is read when the field is written (the bytes go into the
    // blob in segments) and WriteColumnTo writes a blob without holding it whole. False here.
    virtual bool StreamsBlobs() const { return false; }
    // Runs the selector's statement, which gives one row, and writes the bytes of the named column
    // to the device. Here through Select (the bytes are held once); a back-end that streams blobs
    // writes them segment by segment. AbortError "Nebyl nalezen záznam" + the text when there is
    // no row or no such column, and when the device refuses a write.
    virtual void WriteColumnTo(TZelSelector& selector, const QString& column, QIODevice& out);
    virtual std::unique_ptr<TZelRows> Query(const QString& text);
    // Runs the statements of a script: lines cut at line breaks, "//" comments removed outside
    // quotes, statements end at a line ending with ";" (a last one without it runs too). A failing
    // statement stops the script with its lines, each followed by CR LF, and the failure's message.
    virtual void ExecScript(const QStringList& lines);
    virtual void ExecScriptText(const QString& text);
    virtual void Delete(const TZelFields* where, const QString& table);
    virtual void Update(const TZelFields& fields, const TZelFields* where, const QString& table);
    virtual void Insert(TZelFields& fields, const QString& table);
    // Whether Insert changes nothing of the fields it is given but the value of their one key
    // field (kind zft_autoinc): a caller may then insert its own fields instead of a copy. False
    // here: a back-end may take the key field out of the list or give several keys values.
    virtual bool InsertSetsOnlyTheKey() const { return false; }
    virtual std::unique_ptr<TZelDataSet> GetTable(const QString& table);
    virtual std::unique_ptr<TZelFields> GetTableFields(const QString& table);
    // A new copy of the cached column list of the table, or nullptr when it is not cached.
    virtual std::unique_ptr<TZelFields> GetCachedFields(const QString& table) const;
    virtual void GetTableStructure(const QString& table, TZelTableProperties& properties);
    // The base bracket: a second begin rolls back and fails "Dalsi BEGINWORK"; commit and roll
    // back without begin fail "COMMITWORK bez transakce" / "ROLLBACKWORK bez transakce".
    virtual void BeginWork();
    virtual void RollbackWork();
    virtual void CommitWork();
    virtual void SetFieldsInteger(const TZelFields& fields, const QString& table);
    virtual void RefreshTableNames();
    // While set, a back-end that prepares the statements of a bracket keeps them prepared from one
    // bracket to the next (a run of many short brackets of the same statements, such as one per
    // imported message, prepares each once); clearing it frees them outside a bracket. A change
    // of structure (ExecSQL) still frees them first. Set only for such a run (TKeepPrepared);
    // nothing here.
    virtual void SetKeepPrepared(bool keep);

    // Creates the fetch thread of the current selector: FetchNext runs on this model's thread
    // until no row is left, then EndFetch once.
    void StartFetchThread();

protected:
    // The failure of an operation this back-end does not have.
    [[noreturn]] void NotSupported(const char* operation) const;
    // Fails when a background fetch holds the model. Every statement checks it first.
    void CheckNotFetching() const;
    // Stops a running background fetch without calling OnDone and frees FetchDataSet. Back-ends
    // call it before they close their connection (Disconnect, destructor).
    void CancelFetch();

    void SetInBracket(bool flag) { m_inBracket = flag; }
    // Runs work inside the caller's bracket, or in a bracket of its own that commits when the work
    // succeeds and rolls back when it fails; the work's failure is the one passed on.
    template <typename Work>
    void WithOwnBracket(Work&& work)
    {
        CheckNotFetching();
        const bool own = !InTransaction();
        if (own)
            BeginWork();
        try {
            work();
            // Inside: a commit that fails leaves the transaction open, and it is rolled back too.
            if (own)
                CommitWork();
        } catch (...) {
            if (own)
                RollbackAfterFailure();
            throw;
        }
    }
    // Rolls back after a failure; a failure of the rollback itself is logged, not thrown.
    void RollbackAfterFailure();
    // Back-ends that know the count set it in ExecuteStatement (RunStatement resets it first).
    void SetRowsAffected(int count) { m_rowsAffected = count; }
    void SetCurrentSelector(TZelSelector* selector);
    void SetFetchDataSet(std::unique_ptr<TZelDataSet> dataset);
    void CacheFields(const QString& table, const TZelFields& fields);
    void ClearFieldCache() { m_fieldCache.clear(); }
    void WriteStatementLog(int kind, const QString& text) const;

    // --- statement hooks of the SQL back-ends ---------------------------------------------------
    // How the shared forms write column names: plain identifiers only, unless the engine's tables
    // bring names of their own (statements.h).
    virtual SqlNames ColumnNames() const { return SqlNames::Plain; }
    // Runs a statement that gives no rows. Failures are AbortErrors with the driver's message.
    virtual void ExecuteStatement(const TZelStatement& statement);
    // Opens a statement that gives rows, positioned on the first row.
    virtual std::unique_ptr<TZelDataSet> OpenStatement(const TZelStatement& statement);

    // --- the shared forms, built on the hooks ---------------------------------------------------
    // Runs a built statement through ExecuteStatement; a failure becomes an AbortError with the
    // statement text, CR LF and the driver's message; success is logged with the kind.
    void RunStatement(int kind, const TZelStatement& statement);
    // Opens a built statement through OpenStatement, with the same failure form.
    std::unique_ptr<TZelDataSet> OpenQuery(const TZelStatement& statement);
    void InsertSQL(TZelFields& fields, const QString& table);
    void UpdateSQL(const TZelFields& fields, const TZelFields* where, const QString& table,
                   bool assignmentPerLine = false);
    void DeleteSQL(const TZelFields* where, const QString& table, bool lowerCaseVerb = false);

    enum class TemplateRule { EveryQuery, OwnSQLOnly };
    enum class CountRule { AfterReading, FromQueryThenOnDone };
    // The select of a SQL back-end: statement, open, template (rebuilt from the query's columns
    // by the rule), count and rows by the rule, or the background fetch.
    void SelectSQL(TZelSelector& selector, TemplateRule templateRule, CountRule countRule);
    // Clears the template and adds one field per column whose kind is not zft_none, named by
    // TZelDataSet::FieldName (a repeated column name gets a distinct field name), then
    // DoFieldsReady.
    void RebuildTemplate(TZelSelector& selector, const TZelDataSet& dataset);
    // Reads every remaining row into copies of the template, asks OnRow, keeps accepted rows (a
    // refused row is recycled for the next one). The template is copied as it stands when the
    // first row is read (TZelRowTemplate). Without OnRow, and where the store keeps every field's
    // kind (TZelRowStore::ForTemplate) and StoresRows allows, the rows are kept in a store and made
    // when asked for. Returns the number of rows added.
    int ReadRows(TZelSelector& selector, TZelDataSet& dataset);
    // Whether ReadRows may keep rows in a TZelRowStore: true while ReadRecord reads each field of
    // a number, text or date kind from the dataset's column of the field's name as LoadField does
    // (the store reads the values LoadField reads and makes the rows by LoadField). A back-end
    // whose ReadRecord reads rows another way answers false.
    virtual bool StoresRows() const { return true; }
    // Keeps the dataset as FetchDataSet, sets TotalCount and starts the fetch thread.
    void StartBackgroundFetch(TZelSelector& selector, std::unique_ptr<TZelDataSet> dataset);

private:
    friend class TZelSQL;
    void ForgetSelector(TZelSQL* selector);

    std::uint8_t m_transIsolation = 0;
    bool m_inBracket = false;
    int m_rowsAffected = -1;
    TZelSelector* m_currentSelector = nullptr;
    std::unique_ptr<TZelDataSet> m_fetchDataSet;
    std::map<QString, std::unique_ptr<TZelFields>> m_fieldCache; // by lower-cased table name
};

// Keeps the model's prepared statements between brackets while it lives (SetKeepPrepared).
class TKeepPrepared
{
public:
    explicit TKeepPrepared(TZelDBModel& model) : m_model(model) { m_model.SetKeepPrepared(true); }
    ~TKeepPrepared() { m_model.SetKeepPrepared(false); }
    TKeepPrepared(const TKeepPrepared&) = delete;
    TKeepPrepared& operator=(const TKeepPrepared&) = delete;

private:
    TZelDBModel& m_model;
};

} // namespace beacon
