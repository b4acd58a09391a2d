/*
 * Fills an empty connector table with one switched-off demo connector for each contact of the own
 * organisation, all written in one bracket.
 */
#include "modules/mail/records/maildemo.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/demo.h"

#include "db/dbmodel.h"

namespace beacon {

bool FillMailConnectorDemo(TZelDBModel& connection, int owner)
{
    // Any existing connector, demo or not, stops the fill: a second call writes nothing and
    // returns false.
    if (DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM conpop")) > 0)
        return false;
    TZelSelector staff(&connection);
    // Ordered by contact, so logins are numbered in a fixed order: the third row gets `uzivatel3`.
    staff.SQL << QStringLiteral("SELECT refeid, valstr FROM apvkon WHERE eviorg=%1 ORDER BY refeid").arg(Organisation::OwnIdent);
    staff.Execute();
    // With no staff rows, nothing is written and the function still returns true.
    RunInBracket(connection, [&] {
        for (int i = 0; i < staff.Rows.Count(); ++i) {
            const int contact = IntegerOrZero(staff.Rows.GetRow(i)->FindField(QStringLiteral("refeid")));
            const QString name = staff.Rows.GetRow(i)->FindField(QStringLiteral("valstr"))->GetText();
            const QString login = QStringLiteral("uzivatel%1").arg(i + 1);
            auto connector = NewRecordOn<TQDMconpopItem>(connection);
            // The owner is a field of the row, so it is set before the parameter edit begins.
            connector->FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
            connector->BeginEdit();
            connector->ParamByName(QStringLiteral("nazcon"))->SetText(QStringLiteral("Pošta – ") + name);
            // .invalid names never resolve: the demo never reaches a real server.
            connector->ParamByName(QStringLiteral("srvnam"))->SetText(QStringLiteral("pop3.beacon-demo.invalid"));
            connector->ParamByName(QStringLiteral("srvprt"))->SetText(QStringLiteral("995"));
            connector->ParamByName(QStringLiteral("usrnam"))->SetText(login);
            connector->ParamByName(QStringLiteral("smtsrv"))->SetText(QStringLiteral("smtp.beacon-demo.invalid"));
            connector->ParamByName(QStringLiteral("smtprt"))->SetText(QStringLiteral("465"));
            connector->ParamByName(QStringLiteral("smtlog"))->SetText(login);
            for (const char* name : {"usessl", "smtssl"})
                connector->ParamByName(QLatin1String(name))->GetValueField()->SetAsInteger(1);
            // The connector is off, deletes nothing from the server, and takes mail from every
            // sender.
            for (const char* name : {"active", "recdel", "onlfir"})
                connector->ParamByName(QLatin1String(name))->GetValueField()->SetAsInteger(0);
            connector->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(contact);
            // Given in kB/s; MailServerOf turns it into 65536 bytes per second.
            connector->ParamByName(QStringLiteral("bandwi"))->GetValueField()->SetAsInteger(64);
            connector->EndEdit();
            connector->Save();
        }
    });
    return true;
}

} // namespace beacon
