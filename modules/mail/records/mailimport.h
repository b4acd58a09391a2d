#pragma once
// The import of one connector's POP3 mailbox into correspondence (TKOBPopThread, the run of the
// service's POP3 thread and of the client's "Načíst POP3"): every message not imported before
// becomes a correspondence row of kind e-mail with its sender and recipients resolved among the
// contacts (new senders filed under the organisation of e-mail contacts), its texts as the body and
// every other part as a stored file of the row (under a name made up from its type when the
// message gives none).
//
// Never lose, never duplicate: each message is one transaction on the run's own connection (the
// message's UIDL in `popuid` first, then new organisation and contact, the row, its values and
// files); DELE follows only after that commit. A UIDL already in `popuid` is not imported again
// (with `recdel` it is deleted again, since an earlier run may have ended before QUIT). Another
// import of the same mailbox (another service, the client) that holds or has stored a message's
// UIDL leaves the message to it (counted as Busy, never recorded as failed), and a contact or the
// organisation of e-mail contacts is made only under a lock of the database (a row of connector 0
// in `popuid`) after reading again what another import made, so a new sender gets one contact;
// a message whose rows another import holds for a moment is tried again a moment later. A mail
// server connection that breaks inside a message, or a database connection that is lost, rolls the
// message back and ends the run; the next run takes it again on new connections. Nothing from a
// mail becomes SQL text, a path or a command. Without the known-senders switch the messages to
// import are fetched ahead (RETR only, at most a few messages and a few megabytes) on a thread of
// its own that holds the session while the run stores the one before; with it, each message's
// headers are read first (TOP) and only a message taken is fetched.
//
// One message never stops the mailbox: text the database's code page cannot hold is stored with
// its nearest letters, and the message's source is kept as a file of the row whenever anything of
// it was not stored as it came (that text, a character set that did not fit its bytes, a NUL, a
// subject over 255 characters) or it holds no text to show; a Date the database cannot hold is
// taken as the time of the import. A message over the connector's size limit, or one that still
// cannot be stored, is recorded in `popfai` with its UIDL, size and reason, logged once, left on
// the server and passed over by later runs without being fetched (one refused for its size is
// fetched again once the limit has been raised), and the run goes on with the next.
// Log lines are bounded and show control characters escaped; the lines about a message are
// written once it has been committed.
#include "mailtransport.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace beacon {

class TZelDBModel;
class TQDMconpopItem;
class TContactDirectory;
class TFetchAhead;
class TQDMeviposItem;
class TQDMeviposList;

struct TMailImportResult
{
    bool LoggedIn = false;
    int Messages = 0; // in the mailbox
    int Imported = 0;
    int Skipped = 0;    // known UIDLs, messages given up before and senders refused by `onlfir`
    int Busy = 0;       // stored by another import meanwhile, or held by one: left to the next run
    int Failed = 0;     // given up in this run: recorded with the reason, left on the server
    int Downloaded = 0; // messages fetched whole (RETR)
    QString Error;      // why the run ended early, empty when it went through
};

class TKOBPopThread
{
public:
    // The connector must be loaded on the connection; the connection is the run's own.
    TKOBPopThread(TQDMconpopItem& connector, TZelDBModel& connection);
    ~TKOBPopThread();

    // Log lines ("***POP3*** ..."); nothing when unset.
    std::function<void(const QString&)> Log;
    // Progress for a window: the connector's name, the message number and the count.
    std::function<void(const QString&, int, int)> Progress;
    // Set from another thread: the server command in progress is cancelled (a message half
    // fetched is left on the server, nothing of it stored) and the run ends before the next message.
    const std::atomic<bool>* Terminate = nullptr;

    // TQDMconpopItem.Pop3Login: logs in and out, with the login's log lines.
    bool TestLogin();
    // One whole run over the mailbox.
    TMailImportResult Execute();

private:
    void Write(const QString& line);
    bool Terminated() const;
    // Waits about that long (at random a little more or less), less when a stop is asked for.
    void Pause(int milliseconds) const;
    // A line about the message being imported: written once the message is committed.
    void Note(const QString& line);
    // Records the message as given up in a transaction of its own and logs why.
    void GiveUp(const mail::Pop3Message& message, qint64 limit, const QString& reason, TMailImportResult& result);
    // Connects and logs in with the log lines of a login; nullptr and the reason in failure when
    // it fails.
    std::unique_ptr<mail::Pop3Session> Connect(QString& failure);
    // givenUpBefore: the message is in `popfai` (refused under a lower size limit).
    void ImportMessage(mail::Pop3Session& pop3, const mail::Pop3Message& message, int count, bool deleteAfter,
                       bool givenUpBefore, TMailImportResult& result);
    // The organisation of e-mail contacts (made when missing) and its contact for the address
    // text (made when none has its bare address).
    std::pair<int, int> FindOrCreateContact(const QString& addressText);
    // The contacts by address, read once a run (again after a rolled-back message).
    TContactDirectory& Contacts();
    // The ident of the organisation of e-mail contacts, looked up once a run (again after a
    // roll-back), made when missing; with the log lines of finding or making it.
    int EmailContactsOrganisation();
    // The same without making it or a log line: 0 when the database has none.
    int FindEmailContactsOrganisation();
    void RecordLastDownload();
    // DELE, through the fetching ahead while it runs.
    void Delete(mail::Pop3Session& pop3, int number);
    // A new correspondence row on the run's connection, made by the run's list and freed by it.
    struct TRowFree
    {
        TQDMeviposList* list;
        void operator()(TQDMeviposItem* row) const;
    };
    std::unique_ptr<TQDMeviposItem, TRowFree> NewRow();

    TQDMconpopItem& m_connector;
    TZelDBModel& m_connection;
    QString m_name;
    QDateTime m_lastDate;
    std::unique_ptr<TContactDirectory> m_contacts;
    int m_emailContacts = 0;
    QString m_emailContactsName;
    QStringList m_noted;
    int m_replaced = 0; // characters of the current message the code page could not hold
    bool m_sendersLocked = false; // the bracket of the current message holds the senders' lock
    TFetchAhead* m_ahead = nullptr; // the messages of the run being fetched ahead, or none
    // Makes the rows (none is kept in it): its records share the prototypes of their parameters'
    // fields, which a record in no list makes anew for itself.
    std::unique_ptr<TQDMeviposList> m_rows;
};


} // namespace beacon
