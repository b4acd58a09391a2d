#pragma once
// Mail connectors: one mailbox of the firm, a parameter-driven record of object type 91 in table
// `conpop` (table code 10) with its POP3 server for receiving, its SMTP server for sending, the
// member of the own staff it belongs to (`evikon`) and how received mail is filed.
//
// The passwords (`passwd`, `smtpwd`) are parameters like the rest, but their text is "***" wherever
// a value is shown or kept as text (windows, the value history, exports); only MailServerOf reads
// the stored value, and nothing here writes it to the log. The server settings a session needs
// are read from the record once, so a run never goes back to the record mid-way.
#include "paramrecords/paramrecord.h"

#include "mailtransport.h"

namespace beacon {

namespace Connector {
inline constexpr int ObjectType = 91;
inline constexpr int TableCode = 10;
inline constexpr int DefaultPop3Port = 110;
// `maxsiz` when it is empty or not above 0: the largest message fetched, in megabytes.
inline constexpr int DefaultMaxMessageMegabytes = 100;
} // namespace Connector

class TQDMconpopItem : public TQDMParametryItem
{
public:
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("conpop"); }
    QString GetCaption() override;
    // Inherited, then `srvprt` := "110".
    void InitNew() override;
    // Inherited; a new name while the server is empty becomes the server too.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // "***" for a password that is set; the inherited text otherwise.
    QString GetParamText(const TQDMparamsItem& parameter) const override;

    // Parameter values as the runs read them (a password as stored).
    QString Text(const QString& name);
    int Number(const QString& name); // 0 when empty or not a number
    bool Switch(const QString& name) { return Number(name) == 1; }
};

class TQDMconpopList : public TQDMParametryList
{
public:
    TQDMconpopList();
    TQDMconpopItem* GetConnector(int index) const;
    // Set by the service while it starts all connectors.
    bool Busy = false;
};

enum class MailProtocol { Pop3, Smtp };
// The session settings of the connector for one protocol: host, port, login, TLS from the first
// byte, the self-signed switch (`selfsg`), the bandwidth limit (`bandwi` kB/s), the largest
// message (`maxsiz` megabytes, 100 when unset).
mail::MailServer MailServerOf(TQDMconpopItem& connector, MailProtocol protocol);

// A line of the connectors' log fit for reading: text from mail and servers may hold anything, so
// control characters are written as "\xNN" (a backslash as "\\") and the line is cut at `limit`
// characters, saying how many were left out.
QString MailLogLine(const QString& line, int limit = 1000);

void RegisterMailConnectorClasses();

} // namespace beacon
