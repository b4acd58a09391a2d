// The shipped script of organisations, contacts and correspondence: what the record classes rely
// on is in a new database, and running the script again (as after a failed step) changes nothing.
#include "organisationsfixture.h"

#include "modules/organizations/records/demo.h"

#include "db/updatescripts.h"
#include "testing/dbtestutil.h"

#include <QDir>
#include <QFile>

using namespace beacon;
using namespace beacon::orgtest;

namespace {

class SchemaTest : public OrganisationsFixture
{
protected:
    QStringList Snapshot() const
    {
        QStringList all;
        for (const char* sql :
             {"SELECT ident, typobj, nazpar, typpar, glopar, cappar FROM syspar WHERE typobj IN (70, 80, 90) ORDER BY ident",
              "SELECT cislst, cisval, ciscap, cisord FROM cisval WHERE cislst IN (7, 59) OR cislst BETWEEN 101 AND 109 "
              "ORDER BY cislst, cisval",
              "SELECT ident, cisnam FROM cislst WHERE ident BETWEEN 101 AND 109 ORDER BY ident",
              "SELECT typobj, objlst, objitm, frmlst, frmitm FROM cfgcls WHERE typobj IN (70, 80, 90) ORDER BY typobj",
              "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN ('EVIKON_EVIORG', 'PARVAL_NUMBER')"})
            all << Committed(QString::fromLatin1(sql));
        return all;
    }
};

} // namespace

TEST_F(SchemaTest, TheDatabaseHasWhatTheRecordsRelyOn)
{
    const QStringList rows = Snapshot();
    for (const char* row : {"150|70|nazfir|1|0|Název firmy", "168|70|typfir|5|101|Typ firmy", "171|80|firema|1|0|eMail",
                            "200|90|evifir|2|0|Firma", "202|90|drupos|5|107|Druh", "208|90|owner|2|0|Vlastník",
                            "228|90|stitek|5|109|Štítek", "101|12|eMailové kontakty|60", "109|110|chyba odeslání|50",
                            "59|70|Organizace|700", "7|90|Korespondence|900",
                            "70|TQDMeviorgList|TQDMeviorgItem|TFrmleviorg|TFrmieviorg_files"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(row))) << row;
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=103")), QStringLiteral("77"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=104")), QStringLiteral("14"));
    // The user's salutation and signature are long texts.
    Exec(QStringLiteral("INSERT INTO usride (ident, ncknam, vocati, signat) VALUES (5, 'x', 'Vážení,', 'S pozdravem');"));
    EXPECT_EQ(SalutationTemplate(*m_model, 5).split(QStringLiteral("\r\n")).size(), 7);
}

TEST_F(SchemaTest, RunningTheScriptAgainChangesNothing)
{
    const QStringList before = Snapshot();
    // A copy of the script: a good run may delete the file it ran.
    const QString folder = m_tmp.filePath(QStringLiteral("scripts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BEACON_SERVER_SCRIPTS_DIR "/0002-110-organisations.xml"),
                            folder + QStringLiteral("/0002-110-organisations.xml")));
    TKobUpdateXMLList list(folder);
    list.AllowedRoots = {folder};
    list.Connection = m_model.get();
    list.AppName = QStringLiteral("beacon.exe");
    QStringList log;
    list.Log = [&](const QString& line) { log << line; };
    list.LoadFolder();
    TKobUpdateXMLItem* script = nullptr;
    for (const auto& item : list) {
        if (item->RecordName() == QLatin1String("0002-110-organisations.xml"))
            script = item.get();
    }
    ASSERT_NE(script, nullptr);
    // As after a failed step: the script is not recorded, so the next start runs it whole again.
    Exec(QStringLiteral("DELETE FROM srvupd WHERE filena='0002-110-organisations.xml';"));
    EXPECT_EQ(list.ApplyUpdateScript(*script), TKobUpdateResult::Applied) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("!!!ERROR!!!")).isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_EQ(Snapshot(), before);
}

// Two indexes of the values only repeated the leading columns of another: a new database is made
// without them, and one of an earlier build loses them to the update (run twice, as after a start
// killed in its middle); an index whose longer twin is missing stays, as nothing else would serve
// its look-ups.
TEST_F(SchemaTest, ValueIndexesThatRepeatAnothersLeadingColumnsGo)
{
    const QString indexes = QStringLiteral(
        "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'PARVAL' AND RDB$INDEX_NAME NOT STARTING WITH 'RDB$' "
        "ORDER BY 1");
    const QStringList made = Committed(indexes);
    EXPECT_FALSE(made.contains(QStringLiteral("PARVAL_RECORD"))) << made.join(u',').toStdString();
    EXPECT_FALSE(made.contains(QStringLiteral("PARVAL_SYSPAR"))) << made.join(u',').toStdString();
    EXPECT_TRUE(made.contains(QStringLiteral("PARVAL_RECORD_PARAMETER")));
    EXPECT_TRUE(made.contains(QStringLiteral("PARVAL_NUMBER")));

    const QString script = QStringLiteral(BEACON_SERVER_SCRIPTS_DIR "/0005-040-parvalindexes.xml");
    const auto runTwice = [&] {
        for (int run = 0; run < 2; ++run) {
            const dbtest::ScriptRun again = dbtest::RunScriptAgain(*m_model, script, m_tmp.filePath(QStringLiteral("scripts")));
            EXPECT_EQ(again.result, TKobUpdateResult::Applied) << again.log.join(u'\n').toStdString();
            EXPECT_TRUE(again.log.filter(QStringLiteral("!!!ERROR!!!")).isEmpty()) << again.log.join(u'\n').toStdString();
        }
    };
    // As the earlier builds left a database, with values in it.
    Exec(QStringLiteral("CREATE INDEX parval_record ON parval (reftbl, refeid);\nCREATE INDEX parval_syspar ON parval (syspar);"));
    runTwice();
    EXPECT_EQ(Committed(indexes), made);

    Exec(QStringLiteral("DROP INDEX parval_number;\nCREATE INDEX parval_syspar ON parval (syspar);"));
    runTwice();
    QStringList alone = made;
    alone.removeAll(QStringLiteral("PARVAL_NUMBER"));
    alone << QStringLiteral("PARVAL_SYSPAR");
    alone.sort();
    EXPECT_EQ(Committed(indexes), alone);
}

// The demo content, made through the record classes, reads back through them.
TEST_F(SchemaTest, TheDemoContent)
{
    ASSERT_TRUE(FillOrganizationDemo(*m_model, 7));
    auto own = NewSQLObject<TQDMeviorgItem>();
    own->SetModel(m_model.get());
    own->LoadById(Organisation::OwnIdent);
    EXPECT_EQ(own->GetName(), QStringLiteral("Beacon Demo s.r.o."));
    EXPECT_EQ(Text(*own, QStringLiteral("firdic")), QStringLiteral("CZ89542916"));
    EXPECT_EQ(Text(*own, QStringLiteral("gpsloc")), QStringLiteral("CZ, Praha, Náměstí Míru 12"));
    EXPECT_EQ(own->GetContacts().Count(), 2);
    auto letters = NewSQLObject<TQDMeviposList>();
    letters->SetModel(m_model.get());
    letters->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE 1=1 ORDER BY ident"));
    ASSERT_EQ(letters->Count(), 6); // four letters of a conversation, a new sender and a failed e-mail
    TQDMeviposItem& reply = *letters->GetLetter(1);
    EXPECT_EQ(Text(reply, QStringLiteral("subjec")), QStringLiteral("RE: Poptávka: cihly a malta"));
    EXPECT_EQ(Text(reply, QStringLiteral("stitek")), QStringLiteral("k odeslání"));
    EXPECT_EQ(Raw(reply, QStringLiteral("replym")), QString::number(letters->GetLetter(0)->Ident()));
    EXPECT_EQ(Text(reply.GetOdeslaContact(), QStringLiteral("jmepri")), QStringLiteral("Karel Novák"));
    EXPECT_EQ(GetRecordOrganisation(reply).GetName(), QStringLiteral("Stavebniny Novák s.r.o."));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM eviorg")), QStringLiteral("4"));
    // Once is enough.
    EXPECT_FALSE(FillOrganizationDemo(*m_model, 7));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM eviorg")), QStringLiteral("4"));
}
