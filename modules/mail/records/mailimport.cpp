#include "modules/mail/records/mailimport.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "mimemessage.h"

#include "base/codepagetext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/utilities.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "records/storedfiles.h"

#include <QHash>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace beacon {

namespace {

const QString kEmailContactsName = QStringLiteral("eMailové kontakty");
// Texts from a mail header that become names and addresses of new records are cut to this length.
constexpr int kHeaderTextLimit = 255;
// The subject's parameter holds a text line of 255 characters; a longer subject is cut (and the
// message's source kept).
constexpr int kStoredSubjectLength = 255;
constexpr int kAttachmentFileType = 1;
// `typkon` of a contact made from a mail address.
constexpr int kContactKindEmail = 12;
// The message's source kept as a file of its row.
const QString kSourceFileName = QStringLiteral("puvodni_zprava.eml");
// The row of `popuid` that every import locks before it makes a contact or the organisation of
// e-mail contacts (connector 0 is none), so that two imports meeting a new sender at once (two
// services, the service and the client) make one contact. Real UIDLs belong to connectors > 0.
constexpr int kSendersLockConnector = 0;
const QString kSendersLockUid = QStringLiteral("odesilatele");
// A message whose rows another transaction holds (a contact being made, the same attachment
// being stored) is tried again this often, a moment apart, before it is left for the next run.
constexpr int kConflictAttempts = 40;
constexpr int kConflictPauseMs = 250;

// Another import holds the message's UIDL: it stores the message now or has stored it.
struct TClaimedElsewhere : std::exception
{
    const char* what() const noexcept override { return "the message is being imported elsewhere"; }
};

void SetNumber(TQDMParametryItem& record, const QString& name, int value)
{
    record.ParamByName(name)->GetValueField()->SetAsInteger(value);
}

void SetText(TQDMParametryItem& record, const QString& name, const QString& text)
{
    record.ParamByName(name)->SetText(text);
}

QSet<QByteArray> KnownUids(TZelDBModel& connection, int connector)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT uidl FROM popuid WHERE conpop=:conpop");
    BindInteger(s.GetParams(), QStringLiteral("conpop"), connector);
    s.Execute();
    QSet<QByteArray> known;
    for (const auto& row : s.Rows)
        known.insert(row->GetField(0)->GetText().toLatin1());
    return known;
}

struct TGivenUp
{
    qint64 limit = 0; // the size limit the message was over, 0 when it failed for another reason
    QString reason;
    qint64 size = -1;
};

QHash<QByteArray, TGivenUp> GivenUpUids(TZelDBModel& connection, int connector)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT uidl, limsiz, reason, msgsiz FROM popfai WHERE conpop=:conpop");
    BindInteger(s.GetParams(), QStringLiteral("conpop"), connector);
    s.Execute();
    QHash<QByteArray, TGivenUp> given;
    for (const auto& row : s.Rows) {
        TGivenUp up;
        // Whole numbers of up to 64 bits read as their digits.
        up.limit = row->GetField(1)->GetText().toLongLong();
        up.reason = row->GetField(2)->GetText();
        const QString size = row->GetField(3)->GetText();
        up.size = size.isEmpty() ? -1 : size.toLongLong();
        given.insert(row->GetField(0)->GetText().toLatin1(), up);
    }
    return given;
}

void ForgetGivenUp(TZelDBModel& connection, int connector, const QByteArray& uid)
{
    TZelFields where;
    where.AddField(QStringLiteral("conpop"), zft_integer)->SetAsInteger(connector);
    where.AddField(QStringLiteral("uidl"), zft_string)->SetAsString(QString::fromLatin1(uid));
    connection.Delete(&where, QStringLiteral("popfai"));
}

// The size of a message as the log shows it.
QString SizeText(qint64 size)
{
    return size < 0 ? QStringLiteral("neznámá velikost") : QStringLiteral("%1 bajtů").arg(size);
}

void RememberUid(TZelDBModel& connection, int connector, const QByteArray& uid)
{
    TZelFields fields;
    fields.AddField(QStringLiteral("conpop"), zft_integer)->SetAsInteger(connector);
    fields.AddField(QStringLiteral("uidl"), zft_string)->SetAsString(QString::fromLatin1(uid));
    fields.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::Now());
    connection.Insert(fields, QStringLiteral("popuid"));
}

// Takes the senders' lock for the bracket open on the connection (WriteConflictError at once while
// another import holds it: transactions do not wait).
void LockSenders(TZelDBModel& connection)
{
    TZelFields where;
    where.AddField(QStringLiteral("conpop"), zft_integer)->SetAsInteger(kSendersLockConnector);
    where.AddField(QStringLiteral("uidl"), zft_string)->SetAsString(kSendersLockUid);
    TZelFields stamp;
    stamp.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::Now());
    const bool counting = connection.CountAffectedRows;
    connection.CountAffectedRows = true;
    const auto restore = qScopeGuard([&] { connection.CountAffectedRows = counting; });
    connection.Update(stamp, &where, QStringLiteral("popuid"));
    if (connection.RowsAffected() > 0)
        return;
    // The first lock of the database makes its row (two imports making it at once: one conflicts).
    TZelFields row;
    row.AddField(QStringLiteral("conpop"), zft_integer)->SetAsInteger(kSendersLockConnector);
    row.AddField(QStringLiteral("uidl"), zft_string)->SetAsString(kSendersLockUid);
    row.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::Now());
    connection.Insert(row, QStringLiteral("popuid"));
}

// The date of a message as stored: its Date header when there is one the database can hold
// (years 1 to 9999), else the time of the import, as for a message without a Date.
QDateTime StoredDate(const QDateTime& header)
{
    if (header.isValid()) {
        const QDateTime local = header.toLocalTime();
        if (local.isValid() && local.date().year() >= 1 && local.date().year() <= 9999)
            return local;
    }
    return QDateTime::currentDateTime();
}

// The name a new contact gets from an address text: what stands before "<", else the whole text.
QString NameOfAddress(const QString& addressText)
{
    const int bracket = addressText.indexOf(u'<');
    QString name = (bracket < 0 ? addressText : addressText.left(bracket)).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).trimmed();
    return name.isEmpty() ? BareEmailAddress(addressText) : name;
}

// An address text as a contact stores it, at most kHeaderTextLimit characters: a longer one keeps
// its whole address and as much of the name before it as fits, so a cut never takes the address.
QString StoredAddressText(const QString& addressText)
{
    const QString text = addressText.trimmed();
    if (text.size() <= kHeaderTextLimit)
        return text;
    const QString address = mail::FirstMailbox(text);
    if (address.isEmpty() || address.size() > kHeaderTextLimit - 3)
        return (address.isEmpty() ? text : address).left(kHeaderTextLimit);
    QString name = NameOfAddress(text).left(kHeaderTextLimit - address.size() - 3);
    name.remove(u'<').remove(u'>').remove(u'"');
    name = name.trimmed();
    return name.isEmpty() ? address : name + QStringLiteral(" <") + address + u'>';
}

// The name of the n-th file of a message that gives it none: "priloha-n" with the extension of
// its type ("priloha-1.zip"), ".txt" for a text or a report without one, else ".bin".
QString MadeUpFileName(const QString& contentType, int n)
{
    QString suffix = QMimeDatabase().mimeTypeForName(contentType).preferredSuffix();
    if (suffix.isEmpty())
        suffix = contentType.startsWith(QLatin1String("text/")) || contentType.startsWith(QLatin1String("message/"))
                     ? QStringLiteral("txt")
                     : QStringLiteral("bin");
    return QStringLiteral("priloha-%1.%2").arg(n).arg(suffix);
}

// A shown text without the line breaks that end it (they would become empty body lines).
QString WithoutFinalBreaks(QString text)
{
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

// A message fetched ahead: its source and what reading it gave, or why reading it failed.
struct TFetchedMessage
{
    QByteArray source;
    mail::ParsedMail parsed;
    std::exception_ptr parseFailure;
};

// The memory a read message holds beside its source, so the bound on what waits counts it too.
qint64 ParsedBytes(const mail::ParsedMail& parsed)
{
    qint64 bytes = 0;
    for (const mail::MailPart& part : parsed.parts)
        bytes += part.bytes.size() + 2 * (part.text.size() + part.name.size());
    return bytes;
}

// The messages a run imports, fetched in order ahead of the import on a thread of its own that
// holds the session meanwhile, so the server's answer to one RETR is on its way while the database
// stores the message before it. The same thread reads each message (MIME) once it has it: reading
// depends on nothing but the bytes, and every GMime object it makes lives and dies inside that one
// call, so only plain Qt values cross to the import thread. At most a few messages (and a few
// megabytes, read parts included) wait; a deletion asked for is sent before the next RETR. A failed
// command ends the fetching (the session is over): the message it was for, and each after it,
// rethrows its failure when taken. A message that could not be read is handed over with its
// failure, which the import throws in that message's turn as it would had it read it itself.
// Ending (Finish or the destructor) sends the deletions asked for first, so a committed message is
// deleted as it would have been without fetching ahead.
class TFetchAhead
{
public:
    TFetchAhead(mail::Pop3Session& pop3, QList<int> numbers)
        : m_pop3(pop3)
        , m_numbers(std::move(numbers))
    {
        m_thread = std::thread([this] { Body(); });
    }
    ~TFetchAhead() { Stop(); }
    TFetchAhead(const TFetchAhead&) = delete;
    TFetchAhead& operator=(const TFetchAhead&) = delete;

    // The whole message n, the next of the numbers given, and what reading it gave; its fetch's
    // failure is thrown (a failure to read it is handed over, not thrown).
    TFetchedMessage Take(int number)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_failure; });
        if (m_ready.empty())
            std::rethrow_exception(m_failure);
        if (m_ready.front().first != number)
            throw mail::MailError(QStringLiteral("RETR %1: zpráva nebyla stažena").arg(number), QString());
        TFetchedMessage message = std::move(m_ready.front().second);
        m_ready.pop_front();
        m_bytes -= message.source.size() + ParsedBytes(message.parsed);
        // A fetcher ahead of the import waits for room: it is woken once half the messages
        // ahead are taken, to fetch several in a go, not for every message taken (a wake is a
        // system call on both threads), and after the lock is let go, so that it does not wake
        // only to wait for the lock. The import waits only on an empty queue, which is woken.
        const bool wake = m_ready.size() <= kMessagesAhead / 2;
        lock.unlock();
        if (wake)
            m_changed.notify_all();
        return message;
    }
    // DELE n before the next RETR.
    void Delete(int number)
    {
        std::lock_guard lock(m_mutex);
        m_deletions.push_back(number);
        m_changed.notify_all();
    }
    // Sends the deletions asked for and ends the fetching; a failed deletion is thrown.
    void Finish()
    {
        Stop();
        if (m_deleteFailure)
            std::rethrow_exception(m_deleteFailure);
    }

private:
    static constexpr size_t kMessagesAhead = 4;
    static constexpr qint64 kBytesAhead = 16 * 1024 * 1024;

    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    // Whether the next message may be fetched now (the lock held).
    bool MayFetch() const
    {
        const bool room = m_ready.size() < kMessagesAhead && (m_ready.empty() || m_bytes < kBytesAhead);
        return room && m_next < m_numbers.size() && !m_failure;
    }

    void Body()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_deletions.empty() || m_stop || MayFetch(); });
            std::exception_ptr failure;
            if (!m_deletions.empty()) {
                const int number = m_deletions.front();
                m_deletions.pop_front();
                if (m_deleteFailure)
                    continue; // the session is over: nothing more is deleted
                lock.unlock();
                try {
                    m_pop3.Delete(number);
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                if (failure)
                    m_deleteFailure = failure;
                continue;
            }
            if (m_stop)
                return;
            const int number = m_numbers[m_next++];
            lock.unlock();
            TFetchedMessage message;
            try {
                message.source = m_pop3.Retrieve(number);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                try {
                    message.parsed = mail::ParseMail(message.source);
                } catch (...) {
                    message.parseFailure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) {
                m_failure = failure;
            } else {
                m_bytes += message.source.size() + ParsedBytes(message.parsed);
                m_ready.emplace_back(number, std::move(message));
            }
            m_changed.notify_all();
        }
    }

    mail::Pop3Session& m_pop3;
    const QList<int> m_numbers;
    qsizetype m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<int, TFetchedMessage>> m_ready;
    qint64 m_bytes = 0;
    std::deque<int> m_deletions;
    std::exception_ptr m_failure;
    std::exception_ptr m_deleteFailure;
    bool m_stop = false;
    std::thread m_thread;
};

TKOBPopThread::TKOBPopThread(TQDMconpopItem& connector, TZelDBModel& connection)
    : m_connector(connector)
    , m_connection(connection)
    , m_name(connector.Text(QStringLiteral("nazcon")))
{
}

TKOBPopThread::~TKOBPopThread() = default;

void TKOBPopThread::TRowFree::operator()(TQDMeviposItem* row) const
{
    list->FreeItem(row);
}

std::unique_ptr<TQDMeviposItem, TKOBPopThread::TRowFree> TKOBPopThread::NewRow()
{
    if (!m_rows) {
        m_rows = NewSQLObject<TQDMeviposList>();
        m_rows->SetModel(&m_connection);
    }
    std::unique_ptr<TQDMeviposItem, TRowFree> row(static_cast<TQDMeviposItem*>(m_rows->NewItem()), TRowFree{m_rows.get()});
    // As NewRecordOn makes a record.
    row->SetModel(&m_connection);
    row->SetNew(true);
    row->InitNew();
    return row;
}

void TKOBPopThread::Write(const QString& line)
{
    if (Log)
        Log(MailLogLine(line));
}

void TKOBPopThread::Note(const QString& line)
{
    m_noted << line;
}

void TKOBPopThread::GiveUp(const mail::Pop3Message& message, qint64 limit, const QString& reason, TMailImportResult& result)
{
    // The reason goes into a column of the code page, of a bounded length; it is escaped for the
    // log when it is shown there.
    const QString stored = FitToCodePage(reason.left(900)).text;
    RunInBracket(m_connection, [&] {
        ForgetGivenUp(m_connection, m_connector.Ident(), message.uid);
        TZelFields fields;
        fields.AddField(QStringLiteral("conpop"), zft_integer)->SetAsInteger(m_connector.Ident());
        fields.AddField(QStringLiteral("uidl"), zft_string)->SetAsString(QString::fromLatin1(message.uid));
        if (message.size >= 0)
            fields.AddField(QStringLiteral("msgsiz"), zft_float)->SetAsFloat(static_cast<double>(message.size));
        fields.AddField(QStringLiteral("limsiz"), zft_float)->SetAsFloat(static_cast<double>(limit));
        fields.AddField(QStringLiteral("reason"), zft_string)->SetAsString(stored);
        fields.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::Now());
        m_connection.Insert(fields, QStringLiteral("popfai"));
    });
    ++result.Failed;
    for (const QString& line : std::as_const(m_noted))
        Write(line);
    m_noted.clear();
    Write(QStringLiteral("***POP3*** zpráva %1 (%2) nebyla uložena a zůstává na serveru: %3")
              .arg(QString::fromLatin1(message.uid), SizeText(message.size), reason));
}

std::unique_ptr<mail::Pop3Session> TKOBPopThread::Connect(QString& failure)
{
    const QString host = m_connector.Text(QStringLiteral("srvnam"));
    std::unique_ptr<mail::Pop3Session> pop3;
    try {
        mail::MailServer server = MailServerOf(m_connector, MailProtocol::Pop3);
        // A stop cancels the command in progress, however long the server takes.
        server.cancel = Terminate;
        pop3 = std::make_unique<mail::Pop3Session>(server);
        Write(QStringLiteral("***POP3*** připojování k serveru %1 na %2").arg(m_name, host));
        pop3->Login();
        // Only a login that worked is "done": a failed one says why in the line below.
        Write(QStringLiteral("***POP3*** LOGIN done %1 na %2").arg(m_name, host));
        Write(QStringLiteral("***POP3*** připojeno k POP3 serveru %1").arg(m_name));
        return pop3;
    } catch (const mail::MailError& e) {
        failure = e.Text();
        Write(QStringLiteral("***POP3*** nepodařilo se připojit k POP3 %1 [%2]").arg(m_name, failure));
        return nullptr;
    }
}

bool TKOBPopThread::TestLogin()
{
    QString failure;
    const std::unique_ptr<mail::Pop3Session> pop3 = Connect(failure);
    if (!pop3)
        return false;
    pop3->Close();
    return true;
}

TMailImportResult TKOBPopThread::Execute()
{
    TMailImportResult result;
    const std::unique_ptr<mail::Pop3Session> pop3 = Connect(result.Error);
    result.LoggedIn = pop3 != nullptr;
    if (!result.LoggedIn)
        return result;
    // Every message is a bracket of the same statements: they are prepared once for the run.
    const TKeepPrepared keepPrepared(m_connection);
    try {
        const QList<mail::Pop3Message> messages = pop3->List();
        result.Messages = static_cast<int>(messages.size());
        Write(QStringLiteral("***POP3*** Zahájeno stahování z %1 [%2] položek").arg(m_name).arg(result.Messages));
        const QSet<QByteArray> known = KnownUids(m_connection, m_connector.Ident());
        const QHash<QByteArray, TGivenUp> givenUp = GivenUpUids(m_connection, m_connector.Ident());
        const bool deleteAfter = m_connector.Switch(QStringLiteral("recdel"));
        const qint64 limit = MailServerOf(m_connector, MailProtocol::Pop3).maxMessageBytes;
        const auto toImport = [&](const mail::Pop3Message& message) {
            const auto given = givenUp.constFind(message.uid);
            return !known.contains(message.uid) && message.size <= limit &&
                   (given == givenUp.constEnd() || (given->limit > 0 && limit > given->limit));
        };
        // A mailbox that takes every sender's mail fetches the messages to import ahead.
        std::unique_ptr<TFetchAhead> ahead;
        if (!m_connector.Switch(QStringLiteral("onlfir"))) {
            QList<int> numbers;
            for (const mail::Pop3Message& message : messages)
                if (toImport(message))
                    numbers << message.number;
            if (!numbers.isEmpty())
                ahead = std::make_unique<TFetchAhead>(*pop3, numbers);
        }
        m_ahead = ahead.get();
        const auto noAhead = qScopeGuard([this] { m_ahead = nullptr; });
        for (const mail::Pop3Message& message : messages) {
            if (Terminated())
                break;
            if (known.contains(message.uid)) {
                // Imported before; a run that ended before QUIT left it on the server.
                ++result.Skipped;
                if (deleteAfter)
                    Delete(*pop3, message.number);
                continue;
            }
            const auto given = givenUp.constFind(message.uid);
            // A message refused for its size is tried again once the limit is above the one it was
            // over. The run that gave a message up logged why; later runs pass it over in silence.
            if (given != givenUp.constEnd() && (given->limit <= 0 || limit <= given->limit)) {
                ++result.Skipped;
                continue;
            }
            if (message.size > limit) {
                GiveUp(message, limit,
                       QStringLiteral("zpráva má %1 bajtů, víc než nastavený limit %2 bajtů").arg(message.size).arg(limit), result);
                continue;
            }
            try {
                ImportMessage(*pop3, message, result.Messages, deleteAfter, given != givenUp.constEnd(), result);
            } catch (const mail::MailError& e) {
                // The session is over. A message longer than the limit (its listed size was less)
                // is given up so the next run does not fetch it again; any other break leaves the
                // message to the next run.
                if (e.TooLarge())
                    GiveUp(message, limit, e.Text(), result);
                throw;
            } catch (const ConnectionLostError&) {
                // The database went, not the message: the run ends and the message stays on the
                // server for the next run, on a new connection.
                throw;
            } catch (const std::exception& e) {
                // The message could not be stored: it is given up and the run goes on. Failing to
                // record even that ends the run (the database is not taking anything).
                GiveUp(message, 0, ErrorText(e), result);
            }
        }
        if (result.Busy > 0)
            Write(QStringLiteral("***POP3*** přeskočeno %1 zpráv, které právě ukládá jiný import; zůstávají na serveru").arg(result.Busy));
        if (ahead)
            ahead->Finish();
        pop3->Close();
    } catch (const std::exception& e) {
        result.Error = ErrorText(e);
        Write(QStringLiteral("***POP3*** ERROR: ") + result.Error);
    }
    RecordLastDownload();
    Write(QStringLiteral("***POP3*** Dokončeno stahování z %1").arg(m_name));
    return result;
}

void TKOBPopThread::ImportMessage(mail::Pop3Session& pop3, const mail::Pop3Message& message, int count, bool deleteAfter,
                                bool givenUpBefore, TMailImportResult& result)
{
    if (Progress)
        Progress(m_name, message.number, count);
    // A mailbox that takes mail only from known senders reads the headers first, so a message it
    // passes over is never fetched whole; any other fetches the message at once and reads it once.
    const bool onlyKnownSenders = m_connector.Switch(QStringLiteral("onlfir"));
    QByteArray source;
    mail::ParsedMail whole;
    if (!onlyKnownSenders) {
        if (m_ahead) {
            TFetchedMessage fetched = m_ahead->Take(message.number);
            source = std::move(fetched.source);
            ++result.Downloaded;
            if (fetched.parseFailure)
                std::rethrow_exception(fetched.parseFailure);
            whole = std::move(fetched.parsed);
        } else {
            source = pop3.Retrieve(message.number);
            ++result.Downloaded;
            whole = mail::ParseMail(source);
        }
    }
    const mail::ParsedMail headers = onlyKnownSenders ? mail::ParseMail(pop3.Headers(message.number)) : mail::ParsedMail();
    const mail::ParsedMail& head = onlyKnownSenders ? headers : whole;
    const QDateTime date = StoredDate(head.date);
    if (!m_lastDate.isValid() || date > m_lastDate)
        m_lastDate = date;
    // Addresses as stored ones read: in the code page (an address it cannot hold is stored with
    // its nearest letters, and found again by them).
    const FittedText fromFitted = FitToCodePage(head.from);
    const QString& from = fromFitted.text;
    const QString sender = BareEmailAddress(from);
    const QString msgLine = QStringLiteral("***POP3*** MSG: %1 * %2 - %3")
                                .arg(sender, DateTimeToStr(FormatSettings::FromQDateTime(date)), head.subject);

    const QList<TContactByEmail> known = Contacts().Find(from);
    if (known.isEmpty() && onlyKnownSenders) {
        Write(msgLine);
        Write(QStringLiteral("***POP3*** přeskočeno [firma nebo kontakt \"%1\"se nenachází v kontaktech]").arg(sender));
        ++result.Skipped;
        return; // stays on the server and is met again on the next run
    }

    const auto fitted = [this](const QString& text) {
        FittedText fit = FitToCodePage(text);
        m_replaced += fit.replaced;
        return fit.text;
    };
    // Anything of the message that is not stored as it came keeps its source as a file of the row.
    bool altered = false;
    const auto store = [&] {
        // Claimed first: another import of this mailbox (another service, the client's "Načíst
        // POP3") that stores the message now, or has stored it, holds its key.
        try {
            RememberUid(m_connection, m_connector.Ident(), message.uid);
        } catch (const WriteConflictError&) {
            throw TClaimedElsewhere();
        }
        // A message given up before for its size is imported now under a higher limit.
        if (givenUpBefore)
            ForgetGivenUp(m_connection, m_connector.Ident(), message.uid);
        const auto row = NewRow();
        row->BeginEdit();
        row->ParamByName(QStringLiteral("datadd"))->GetValueField()->SetAsDateTime(FormatSettings::FromQDateTime(date));
        SetNumber(*row, QStringLiteral("drupos"), Correspondence::KindEmail);
        SetNumber(*row, QStringLiteral("stitek"), m_connector.Number(QStringLiteral("stitek")));
        SetNumber(*row, QStringLiteral("owner"), m_connector.Number(QStringLiteral("evikon")));
        const QString subject = fitted(head.subject);
        altered = altered || subject.size() > kStoredSubjectLength;
        SetText(*row, QStringLiteral("subjec"), subject.left(kStoredSubjectLength));

        bool fromOwnStaff = false;
        if (!known.isEmpty() && known.front().Organisation == Organisation::OwnIdent) {
            fromOwnStaff = true;
            SetNumber(*row, QStringLiteral("stitek"), Correspondence::LabelHandled);
            SetNumber(*row, QStringLiteral("prijem"), known.front().Contact);
        } else if (!known.isEmpty()) {
            SetNumber(*row, QStringLiteral("evifir"), known.front().Organisation);
            SetNumber(*row, QStringLiteral("odesla"), known.front().Contact);
        } else {
            const auto [organisation, contact] = FindOrCreateContact(from);
            SetNumber(*row, QStringLiteral("stitek"), Correspondence::LabelNewSender);
            SetNumber(*row, QStringLiteral("evifir"), organisation);
            SetNumber(*row, QStringLiteral("odesla"), contact);
        }
        for (const QString& entry : head.to) {
            const QString recipient = fitted(entry);
            if (fromOwnStaff) {
                const auto [organisation, contact] = FindOrCreateContact(recipient);
                SetNumber(*row, QStringLiteral("evifir"), organisation);
                SetNumber(*row, QStringLiteral("odesla"), contact);
                continue;
            }
            const QList<TContactByEmail> staff = Contacts().Find(recipient, true);
            if (!staff.isEmpty()) {
                SetNumber(*row, QStringLiteral("prijem"), staff.front().Contact);
                break;
            }
        }

        if (onlyKnownSenders && source.isEmpty()) {
            source = pop3.Retrieve(message.number);
            ++result.Downloaded;
            whole = mail::ParseMail(source);
        }
        altered = altered || whole.altered;
        QStringList body;
        bool hasText = false;
        int made = 0; // files whose name the message did not give
        for (const mail::MailPart& part : whole.parts) {
            switch (part.kind) {
            case mail::MailPart::PlainText:
                hasText = true;
                body << WithoutFinalBreaks(part.text);
                break;
            case mail::MailPart::HtmlText:
                hasText = true;
                body << WithoutFinalBreaks(StripTags(part.text));
                row->GetFiles().AddFromBytes(kAttachmentFileType,
                                             (part.contentId.isEmpty() ? QStringLiteral("zprava") : part.contentId)
                                                 + QStringLiteral("_original_html_part.html"),
                                             part.text.toUtf8(), date);
                break;
            case mail::MailPart::Attachment:
                row->GetFiles().AddFromBytes(kAttachmentFileType,
                                             part.name.isEmpty() ? MadeUpFileName(part.contentType, ++made) : part.name,
                                             part.bytes, date);
                break;
            }
        }
        SetText(*row, QStringLiteral("descpt"), fitted(body.join(QStringLiteral("\r\n"))));
        // Nothing is lost: text the code page could not hold, a text mended on the way (a charset
        // that did not fit its bytes, characters a text cannot hold, a subject cut), or a message
        // without a text to show, is kept whole as it came.
        if (m_replaced > 0 || altered || !hasText)
            row->GetFiles().AddFromBytes(kAttachmentFileType, kSourceFileName, source, date);
        row->EndEdit();
        row->Save();
    };
    // What the run knew of contacts may name rows that are gone after a roll-back.
    const auto forget = [this] {
        m_contacts.reset();
        m_emailContacts = 0;
    };
    for (int attempt = 1;; ++attempt) {
        m_noted = QStringList{msgLine};
        m_replaced = fromFitted.replaced;
        m_sendersLocked = false;
        altered = false;
        try {
            RunInBracket(m_connection, store);
            break;
        } catch (const TClaimedElsewhere&) {
            // Stored by the other import, or left to the next run should it roll back.
            forget();
            m_noted.clear();
            ++result.Busy;
            return;
        } catch (const WriteConflictError& e) {
            // Rows another import holds for a moment (a new sender's contact, the same file).
            forget();
            if (attempt >= kConflictAttempts || Terminated()) {
                Write(m_noted.front());
                m_noted.clear();
                Write(QStringLiteral("***POP3*** zpráva %1 zůstává na serveru do příštího stahování: %2")
                          .arg(QString::fromLatin1(message.uid), ErrorText(e)));
                ++result.Busy;
                return;
            }
            Pause(kConflictPauseMs);
        } catch (...) {
            forget();
            m_noted = m_noted.mid(0, 1); // which message it was, for the line saying why it failed
            throw;
        }
    }
    for (const QString& line : std::as_const(m_noted))
        Write(line);
    m_noted.clear();
    ++result.Imported;
    if (deleteAfter)
        Delete(pop3, message.number);
}

bool TKOBPopThread::Terminated() const
{
    return Terminate && Terminate->load();
}

void TKOBPopThread::Pause(int milliseconds) const
{
    // A little more or less each time, so two imports that met do not meet again in step.
    const int total = milliseconds / 2 + QRandomGenerator::global()->bounded(milliseconds);
    for (int slept = 0; slept < total && !Terminated(); slept += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void TKOBPopThread::Delete(mail::Pop3Session& pop3, int number)
{
    if (m_ahead)
        m_ahead->Delete(number);
    else
        pop3.Delete(number);
}

TContactDirectory& TKOBPopThread::Contacts()
{
    if (!m_contacts)
        m_contacts = std::make_unique<TContactDirectory>(m_connection);
    return *m_contacts;
}

int TKOBPopThread::FindEmailContactsOrganisation()
{
    if (m_emailContacts > 0)
        return m_emailContacts;
    TZelSelector s(&m_connection);
    s.SQL << QStringLiteral("SELECT o.refeid FROM apvorg o WHERE o.refeid > 0 AND o.refeid IN (SELECT p.refeid FROM parval p"
                            " WHERE p.reftbl=:reftbl AND p.syspar=:syspar AND p.valnum=:kind) ORDER BY o.refeid");
    BindInteger(s.GetParams(), QStringLiteral("reftbl"), Organisation::TableCode);
    BindInteger(s.GetParams(), QStringLiteral("syspar"), Organisation::SysparKind);
    BindInteger(s.GetParams(), QStringLiteral("kind"), Organisation::KindEmailContacts);
    s.Execute();
    if (s.Rows.IsEmpty())
        return 0;
    const int found = s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
    auto organisation = NewSQLObject<TQDMeviorgItem>();
    organisation->SetModel(&m_connection);
    organisation->LoadById(found);
    m_emailContactsName = organisation->GetName();
    m_emailContacts = found;
    return m_emailContacts;
}

int TKOBPopThread::EmailContactsOrganisation()
{
    if (FindEmailContactsOrganisation() > 0) {
        Note(QStringLiteral("***POP3*** hledání firmy"));
        Note(QStringLiteral("***POP3*** Nalezena firma: ") + m_emailContactsName);
        return m_emailContacts;
    }
    auto created = NewRecordOn<TQDMeviorgItem>(m_connection);
    created->BeginEdit();
    SetNumber(*created, QStringLiteral("typfir"), Organisation::KindEmailContacts);
    SetText(*created, QStringLiteral("nazfir"), kEmailContactsName);
    Note(QStringLiteral("***POP3*** Nová firma: ") + kEmailContactsName);
    created->EndEdit();
    created->Save();
    m_emailContacts = created->Ident();
    m_emailContactsName = kEmailContactsName;
    return m_emailContacts;
}

std::pair<int, int> TKOBPopThread::FindOrCreateContact(const QString& addressText)
{
    // The address is read from the whole text; only what is stored is cut.
    const QString text = StoredAddressText(addressText);
    // The bare address decides, in any letter case: a changed display name is the same person.
    const auto findContact = [&](int organisation) {
        for (const TContactByEmail& contact : Contacts().Find(addressText))
            if (contact.Organisation == organisation)
                return contact.Contact;
        return 0;
    };
    const int known = FindEmailContactsOrganisation();
    if (known <= 0 || findContact(known) <= 0) {
        // About to make the contact, maybe the organisation too: one import at a time (the lock
        // holds until this message commits), after reading again what another import committed
        // before it let the lock go.
        if (!m_sendersLocked) {
            LockSenders(m_connection);
            m_sendersLocked = true;
        }
        Contacts().Reload(m_connection, addressText);
    }
    const int organisation = EmailContactsOrganisation();
    if (const int existing = findContact(organisation); existing > 0)
        return {organisation, existing};
    auto contact = NewRecordOn<TQDMevikonItem>(m_connection);
    contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(organisation);
    contact->BeginEdit();
    SetNumber(*contact, QStringLiteral("typkon"), kContactKindEmail);
    SetText(*contact, QStringLiteral("firema"), text);
    SetText(*contact, QStringLiteral("jmepri"), NameOfAddress(text).left(kHeaderTextLimit));
    contact->EndEdit();
    contact->Save();
    Contacts().Add(text, {contact->Ident(), organisation});
    Note(QStringLiteral("***POP3*** Přidán kontakt: ") + text);
    return {organisation, contact->Ident()};
}

void TKOBPopThread::RecordLastDownload()
{
    if (!m_lastDate.isValid())
        return;
    // A failure here costs only the date shown in the connector's window: the run goes on.
    try {
        m_connector.BeginEdit();
        m_connector.ParamByName(QStringLiteral("lstcon"))->GetValueField()->SetAsDateTime(FormatSettings::FromQDateTime(m_lastDate));
        m_connector.EndEdit();
        SaveInBracket(m_connection, m_connector);
    } catch (const std::exception& e) {
        Write(QStringLiteral("***POP3*** ERROR: ") + ErrorText(e));
    }
}

} // namespace beacon
