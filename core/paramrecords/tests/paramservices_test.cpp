// Parameter-driven records inside the running client: definitions, code lists and rights come from
// the client's cached lists. A code list of the user's own (`usrlst`/`usrval`) gives captions and
// takes new values into the user table, a definition's `extsql` offers its rows, and an edited
// record is judged by the owner it had before the edit.
#include "testing/paramsfixture.h"
#include "testing/scratchclient.h"

#include "base/utilities.h"
#include "global/clientglobal.h"

#include <QFileInfo>

using namespace beacon;
using namespace beacon::paramtest;

namespace {

class ParamsClientServices : public ParamsFixture
{
protected:
    void SetUp() override
    {
        ParamsFixture::SetUp();
        m_model->ExecScriptText(QString::fromUtf8(
            // Beside the fixture's code lists (object types, states, groups): the user's own list
            // of phases.
            "INSERT INTO usrlst VALUES (5001, 'B', 'Moje fáze', 0);\n"
            "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (5001, 5001, 1, 'rozpracovaná', 10, 0, 0);\n"
            "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (5002, 5001, 3, 'předaná', 30, 0, 0);\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (405, 40, 'faze', 5, NULL, 5001, 'Fáze', 0, NULL, 0, NULL);\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (406, 40, 'druh', 5, NULL, 0, 'Druh', 0, NULL, 0,"
            " 'SELECT cisval, ciscap FROM cisval WHERE cislst=50 AND cisval<5');\n"));

        m_client = std::make_unique<coretest::ScratchClient>(m_tmp.path() + QLatin1Char('/'), m_db->path());
        m_global = &m_client->Global();
        m_global->SetCurrentUser(7, QStringLiteral("novak"), 0);
    }

    void TearDown() override
    {
        m_global = nullptr;
        m_client.reset();
    }

    TLNVGlobal* m_global = nullptr;
    std::unique_ptr<coretest::ScratchClient> m_client;
};

TEST_F(ParamsClientServices, UserCodeListsAndPickListsGiveCaptionsAndUserListsTakeNewValues)
{
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO zakazk VALUES (1, 40, 7, 40, 1, 'Most');\n"
        "INSERT INTO parval VALUES (1, 5, 1, 404, NULL, 5, NULL, NULL);\n"
        "INSERT INTO parval VALUES (2, 5, 1, 405, NULL, 3, NULL, NULL);\n"
        "INSERT INTO parval VALUES (3, 5, 1, 406, NULL, 2, NULL, NULL);\n"));
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk ORDER BY ident"));
    ASSERT_EQ(list->Count(), 1);
    TQDMParametryItem& order = *list->GetParamItem(0);
    EXPECT_EQ(order.GetCaption(), QStringLiteral("Zakázka"));

    struct Case
    {
        const char* name;
        const char* caption;
    };
    for (const Case& c : {Case{"stav", "zrušená"}, Case{"faze", "předaná"}, Case{"druh", "hotová"}})
        EXPECT_EQ(order.ParamByName(QLatin1String(c.name))->GetText(), QString::fromUtf8(c.caption)) << c.name;

    // A new phase is numbered after the highest of the user's list (3, not the count 2) and
    // written to the user table; the system table gets nothing.
    const QString userList = QStringLiteral("SELECT cisval, ciscap, cisord FROM usrval WHERE cislst=5001 ORDER BY cisval");
    order.ParamByName(QStringLiteral("faze"))->SetText(QStringLiteral("schválená"));
    EXPECT_EQ(Committed(userList), (QStringList{QStringLiteral("1|rozpracovaná|10"), QStringLiteral("3|předaná|30"),
                                                 QStringLiteral("4|schválená|40")}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE ciscap='schválená'")), 0);
    EXPECT_EQ(order.ParamByName(QStringLiteral("faze"))->GetText(), QStringLiteral("schválená"));
    // The same caption again (any case) is that value, not another new one.
    order.ParamByName(QStringLiteral("faze"))->SetText(QStringLiteral("SCHVÁLENÁ"));
    EXPECT_EQ(Committed(userList).size(), 3);

    // A pick list offers its rows but takes no new values.
    order.ParamByName(QStringLiteral("druh"))->SetText(QStringLiteral("NOVÁ"));
    EXPECT_EQ(order.ParamByName(QStringLiteral("druh"))->GetText(), QStringLiteral("nová"));
    order.ParamByName(QStringLiteral("druh"))->SetText(QStringLiteral("neexistující"));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE ciscap='neexistující'")), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval WHERE ciscap='neexistující'")), 0);

    order.Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT syspar, CAST(valnum AS INTEGER) FROM parval WHERE refeid=1 ORDER BY syspar")),
              (QStringList{QStringLiteral("404|5"), QStringLiteral("405|4"), QStringLiteral("406|1")}));
}

TEST_F(ParamsClientServices, AnEditedRecordIsJudgedByItsOwnerFromBeforeTheEdit)
{
    // User 7 is a member of group 40 (read, write, create) and of no other group.
    struct Case
    {
        int owner;
        int newOwner;
        int group;
        const char* right;
        bool during;
        bool after;
    };
    const Case cases[] = {
        // Handing his own record to someone else does not cost the owner his rights before the save.
        {7, 9, 41, "iswrit", true, false},
        // Taking over someone else's record gives no rights before the save.
        {9, 7, 41, "iswrit", false, true},
        {9, 7, 40, "isdele", false, true},
        // A member keeps the rights of his group row whoever the owner becomes.
        {9, 8, 40, "iswrit", true, true},
    };
    // Inside the client and with the plain-query services of a process without the client.
    for (bool client : {true, false}) {
        std::unique_ptr<AppContextScope> plain;
        if (!client)
            plain = std::make_unique<AppContextScope>(&m_context);
        for (const Case& c : cases) {
            const QString what = QStringLiteral("%1: owner %2 -> %3, group %4, %5")
                                     .arg(client ? QStringLiteral("client") : QStringLiteral("plain"))
                                     .arg(c.owner).arg(c.newOwner).arg(c.group).arg(QLatin1String(c.right));
            m_model->ExecScriptText(QStringLiteral("DELETE FROM zakazk;\nINSERT INTO zakazk VALUES (1, 40, %1, %2, 1, 'Most');")
                                        .arg(c.owner).arg(c.group));
            // The row in hand, as a list reads it: in the client, a record the user may not read
            // is not loaded by its ident.
            auto order = NewSQLObject<TZakazkItem>();
            order->SetModel(m_model.get());
            order->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE ident=1"));
            order->BeginEdit();
            order->FieldByName(QStringLiteral("usride"))->SetAsInteger(c.newOwner);
            EXPECT_EQ(order->HasRight(QLatin1String(c.right)), c.during) << qPrintable(what);
            order->EndEdit();
            EXPECT_EQ(order->HasRight(QLatin1String(c.right)), c.after) << qPrintable(what) << " (after the edit)";
        }
    }
}

} // namespace
