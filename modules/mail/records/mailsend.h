#pragma once
// The send queue of one connector: the e-mails (`drupos` 3) owned by the connector's staff member
// (`owner` = `evikon`) and labelled to send (7) or failed (110), oldest first. Each is composed
// with its stored files as attachments and handed to the SMTP server; a message the server took
// is labelled sent (8) with the time of sending, in a transaction of its own. A refusal labels it
// failed (110), so it stays in the queue, and the server's whole reply is stored on the row
// (`smtrep`, cleared once a later run sends it) and goes to the log; a broken connection leaves
// the label as it was. A row without a usable recipient or sender address is
// labelled failed without being sent. The queue is read without a user's read rights: the service
// acts for the system and the owner already scopes it.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace beacon {

class TZelDBModel;
class TQDMconpopItem;

namespace mail {
class SmtpSession;
}

struct TMailSendResult
{
    bool LoggedIn = false;
    int Queued = 0;
    int Sent = 0;
    int Refused = 0;
    QString Error; // why the run ended early
};

class TKOBSmtpThread
{
public:
    TKOBSmtpThread(TQDMconpopItem& connector, TZelDBModel& connection);

    std::function<void(const QString&)> Log;
    // Set from another thread: the server command in progress is cancelled (a message half sent
    // keeps its label and goes again next time) and the run ends before the next message.
    const std::atomic<bool>* Terminate = nullptr;
    // Called by Execute once the login to the server has worked or failed, before the queue is sent.
    std::function<void()> LoggedIn;

    // TQDMconpopItem.SmtpLogin with its log lines; logs out again.
    bool TestLogin();
    TMailSendResult Execute();

private:
    void Write(const QString& line);
    // Logs in with the log lines of a login; nullptr and the reason in failure when it fails.
    std::unique_ptr<mail::SmtpSession> Connect(QString& failure);
    QList<int> Queue();

    TQDMconpopItem& m_connector;
    TZelDBModel& m_connection;
    QString m_name;
};

} // namespace beacon
