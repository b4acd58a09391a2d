#pragma once
// The connection type "NATIVE-INTERBASE": a Firebird (or InterBase) database through the client
// layer of platform/fbclient. A plain path opens the file with the embedded engine; "host:path"
// and "host/port:path" reach a server.
//
// Transactions: connecting starts none. BeginWork starts the one bracket transaction (read
// committed, record versions, no wait); a nested BeginWork joins it and the first CommitWork or
// RollbackWork ends it for every caller. Insert, update and delete outside a bracket open and
// commit their own; any other statement outside a bracket runs in a short transaction of its own
// that is committed when the statement (or the reading of its rows) is done. Disconnect rolls a
// bracket still open back, so half-done work is never committed.
//
// Text travels in the connection character set (Charset, WIN1250 when empty, read at Connect); a
// character the set cannot hold fails with a message naming the field or the statement.
//
// The program registers the type once at start-up: RegisterNativeInterbase().
#include "fbclient.h"
#include "db/dbmodel.h"

#include <map>
#include <memory>
#include <optional>

namespace beacon {

// A stored-procedure call: input values in Fields before Execute, every parameter's value as text
// after it.
class TTvStoreProc
{
public:
    explicit TTvStoreProc(TZelDBModel* model);
    virtual ~TTvStoreProc();
    TTvStoreProc(const TTvStoreProc&) = delete;
    TTvStoreProc& operator=(const TTvStoreProc&) = delete;

    TZelDBModel* Model;
    TZelFields Fields;

    virtual void Execute(const QString& procedureName);
};

class TZelNativeInterbase;

class TTvIbStoreProc : public TTvStoreProc
{
public:
    explicit TTvIbStoreProc(TZelNativeInterbase* model);
    // Sets each input parameter from the field of its name (its display text; NULL when empty or
    // when no field names it), runs the procedure, then Fields holds one string field per
    // parameter, inputs first, named as the procedure declares it. A field that names no input
    // parameter fails.
    void Execute(const QString& procedureName) override;
};

class TZelNativeInterbase : public TZelDBModel
{
public:
    TZelNativeInterbase();
    ~TZelNativeInterbase() override;

    // The client layer's objects, for code that needs the engine directly (services, DDL readers).
    fb::Attachment& Connection() { return m_att; }
    fb::Transaction& Transaction() { return m_tr; }

    void Create() override;
    void Connect() override;
    void Disconnect() override;
    bool InTransaction() const override;
    void BeginWork() override;
    void CommitWork() override;
    void RollbackWork() override;
    void ExecSQL(const QStringList& lines) override;
    int NextId(const QString& table) override;
    void Insert(TZelFields& fields, const QString& table) override;
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override;
    void Delete(const TZelFields* where, const QString& table) override;
    void Select(TZelSelector& selector) override;
    // A stream field's source and a blob written out go through the engine in segments.
    bool StreamsBlobs() const override { return true; }
    bool InsertSetsOnlyTheKey() const override { return true; }
    void WriteColumnTo(TZelSelector& selector, const QString& column, QIODevice& out) override;
    void ReadRecord(const TZelDataSet& dataset, TZelFields& fields) override;
    std::unique_ptr<TZelFields> GetTableFields(const QString& table) override;
    // The table's columns and indexes from the system tables (zelinterbasestructure.cpp).
    void GetTableStructure(const QString& table, TZelTableProperties& properties) override;
    void RefreshTableNames() override;
    TTvStoreProc* GetStoredProc() override;
    void SetKeepPrepared(bool keep) override;

    // Whether the prepared statement is a COMMIT with nothing to do (outside a bracket); any other
    // statement that would start or end a transaction itself throws an AbortError naming it.
    bool IsTransactionControlToSkip(const fb::Statement& statement, const QString& text) const;
    // For the stored-procedure call: the statement runs in the bracket, or in a transaction of
    // its own that the callback's success commits.
    void RunInTransaction(const std::function<void(fb::Transaction&)>& work);
    // The selects kept between brackets (firebirdmodel.cpp).
    struct SelectShelf;

protected:
    void ExecuteStatement(const TZelStatement& statement) override;
    std::unique_ptr<TZelDataSet> OpenStatement(const TZelStatement& statement) override;

private:
    void CheckConnected() const;
    // Inside the bracket a statement text is prepared once and reused (bulk inserts); outside it,
    // and at the bracket's end unless they are kept, prepared statements are freed so they hold no
    // table locks that would block DDL.
    fb::Statement& Prepared(fb::Transaction& tr, const QString& sql, bool namedParams,
                            std::optional<fb::Statement>& local);
    void DropPrepared()
    {
        m_prepared.clear();
        m_insertPlan = {};
        m_otherInsertPlans.clear();
        m_selectShelf.reset();
    }
    // The insert of a row with at most one key field as one prepared statement whose key comes
    // from the generator inside it (INSERT ... GEN_ID ... RETURNING), then LastId and the key field
    // are set. False when nothing was run and the general path must do it (several keys, a field
    // of another class, a text that does not convert, a statement the engine does not prepare).
    bool InsertInOneStatement(TZelFields& fields, const QString& table);
    struct InsertParam;
    // What an insert does with a field: leave it out (the general path leaves out every field
    // whose text is blank), bind the value, or refuse the field.
    enum class InsertBinding { Skip, Bind, Refuse };
    static InsertBinding InsertValue(const TZelField& field, InsertParam& value);
    // Makes m_insertPlan for the fields an insert writes (the key among them); false as above.
    bool MakeInsertPlan(const QString& table, const std::vector<TZelField*>& written, const TZelField* key);

    fb::Attachment m_att;
    fb::Transaction m_tr;
    bool m_keepPrepared = false; // the bracket's statements outlive it (SetKeepPrepared)
    std::shared_ptr<SelectShelf> m_selectShelf; // the kept selects, while they are kept
    std::unique_ptr<TTvIbStoreProc> m_storedProc;
    std::map<QString, std::unique_ptr<fb::Statement>> m_prepared;
    // The last one-statement insert, kept while its statement is: a run of inserts of the same
    // shape (the same table, the same fields of the same kinds written in the same order) builds,
    // checks and looks up its statement text once, not per row.
    // A list of a layout the plan was checked against (TZelFields::LayoutId) fits without its
    // names being compared again when it writes the fields at the same places.
    struct InsertPlan
    {
        QString table;
        std::vector<std::pair<QString, int>> written; // name and kind of each field written
        fb::Statement* statement = nullptr;
        QString text; // as messages and the statement log show it
        std::uint64_t layout = 0;   // a layout found to fit (0: none yet)
        std::vector<int> positions; // where in a list of that layout the written fields are
        bool Fits(const QString& table, const TZelFields& list, const std::vector<TZelField*>& fields,
                  const std::vector<int>& places);
    };
    InsertPlan m_insertPlan;
    // Earlier plans, the latest last: rows of a few shapes inserted in turns (a record's values and
    // their log rows) find theirs without building its text again.
    std::vector<InsertPlan> m_otherInsertPlans;
    // Makes the earlier plan that fits the current one; false when none fits.
    bool TakeOtherInsertPlan(const QString& table, const TZelFields& list, const std::vector<TZelField*>& fields,
                             const std::vector<int>& places);
    std::vector<TZelField*> m_insertWritten; // the fields of the insert running, kept for its room
    std::vector<int> m_insertPositions;      // and their places in its list
    // A value an insert binds; its type says which member holds it.
    struct InsertParam
    {
        enum Type { Integer, Float, DateTime, Text } type = Integer;
        qint64 integer = 0;
        double number = 0; // a float, or a date-time number
        QString text;      // the field's text, of which the part from..from+length is bound
        qsizetype from = 0;
        qsizetype length = 0;
    };
    std::vector<InsertParam> m_insertValues; // and the values it binds, the key left out
};

// The field kind of a result column of a select (zft_none: left out of the template).
int InterbaseResultKind(const fb::Column& column);
// The field kind of a table column for GetTableFields (-1: left out).
int InterbaseTableKind(const fb::Column& column);

// Registers the factory of "NATIVE-INTERBASE" in the connection-type registry.
void RegisterNativeInterbase();

} // namespace beacon
