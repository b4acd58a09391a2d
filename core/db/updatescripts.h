#pragma once
// Update scripts: XML files that bring a database's schema and data up to date. Server scripts
// (application data folder + "XML/Server/") run at start-up on the main connection, build by
// build above the last database build recorded in `cisver`; client scripts (+ "XML/") run after
// them on a connection of their own in a worker thread while the user waits.
//
// A script names its build, its order among the scripts of that build, its side, whether it runs
// once per database (recorded in `srvupd`) or every time, the application it is meant for, and
// one action: "sql" (tasks: statements, inserts with typed values, selects whose rows feed nested
// tasks) or "message" (a web page to open). Every step is written to the program's log.
//
// Soundness rules of this implementation:
// - A script with any failed step is neither recorded in `srvupd` nor deleted, and the server run
//   stops before recording the build whose scripts failed: the next start tries again.
// - Parameter values put into SQL text are quoted for the place they stand in
//   (SubstituteParams); ":identity" takes only the integer key.
// - "message" opens only http and https addresses.
// - Scripts are read only from folders inside the allowed roots (the program folder and the
//   common data folder); a file whose real path leads elsewhere is refused.
// - A stream value of an insert is read from a file only when it names a file inside the
//   script's own folder.
#include "xml/xmldocument.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class AppContext;
class TZelDBModel;
class TZelField;
class TZelFields;
class TKobUpdateXMLList;

// How ApplyUpdateScript ended for a script.
enum class TKobUpdateResult {
    Applied, // the action ran without a failed step (or there was nothing to run)
    Skipped, // meant for another application, or a once-per-database script already applied
    Failed,  // a step failed: not recorded, not deleted
};

// One update script file.
class TKobUpdateXMLItem : public TWRMainXML
{
public:
    explicit TKobUpdateXMLItem(TKobUpdateXMLList* owner = nullptr);

    TKobUpdateXMLList* Owner = nullptr;
    int Build = 0;
    int Order = 1000;
    // The client run deletes the file after a good run when the script asks for it.
    bool DeleteOnFinish = true;
    bool RecordWhenDone = true;
    QString Action;
    TZelDBModel* Connection = nullptr;
    QString AppName;
    // Failed steps of the current run; any makes the script failed.
    int Failures = 0;

    // Loads the file, then reads build and order (defaults "0" and "1000").
    void Load() override;
    // `side` of ApplicationUpdate, lower-cased ("server" by default).
    QString Side();
    // The lower-cased file name without folder, as `srvupd` records it.
    QString RecordName() const;
    // The folder of the file (with a trailing "/").
    QString Folder() const;

    // Whether `srvupd` records the name (a script's RecordName, or one of its tasks); false also
    // when there is no such table yet. RecordApplied adds the record; a failure is only logged, as
    // the record only spares a step another run.
    bool IsRecorded(const QString& name);
    void RecordApplied(const QString& name);
    // Removes a record.
    void ForgetRecord(const QString& name);
    // Whether the table of records is there yet (the first script makes it).
    bool HasRecordTable();
    // Adds the record in the connection's open transaction unless it is there; failures are thrown.
    void StoreRecord(const QString& name);
    // The script's record in place of its tasks' records, in one transaction.
    void RecordScriptDone();
    // The task records of the current run (TKobBodyUpdate_SQL::RecordTasks).
    QStringList TaskRecords;

    // Writes to the run's log (the owner's, else the program's).
    void WriteLog(const QString& text) const;
    // Logs "!!!ERROR!!! " + the message and counts a failed step.
    void Fail(const QString& message);
};

// The action of a script: the element that holds it and the script it belongs to.
class TKobBodyUpdate
{
public:
    TKobBodyUpdate(TKobUpdateXMLItem& script, TWRXMLItem* element);
    virtual ~TKobBodyUpdate();
    TKobBodyUpdate(const TKobBodyUpdate&) = delete;
    TKobBodyUpdate& operator=(const TKobBodyUpdate&) = delete;

    virtual void Execute() {}

protected:
    TKobUpdateXMLItem& Script;
    TWRXMLItem* Element;
};

// "message": opens the `url` of the element when it is an http(s) address; any other address is
// refused as a failed step.
class TKobBodyUpdate_Message : public TKobBodyUpdate
{
public:
    using TKobBodyUpdate::TKobBodyUpdate;
    void Execute() override;
};

// "sql": the tasks of `TaskList`, with the parameter fields handed in by an enclosing task (none
// at the top level).
class TKobBodyUpdate_SQL : public TKobBodyUpdate
{
public:
    TKobBodyUpdate_SQL(TKobUpdateXMLItem& script, TWRXMLItem* element, TZelFields* params = nullptr);
    void Execute() override;

    // Each task of the list that succeeds is recorded in `srvupd` ("script.xml/name[n]", the n-th
    // task of that name), and a recorded task is not run again. A once-per-database script whose
    // task failed half-way, or whose run was killed, then finishes on the next start without
    // repeating what it did (tables that already exist, rows twice). A task runs in one
    // transaction with its record, so it is either done and recorded or not done at all (the
    // task that makes the record table records itself just after). When the whole script is
    // recorded its task records go, in one transaction with the script's record.
    bool RecordTasks = false;

private:
    void RunTask(TWRXMLItem& task);
    void RunRecordedTask(TWRXMLItem& task, const QString& record);
    void RunExec(const QString& command);
    void RunInsert(TWRXMLItem& task);
    void RunSelect(TWRXMLItem& task, const QString& command);
    void RunNested(TWRXMLItem& task, TZelFields* params);
    // Runs work in a bracket of its own, or in the open bracket of a recorded task; a failure rolls
    // its own bracket back, fails the script and gives false.
    bool InOwnBracket(const std::function<void(TZelDBModel&)>& work);
    // The stream value of an insert field that is not a parameter reference.
    QByteArray ReadStreamFile(const QString& name) const;

    TZelFields* m_params;
};

// The scripts of one folder, sorted by build, then order, then file name.
class TKobUpdateXMLList
{
public:
    using Items = std::vector<std::unique_ptr<TKobUpdateXMLItem>>;

    // The folder gets a trailing "/".
    explicit TKobUpdateXMLList(const QString& folder);
    ~TKobUpdateXMLList();

    QString Folder;
    TZelDBModel* Connection = nullptr;
    QString AppName;
    // Scripts are read only from folders inside these (the program folder and the common data
    // folder). Without roots nothing is read.
    QStringList AllowedRoots;
    // Where the run logs; the program's log when not set.
    std::function<void(const QString&)> Log;
    // Files that could not be read as scripts (logged as errors).
    QStringList LoadErrors;

    int Count() const { return int(m_items.size()); }
    TKobUpdateXMLItem* GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

    // Logs "UPDATE XML Dir:" + the folder, loads every "*.xml" file of the folder (any case) and
    // sorts. A folder outside the allowed roots raises AbortError; a file that does not load, or
    // whose real path leaves the roots, is logged and listed in LoadErrors.
    void LoadFolder();
    // ApplyUpdateScript of every script in list order; the number of failed scripts.
    int ApplyAll();
    // Applies one script (see the soundness rules above).
    TKobUpdateResult ApplyUpdateScript(TKobUpdateXMLItem& script);

    void WriteLog(const QString& text) const;

private:
    Items m_items;
};

// The SQL text with the parameter values put in. "*" + a parameter's name (ASCII letters in any
// case; longer names are tried first, and the first field of a name wins) becomes the value
// rendered for the place it stands in:
// - inside a '...' literal: the text with every "'" doubled;
// - inside a "..." name: the text with every '"' doubled;
// - inside a q'<...>' literal: the text as it is, refused when it holds the literal's end ">'";
// - elsewhere: NULL for an empty value, else the field's SQL literal (a text quoted with doubled
//   quotes, a number only when it reads as one); binary data fails.
// ":identity" (any case) becomes the identity. Inside comments ("--", "//", "/* */") nothing is
// replaced. What is quoted or commented is read by the SQL scanner. Failures are AbortErrors.
QString SubstituteParams(const QString& command, const TZelFields* params, int identity);

// The result of an update run, for the caller to report after start-up.
struct TKobUpdateRunResult
{
    bool Ok = true;
    // The build whose scripts failed (the server run stopped before recording it); 0 when none.
    int FailedBuild = 0;
    // The last build recorded by the server run (0 when none).
    int LastStoredBuild = 0;
    // What failed, one line each.
    QStringList Errors;
};

// On a Firebird connection: clears the pages an embedded engine killed while it committed new
// tables leaves listed for table numbers it hands out again (the next table given such a number
// cannot get its primary key), by letting a table without keys take each number and dropping it.
// Empty when there was nothing to clear or it was cleared; else the message that says how to
// restore the database from a backup. Other connection types: nothing to do.
QString ClearLeftoverTablePages(TZelDBModel& db, const std::function<void(const QString&)>& log = {});

// The table `srvupd` records update steps done once per database by name: once-per-database
// scripts ("0001-010-updates.xml"), their tasks while the script is unfinished
// ("script.xml/name[n]") and the commands of the mail service's update script while their build is
// unrecorded ("beacon.upd/build-<n>/command-<i>").
// Whether the table is there yet (the first shipped script makes it).
bool HasUpdateRecordTable(TZelDBModel& db);
// Whether the name is recorded; false also when there is no table yet.
bool IsUpdateRecorded(TZelDBModel& db, const QString& name);
// Adds the record in the connection's open transaction unless it is there; failures are thrown.
void StoreUpdateRecord(TZelDBModel& db, const QString& name);
// Removes the record (none: nothing); failures are thrown.
void DeleteUpdateRecord(TZelDBModel& db, const QString& name);
// Makes `srvupd` (its key generator on Firebird, and the unique index of the name) when the
// database has none, with the statements of the first shipped server script. AbortError when it
// cannot be made.
void EnsureUpdateRecordTable(TZelDBModel& db, const std::function<void(const QString&)>& log = {});

// Makes the build table `cisver` (the builds applied to the database, shared by the client and the
// mail service) when the connection's database has none: with a DATE column on Firebird
// ("NATIVE-INTERBASE"), DATETIME on every other connection type, after ClearLeftoverTablePages.
// AbortError when the table cannot be made (or the database needs restoring).
void EnsureBuildTable(TZelDBModel& db, const QString& connectionType, const std::function<void(const QString&)>& log = {});

// Server run over a loaded list (its connection set): first ClearLeftoverTablePages; then for each
// build from firstBuild up to programBuild the server scripts of that build in list order (never
// deleted), then storeDbBuild(build). Stops at the first build with a failed script, or when a
// script could not be loaded, or when the pages cannot be cleared, without recording it.
TKobUpdateRunResult RunServerScripts(TKobUpdateXMLList& list, int firstBuild, int programBuild,
                                     const std::function<void(int build)>& storeDbBuild);

// The folders scripts may be read from: the program folder and the common data folder.
QStringList UpdateScriptRoots(const AppContext& app);

// The server run of the running program: application data folder + "XML/Server/" (created when
// missing), the main connection, the setting `appname`, builds firstBuild..program build, each
// recorded through StoreDbBuild. Logs "*** SERVER UPDATE %d - %d" and "FINISH SRV UPDATE".
// beforeUpdate (when set) is called first when a server script of those builds is there.
TKobUpdateRunResult RunServerUpdates(AppContext& app, int firstBuild, const QStringList& allowedRoots,
                                     const std::function<void()>& beforeUpdate = {});

// The start-up run: LoadLastDbBuild and the server run from the next build; then the client
// scripts of application data folder + "XML/" through Ui().RunAndWait (the job opens its own
// connection with NewConnection and frees it). beforeUpdate (when set) is called once, before the
// first script of either kind runs. Finally the setting `ver-build` := the program build.
TKobUpdateRunResult RunUpdates(AppContext& app, const QStringList& allowedRoots,
                               const std::function<void()>& beforeUpdate = {});

} // namespace beacon
