/*
 * Sends the connector's queue of correspondence e-mails over SMTP. Execute logs in through Connect
 * and calls LoggedIn whether or not that worked, then reads the row idents from Queue. For each
 * row it loads the row, builds the mail from its two contacts' e-mail texts, its subject, body and
 * stored files, and sends it. Each outcome is written back by the `label` lambda, which saves the
 * row with SaveInBracket right away. A server refusal labels the row failed and the loop goes on;
 * any other exception is logged and leaves the label unchanged.
 */
#include "modules/mail/records/mailsend.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"

#include "mimemessage.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "records/storedfiles.h"

namespace beacon {

namespace {

QString EmailOf(TQDMevikonItem& contact)
{
    // A contact with no ident yields an empty text, which Execute treats as a missing address.
    if (contact.Ident() <= 0)
        return QString();
    TQDMparamsItem* email = contact.FindParam(QStringLiteral("firema"));
    return email ? email->GetText() : QString();
}

// A reply of the server that refuses (4xx or 5xx), as opposed to a connection that broke.
bool IsRefusal(const QString& reply)
{
    // Only a reply that starts with three characters counts. "550 5.1.1 no such user" is a
    // refusal; an empty reply or "Connection reset" is not, so the row keeps its label.
    return reply.size() >= 3 && (reply[0] == u'4' || reply[0] == u'5') && reply[1].isDigit() && reply[2].isDigit();
}

} // namespace

TKOBSmtpThread::TKOBSmtpThread(TQDMconpopItem& connector, TZelDBModel& connection)
    : m_connector(connector)
    , m_connection(connection)
    , m_name(connector.Text(QStringLiteral("nazcon")))
{
}

void TKOBSmtpThread::Write(const QString& line)
{
    if (Log)
        Log(MailLogLine(line));
}

QList<int> TKOBSmtpThread::Queue()
{
    TZelSelector s(&m_connection);
    // A row is queued only if it has all three `parval` values: a label of to send or send failed,
    // the connector's `evikon` as owner, and the e-mail kind. Ordering by ident keeps the sending
    // order stable from run to run.
    s.SQL << QStringLiteral(
        "SELECT e.ident FROM evipos e WHERE"
        " e.ident IN (SELECT refeid FROM parval WHERE reftbl=:reftbl AND syspar=:label AND valnum IN (:tosend, :failed))"
        " AND e.ident IN (SELECT refeid FROM parval WHERE reftbl=:reftbl AND syspar=:owner AND valnum=:staff)"
        " AND e.ident IN (SELECT refeid FROM parval WHERE reftbl=:reftbl AND syspar=:kind AND valnum=:email)"
        " ORDER BY e.ident");
    TZelFields& params = s.GetParams();
    BindInteger(params, QStringLiteral("reftbl"), Correspondence::TableCode);
    BindInteger(params, QStringLiteral("label"), Correspondence::SysparLabel);
    BindInteger(params, QStringLiteral("tosend"), Correspondence::LabelToSend);
    BindInteger(params, QStringLiteral("failed"), Correspondence::LabelSendFailed);
    BindInteger(params, QStringLiteral("owner"), Correspondence::SysparOwner);
    BindInteger(params, QStringLiteral("staff"), m_connector.Number(QStringLiteral("evikon")));
    BindInteger(params, QStringLiteral("kind"), Correspondence::SysparKind);
    BindInteger(params, QStringLiteral("email"), Correspondence::KindEmail);
    s.Execute();
    QList<int> idents;
    for (const auto& row : s.Rows)
        idents << row->GetField(0)->GetAsInteger();
    return idents;
}

std::unique_ptr<mail::SmtpSession> TKOBSmtpThread::Connect(QString& failure)
{
    try {
        mail::MailServer server = MailServerOf(m_connector, MailProtocol::Smtp);
        // A stop cancels the command in progress (a message half sent is sent again next time).
        server.cancel = Terminate;
        auto smtp = std::make_unique<mail::SmtpSession>(server);
        Write(QStringLiteral("***SMTP*** probíhá připojování k SMTP serveru %1").arg(m_name));
        smtp->Login();
        Write(QStringLiteral("***SMTP*** připojeno k SMTP serveru %1").arg(m_name));
        return smtp;
    } catch (const mail::MailError& e) {
        failure = e.Text();
        Write(QStringLiteral("***SMTP*** nepodařilo se připojit k %1 [%2]").arg(m_name, failure));
        return nullptr;
    }
}

bool TKOBSmtpThread::TestLogin()
{
    QString failure;
    return Connect(failure) != nullptr;
}

TMailSendResult TKOBSmtpThread::Execute()
{
    TMailSendResult result;
    // On a failed login, Connect leaves the reason in result.Error, and that is what the caller
    // receives.
    const std::unique_ptr<mail::SmtpSession> smtp = Connect(result.Error);
    // This is called before the null check so that a caller waiting for the login, such as the
    // runner starting POP3, proceeds even when the login fails.
    if (LoggedIn)
        LoggedIn();
    if (!smtp)
        return result;
    result.LoggedIn = true;
    const QList<int> queue = Queue();
    result.Queued = static_cast<int>(queue.size());
    Write(QStringLiteral("***SMTP*** k odeslání z %1 celkem %2 eMailů").arg(m_name).arg(result.Queued));

    // The new label (and for a sent message its time) in a transaction of its own, with the
    // server's refusal or, once the server took it, no refusal.
    const auto label = [this](TQDMeviposItem& row, int stitek, bool sent, const QString& refusal = QString()) {
        row.BeginEdit();
        row.ParamByName(QStringLiteral("stitek"))->GetValueField()->SetAsInteger(stitek);
        if (sent)
            row.ParamByName(QStringLiteral("datadd"))->GetValueField()->SetAsDateTime(FormatSettings::FromQDateTime(QDateTime::currentDateTime()));
        // A sent row gets an empty `smtrep`, which clears an earlier refusal. A failure without a
        // reply, such as a missing address, leaves `smtrep` as it was.
        if (sent || !refusal.isEmpty())
            row.ParamByName(QStringLiteral("smtrep"))->SetText(refusal);
        row.EndEdit();
        SaveInBracket(m_connection, row);
    };

    for (const int ident : queue) {
        // Checked before each row, so a stop or a dead session ends the run between messages and
        // never inside one.
        if ((Terminate && Terminate->load()) || !smtp->Alive())
            break;
        try {
            auto row = NewSQLObject<TQDMeviposItem>();
            row->SetModel(&m_connection);
            row->LoadById(ident);
            const QString to = EmailOf(row->GetOdeslaContact());
            const QString from = EmailOf(row->GetPrijemContact());
            // The full address texts, display name included, go into the headers. The first bare
            // mailbox of each goes to the SMTP envelope, and an empty one stops the row before
            // sending.
            const QString toAddress = mail::FirstMailbox(to);
            const QString fromAddress = mail::FirstMailbox(from);
            if (toAddress.isEmpty() || fromAddress.isEmpty()) {
                // Sending it again cannot help until someone fills the address in.
                label(*row, Correspondence::LabelSendFailed, false);
                ++result.Refused;
                Write(QStringLiteral("***SMTP*** ERROR: eMail %1 nemá adresu %2").arg(ident).arg(toAddress.isEmpty() ? QStringLiteral("příjemce") : QStringLiteral("odesílatele")));
                continue;
            }
            mail::OutgoingMail outgoing;
            outgoing.from = from;
            outgoing.to = to;
            outgoing.subject = row->ParamByName(QStringLiteral("subjec"))->GetText();
            outgoing.body = row->ParamByName(QStringLiteral("descpt"))->GetText();
            // The text after the first '@' of the sender: "jana.dvorakova@beacon-demo.example"
            // gives "beacon-demo.example".
            outgoing.messageIdDomain = fromAddress.section(u'@', 1);
            TQDMstoragList& files = row->GetFiles();
            // Each stored file becomes an attachment under its `filena` with its bytes as stored.
            for (int i = 0; i < files.Count(); ++i) {
                TQDMstoragItem* file = files.GetFile(i);
                outgoing.attachments.append({file->FieldByName(QStringLiteral("filena"))->GetText(), file->GetData().Bytes()});
            }
            const QByteArray message = mail::ComposeMail(outgoing);
            Write(QStringLiteral("***SMTP*** Odesílání: %1 -> %2").arg(from, to));
            try {
                smtp->Send(fromAddress, {toAddress}, message);
            } catch (const mail::MailError& e) {
                // Any error that is not a 4xx/5xx reply propagates out of this catch, so no label
                // is written for it. If the session died, the Alive check ends the loop on the
                // next pass.
                if (!IsRefusal(e.ServerReply()))
                    throw;
                label(*row, Correspondence::LabelSendFailed, false, e.ServerReply());
                ++result.Refused;
                Write(QStringLiteral("***SMTP*** ERROR: ") + e.ServerReply());
                Write(QStringLiteral("***SMTP*** ERROR: ") + e.Reason());
                continue;
            }
            // The label moves to handled only after Send has returned.
            label(*row, Correspondence::LabelHandled, true);
            ++result.Sent;
        } catch (const std::exception& e) {
            // The row keeps its label and is tried again on the next run.
            result.Error = ErrorText(e);
            Write(QStringLiteral("***SMTP*** ERROR: ") + result.Error);
        }
    }
    Write(QStringLiteral("***SMTP*** Dokončeno odesílání z %1").arg(m_name));
    return result;
}

} // namespace beacon
