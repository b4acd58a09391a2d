/*
 * Adds the mail connector's own behaviour to the parameter record: its type and table, a default
 * POP3 port on a new record, the server filled in from a new name, and passwords masked when
 * shown. Runs read values through Text, Number and Switch, which give the stored password and not
 * the masked one. MailServerOf gathers these values into the session settings for one protocol.
 * MailLogLine escapes text for the log.
 */
#include "modules/mail/records/mailconnectors.h"

#include "linker/classregistry.h"
#include "paramrecords/paramvalues.h"

namespace beacon {

namespace {

// Parameters that are masked when shown and read from their value field when a run needs them.
const QStringList kSecretParams = {QStringLiteral("passwd"), QStringLiteral("smtpwd")};

} // namespace

void TQDMconpopItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Connector::ObjectType);
    SetTableCode(Connector::TableCode);
}

QString TQDMconpopItem::GetCaption()
{
    return Text(QStringLiteral("nazcon"));
}

void TQDMconpopItem::InitNew()
{
    TQDMParametryItem::InitNew();
    if (TQDMparamsItem* port = FindParam(QStringLiteral("srvprt")))
        port->SetText(QString::number(Connector::DefaultPop3Port));
}

void TQDMconpopItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    // Only a change of name matters here. The server is filled in only while it is empty, so a
    // server the user typed is never overwritten.
    if (parameter.GetName() != QLatin1String("nazcon"))
        return;
    TQDMparamsItem* server = FindParam(QStringLiteral("srvnam"));
    if (server && server->GetText().isEmpty())
        server->SetText(parameter.GetText());
}

QString TQDMconpopItem::GetParamText(const TQDMparamsItem& parameter) const
{
    const QString text = TQDMParametryItem::GetParamText(parameter);
    // An empty password stays empty, so a window can tell an unset password from a set one.
    return kSecretParams.contains(parameter.GetName()) && !text.isEmpty() ? QStringLiteral("***") : text;
}

QString TQDMconpopItem::Text(const QString& name)
{
    TQDMparamsItem* parameter = FindParam(name);
    if (!parameter)
        return QString();
    // A password is read from its value field rather than from the parameter's text, so a run gets
    // the stored value.
    if (kSecretParams.contains(name)) {
        const TZelField* value = parameter->GetValueField();
        return value ? value->GetText() : QString();
    }
    return parameter->GetText();
}

int TQDMconpopItem::Number(const QString& name)
{
    TQDMparamsItem* parameter = FindParam(name);
    // A missing parameter also gives 0, which Switch reads as off.
    return parameter ? IntegerOrZero(parameter->GetValueField()) : 0;
}

TQDMconpopList::TQDMconpopList()
{
    SetTableName(QStringLiteral("conpop"));
    SetItemClass<TQDMconpopItem>();
    SetObjectType(Connector::ObjectType);
}

TQDMconpopItem* TQDMconpopList::GetConnector(int index) const
{
    return static_cast<TQDMconpopItem*>(GetItem(index));
}

mail::MailServer MailServerOf(TQDMconpopItem& connector, MailProtocol protocol)
{
    const bool pop3 = protocol == MailProtocol::Pop3;
    mail::MailServer server;
    server.host = connector.Text(pop3 ? QStringLiteral("srvnam") : QStringLiteral("smtsrv")).trimmed();
    server.port = connector.Text(pop3 ? QStringLiteral("srvprt") : QStringLiteral("smtprt")).trimmed().toInt();
    server.user = connector.Text(pop3 ? QStringLiteral("usrnam") : QStringLiteral("smtlog"));
    server.password = connector.Text(pop3 ? QStringLiteral("passwd") : QStringLiteral("smtpwd"));
    server.implicitTls = connector.Switch(pop3 ? QStringLiteral("usessl") : QStringLiteral("smtssl"));
    server.allowSelfSigned = connector.Switch(QStringLiteral("selfsg"));
    // Kilobytes per second to bytes per second: a `bandwi` of 64 gives 65536, and an empty one
    // gives 0 (no limit is set).
    server.bytesPerSecond = static_cast<qint64>(connector.Number(QStringLiteral("bandwi"))) * 1024;
    const int megabytes = connector.Number(QStringLiteral("maxsiz"));
    // The value is widened before multiplying. A `maxsiz` of 0 or an empty one gives 100 × 1024 ×
    // 1024 = 104857600 bytes.
    server.maxMessageBytes = static_cast<qint64>(megabytes > 0 ? megabytes : Connector::DefaultMaxMessageMegabytes) * 1024 * 1024;
    return server;
}

QString MailLogLine(const QString& line, int limit)
{
    QString shown;
    shown.reserve(std::min<qsizetype>(line.size(), limit) + 16);
    qsizetype used = 0;
    // The limit counts output characters and is checked before each input character, so a
    // four-character escape can end the line up to three characters past it.
    for (; used < line.size() && shown.size() < limit; ++used) {
        const QChar c = line.at(used);
        const char16_t u = c.unicode();
        if (u == u'\\')
            shown += QStringLiteral("\\\\");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    // A plain line of 1500 characters with a limit of 1000 keeps 1000 characters and notes the 500
    // left out.
    if (used < line.size())
        shown += QStringLiteral("… (dalších %1 znaků)").arg(line.size() - used);
    return shown;
}

void RegisterMailConnectorClasses()
{
    // A second call finds the class already registered and adds nothing.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMconpopItem")))
        return;
    RegisterObjectClass<TQDMconpopList>(QStringLiteral("TQDMconpopList"));
    RegisterObjectClass<TQDMconpopItem>(QStringLiteral("TQDMconpopItem"));
}

} // namespace beacon
