// The connection manager's window on a scratch installation with scripted answers: the list and the
// chosen configuration, edits saved and read back by the client's own settings code, "Uložit jako...",
// "Načíst z...", the connection test on embedded Firebird, starting the client, the "clientonly"
// question, the checks before a login is created, and the texts written for translators.
#include "connmgrfixture.h"

#include "global/clientglobal.h"
#include "shell/controls/pelcombo.h"
#include "testing/schemadatabase.h"
#include "fbtestdb.h"

#include <QTabWidget>
#include <QUrl>

using namespace beacon;
using namespace beacon::connmgrtest;

namespace {

// A configuration with the four connection keys, a caption holding "%s", a blank line and a FORM
// section; tests compare the file byte for byte with it to show that nothing was written.
const QByteArray kFirma = "[setting]\n"
                          "connection-type=NATIVE-INTERBASE\n"
                          "connection-string=localhost:/data/firma.fdb\n"
                          "connection-login=sysdba\n"
                          "connection-passwd=Tajne-Heslo-1\n"
                          "caption=Firma [%s]\n"
                          "\n"
                          "[FORM-FrmOrg]\n"
                          "Left=20\n";

class ConnMgrWindow : public ConnMgrFixture
{
};

TEST_F(ConnMgrWindow, TheConfigurationsOfTheClientFolderAreListedAndTheChosenOneIsShown)
{
    // global.ini in the program folder names firma.ini, the file to preselect, and sets no
    // UserIniFileDirectory, so the configurations sit in the user's folder under XDG_DATA_HOME
    // that the fixture set.
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nIniFileName=firma.ini\n");
    // beacon.ini has no connection-login key, which leaves the login edit unbound further down.
    WriteConfig(QStringLiteral("beacon.ini"), "[setting]\nconnection-type=ADO-MSSQL\nconnection-string=Provider=SQLOLEDB\n");
    WriteConfig(QStringLiteral("firma.ini"), kFirma);
    TFrmConnMgr& w = MakeWindow();

    EXPECT_EQ(w.ConfigurationFolder(), ConfigFolder());
    EXPECT_EQ(Child<TTvEdit>("edir").text(), ConfigFolder());
    auto& combo = Child<TPelComboBox>("ecfgs");
    // Both files are listed, beacon.ini first.
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("beacon.ini"));
    // global.ini's IniFileName is preselected when it is listed.
    EXPECT_EQ(combo.currentText(), QStringLiteral("firma.ini"));
    ASSERT_NE(w.CurrentConfiguration(), nullptr);
    EXPECT_EQ(Child<TPelComboBox>("etype").currentText(), QStringLiteral("NATIVE-INTERBASE"));
    EXPECT_EQ(Child<TTvEdit>("estring").text(), QStringLiteral("localhost:/data/firma.fdb"));
    EXPECT_EQ(Child<TTvEdit>("elogin").text(), QStringLiteral("sysdba"));
    EXPECT_EQ(Child<TTvEdit>("epasswd").echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QLineEdit>("efbPWD").echoMode(), QLineEdit::Password);
    // The login field for a new Firebird user starts filled with "obeacon".
    EXPECT_EQ(Child<QLineEdit>("efbLogin").text(), QStringLiteral("obeacon"));

    // Picking the other file shows its settings; edits change the fields, not the file.
    combo.setCurrentIndex(0);
    // setCurrentIndex does not emit activated; the test emits it as a user's pick would, and that
    // pick is what switches the configuration.
    emit combo.activated(0);
    EXPECT_EQ(w.CurrentConfiguration()->Setting(cfgkey::IniName), QStringLiteral("beacon.ini"));
    EXPECT_EQ(Child<TPelComboBox>("etype").currentText(), QStringLiteral("ADO-MSSQL"));
    EXPECT_EQ(Child<TTvEdit>("estring").text(), QStringLiteral("Provider=SQLOLEDB"));
    // beacon.ini has no connection-login key, so no field backs the edit and it shows empty text.
    EXPECT_EQ(Child<TTvEdit>("elogin").text(), QString()); // no such key: the edit is unbound
    EXPECT_EQ(Child<TTvEdit>("elogin").Field(), nullptr);
    // The name is matched regardless of case: "FIRMA.INI" picks firma.ini.
    w.ChooseConfiguration(QStringLiteral("FIRMA.INI"));
    Type("estring", QStringLiteral("localhost:/data/jina.fdb"));
    EXPECT_EQ(w.CurrentConfiguration()->Setting(cfgkey::String), QStringLiteral("localhost:/data/jina.fdb"));
    // Typing changed only the field: the file still holds kFirma's exact bytes.
    EXPECT_EQ(ReadBytes(ConfigFolder() + QStringLiteral("firma.ini")), kFirma);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
}

// The window's save is checked by reading the file with the client's settings code, TLNVGlobal,
// rather than by comparing text.
TEST_F(ConnMgrWindow, SavedSettingsAreWhatTheClientReads)
{
    WriteConfig(QStringLiteral("firma.ini"), kFirma);
    TFrmConnMgr& w = MakeWindow();
    Type("estring", QStringLiteral("db.example.cz/3051:/srv/firma.fdb"));
    Type("elogin", QStringLiteral("OBEACON"));
    // A password with a blank, ";", "=" and quotes, characters an INI line can mistake for syntax.
    Type("epasswd", QStringLiteral("Nové heslo; = \"x\""));
    auto& type = Child<TPelComboBox>("etype");
    // Index 1 of the type combo is ADO-MSSQL, as the client reads back below.
    type.setCurrentIndex(1);
    emit type.activated(1);
    w.actSaveExecute();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();

    // The client's own settings code reads the file.
    auto client = NewSQLObject<TLNVGlobal>();
    client->SetProgramDir(programDir);
    // The argument names the file alone; the client resolves it to the configuration folder, as
    // the next check shows.
    client->SetArguments({QStringLiteral("firma.ini")});
    client->InitNew();
    client->LoadSettings();
    EXPECT_EQ(client->GetIniFileName(), ConfigFolder() + QStringLiteral("firma.ini"));
    EXPECT_EQ(client->GetSetting(cfgkey::Type), QStringLiteral("ADO-MSSQL"));
    EXPECT_EQ(client->GetSetting(cfgkey::String), QStringLiteral("db.example.cz/3051:/srv/firma.fdb"));
    EXPECT_EQ(client->GetSetting(cfgkey::Login), QStringLiteral("OBEACON"));
    EXPECT_EQ(client->GetSetting(cfgkey::Password), QStringLiteral("Nové heslo; = \"x\""));
    EXPECT_EQ(client->GetSetting(QStringLiteral("caption")), QStringLiteral("Firma [%s]"));
    const QByteArray text = ReadBytes(ConfigFolder() + QStringLiteral("firma.ini"));
    // The FORM section that the manager does not edit is written back unchanged.
    EXPECT_TRUE(text.contains("[FORM-FrmOrg]\nLeft=20")) << text.toStdString();
    EXPECT_FALSE(text.contains("ininame"));
    // Only owner read and write remain; for the owning user Qt reports ReadUser and WriteUser as
    // well.
    EXPECT_EQ(QFile::permissions(ConfigFolder() + QStringLiteral("firma.ini")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(ConnMgrWindow, SaveAsWritesTheNewFileAndGoesOnWithIt)
{
    WriteConfig(QStringLiteral("firma.ini"), kFirma);
    TFrmConnMgr& w = MakeWindow();
    Type("estring", QStringLiteral("localhost:/data/kopie.fdb"));
    // The scripted dialog answers with this file name.
    ui->fileToSave = ConfigFolder() + QStringLiteral("kopie.ini");
    w.actSaveAsExecute();

    // Exactly one save dialog, opened on the configuration folder with the "*.ini" filter and
    // asking before it overwrites a file.
    ASSERT_EQ(ui->fileDialogs.size(), 1u);
    EXPECT_EQ(ui->fileDialogs[0].first, QStringLiteral("save"));
    EXPECT_EQ(ui->fileDialogs[0].second.folder, ConfigFolder());
    EXPECT_EQ(ui->fileDialogs[0].second.filterMask, QStringLiteral("*.ini"));
    EXPECT_TRUE(ui->fileDialogs[0].second.confirmOverwrite);
    // "Uložit jako..." leaves the file it started from byte for byte as it was.
    EXPECT_EQ(ReadBytes(ConfigFolder() + QStringLiteral("firma.ini")), kFirma);
    EXPECT_TRUE(ReadBytes(ConfigFolder() + QStringLiteral("kopie.ini")).contains("connection-string=localhost:/data/kopie.fdb"));
    // The list is read again: kopie.ini is added and becomes the chosen configuration, still
    // showing the typed string.
    EXPECT_EQ(Child<TPelComboBox>("ecfgs").count(), 2);
    EXPECT_EQ(Child<TPelComboBox>("ecfgs").currentText(), QStringLiteral("kopie.ini"));
    ASSERT_NE(w.CurrentConfiguration(), nullptr);
    EXPECT_EQ(w.CurrentConfiguration()->Setting(cfgkey::IniName), QStringLiteral("kopie.ini"));
    EXPECT_EQ(Child<TTvEdit>("estring").text(), QStringLiteral("localhost:/data/kopie.fdb"));

    // A cancelled dialog writes nothing and keeps the choice.
    ui->fileToSave.clear();
    w.actSaveAsExecute();
    EXPECT_EQ(Child<TPelComboBox>("ecfgs").currentText(), QStringLiteral("kopie.ini"));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
}

TEST_F(ConnMgrWindow, LoadingFromAnotherFileCopiesItsSettingsWithoutSaving)
{
    WriteConfig(QStringLiteral("firma.ini"), kFirma);
    // The server installation's file: no password (the user types his own), a key of its own.
    WriteBytes(root + QStringLiteral("server/beacon.ini"),
               "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=server:/srv/beacon.fdb\n"
               "connection-login=OBEACON\ntranslate=false\n");
    TFrmConnMgr& w = MakeWindow();
    // The file to load lies outside the configuration folder, where the server installation keeps
    // it.
    ui->fileToOpen = root + QStringLiteral("server/beacon.ini");
    w.actLoadExecute();

    TQDMIniItem* current = w.CurrentConfiguration();
    ASSERT_NE(current, nullptr);
    // Loading copies the other file's settings into the chosen configuration; the chosen file
    // stays firma.ini.
    EXPECT_EQ(current->Setting(cfgkey::IniName), QStringLiteral("firma.ini"));
    EXPECT_EQ(current->Setting(cfgkey::String), QStringLiteral("server:/srv/beacon.fdb"));
    EXPECT_EQ(current->Setting(QStringLiteral("translate")), QStringLiteral("false"));
    // After loading, the fields are those of the loaded file: caption and password, which it
    // lacks, have no field, so the password edit is unbound and empty.
    EXPECT_EQ(current->FieldByName(QStringLiteral("caption")), nullptr);
    EXPECT_EQ(current->FieldByName(cfgkey::Password), nullptr);
    EXPECT_EQ(Child<TTvEdit>("estring").text(), QStringLiteral("server:/srv/beacon.fdb"));
    EXPECT_EQ(Child<TTvEdit>("elogin").text(), QStringLiteral("OBEACON"));
    EXPECT_EQ(Child<TTvEdit>("epasswd").Field(), nullptr);
    EXPECT_EQ(Child<TTvEdit>("epasswd").text(), QString());
    // Nothing is written until a save.
    EXPECT_EQ(ReadBytes(ConfigFolder() + QStringLiteral("firma.ini")), kFirma);

    // Saving writes the copied keys; keys the other file lacked stay in this file as they were.
    w.actSaveExecute();
    // The save writes the copied keys; the FORM section, which the loaded file lacked, remains.
    const QByteArray text = ReadBytes(ConfigFolder() + QStringLiteral("firma.ini"));
    EXPECT_TRUE(text.contains("connection-string=server:/srv/beacon.fdb")) << text.toStdString();
    EXPECT_TRUE(text.contains("translate=false"));
    EXPECT_TRUE(text.contains("[FORM-FrmOrg]"));
}

TEST_F(ConnMgrWindow, TheConnectionTestReportsTheEnginesAnswer)
{
    // An embedded database copied from the schema template; its path alone is the connection
    // string, with an empty login and password.
    fbtest::TestDatabase database(coretest::SchemaTemplate());
    const QString missing = root + QStringLiteral("neni/zadna.fdb");
    WriteConfig(QStringLiteral("dobra.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string="
                                                 + database.path().toUtf8() + "\nconnection-login=\nconnection-passwd=\n");
    WriteConfig(QStringLiteral("spatna.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string="
                                                  + missing.toUtf8() + "\nconnection-login=\nconnection-passwd=Tajne-9\n");
    TFrmConnMgr& w = MakeWindow();
    w.ChooseConfiguration(QStringLiteral("dobra.ini"));
    w.actTestExecute();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Připojení je v pořádku")});
    EXPECT_EQ(w.LastError(), QString());
    // One wait caption is shown while the test connects.
    EXPECT_EQ(ui->waitCaptions.size(), 1);

    ui->messages.clear();
    w.ChooseConfiguration(QStringLiteral("spatna.ini"));
    w.actTestExecute();
    ASSERT_EQ(ui->messages.size(), 1);
    // Why in Czech, the error text as the detail.
    EXPECT_TRUE(ui->messages[0].startsWith(QStringLiteral("Připojení se nezdařilo!!!\r\nSoubor databáze nelze otevřít: neexistuje, "
                                                          "nebo k němu chybí přístup.\r\nPodrobnosti: Cannot open database ")
                                           + missing))
        << ui->messages[0].toStdString();
    EXPECT_FALSE(w.LastError().isEmpty());
    // LastError is the engine's text that closes the message.
    EXPECT_TRUE(ui->messages[0].endsWith(w.LastError()));
    // The configured password "Tajne-9" appears nowhere in the message.
    EXPECT_FALSE(ui->messages[0].contains(QStringLiteral("Tajne-9")));

    // "Pomoc s připojením" sends the error text along, encoded.
    w.actHelpExecute();
    ASSERT_EQ(ui->opened.size(), 1);
    EXPECT_TRUE(ui->opened[0].startsWith(QStringLiteral("https://www.officebeacon.cz/cz/connmgr?err=connmgr&emsgtxt=Cannot%20open")))
        << ui->opened[0].toStdString();
    // Everything after "emsgtxt=" decodes to exactly LastError.
    EXPECT_EQ(QUrl::fromPercentEncoding(ui->opened[0].section(QStringLiteral("emsgtxt="), 1).toUtf8()), w.LastError());
}

TEST_F(ConnMgrWindow, StartingTheClientSavesAndCloses)
{
    // globalIni is written to the program folder and program is the file expected to start there:
    // no ExeName and OCalendar.EXE both start "beacon", klient.exe starts "klient".
    const struct
    {
        const char* globalIni;
        const char* program;
    } cases[] = {
        {"", "beacon"},
        {"[CLIENT]\nExeName=OCalendar.EXE\n", "beacon"},
        {"[CLIENT]\nExeName=klient.exe\n", "klient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.globalIni);
        // An empty globalIni still writes an empty global.ini.
        WriteBytes(programDir + QStringLiteral("global.ini"), c.globalIni);
        WriteConfig(QStringLiteral("firma.ini"), kFirma);
        ui->started.clear();
        TFrmConnMgr& w = MakeWindow();
        // The window is shown first, so its being hidden afterwards proves that starting closed
        // it.
        w.show();
        Type("elogin", QStringLiteral("novy"));
        w.actRunExecute();
        // The command is the program folder plus the program name, followed by the chosen file's
        // name.
        EXPECT_EQ(ui->started, QStringList{programDir + QString::fromLatin1(c.program) + QStringLiteral(" firma.ini")});
        EXPECT_FALSE(w.isVisible());
        // The edit typed before starting was saved first.
        EXPECT_TRUE(ReadBytes(ConfigFolder() + QStringLiteral("firma.ini")).contains("connection-login=novy"));
    }
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
}

TEST_F(ConnMgrWindow, WithoutConfigurationsTheEditsStayEmptyAndStartingOnlyTellsAndCloses)
{
    // This global.ini lies in the configuration folder; global.ini is never listed, so there are
    // no configurations.
    WriteConfig(QStringLiteral("global.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\n");
    TFrmConnMgr& w = MakeWindow();
    w.show();
    EXPECT_EQ(Child<TPelComboBox>("ecfgs").count(), 0);
    EXPECT_EQ(w.CurrentConfiguration(), nullptr);
    EXPECT_EQ(Child<TTvEdit>("estring").text(), QString());
    w.actSaveExecute();
    w.actTestExecute();
    w.actRunExecute();
    // Saving, testing and starting without a configuration produce this one message in all;
    // nothing is started, no wait caption is shown, and the window closes.
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Musí být vybraný konfigurační soubor [*.ini]")});
    EXPECT_TRUE(ui->started.isEmpty());
    EXPECT_TRUE(ui->waitCaptions.isEmpty());
    EXPECT_FALSE(w.isVisible());
}

// The question about loading a configuration comes only for the first case, with "CLIENTONLY" as
// the second of two arguments; "clientonly" as the only argument and no arguments do not ask.
TEST_F(ConnMgrWindow, ClientOnlyOffersLoadingAConfigurationAtStart)
{
    WriteConfig(QStringLiteral("firma.ini"), kFirma);
    WriteBytes(root + QStringLiteral("server/beacon.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=server:/x.fdb\n");
    const struct
    {
        QStringList arguments;
        bool asked;
    } cases[] = {
        {{QStringLiteral("x"), QStringLiteral("CLIENTONLY")}, true},
        {{QStringLiteral("clientonly")}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        ui->questions.clear();
        ui->fileDialogs.clear();
        ui->fileToOpen = root + QStringLiteral("server/beacon.ini");
        if (c.asked)
            ui->answers.push_back(UiAnswer::Yes);
        TFrmConnMgr& w = MakeWindow(c.arguments);
        EXPECT_EQ(ui->questions.size(), c.asked ? 1 : 0);
        EXPECT_EQ(ui->fileDialogs.size(), c.asked ? 1u : 0u);
        // Where asked, the string comes from server/beacon.ini; otherwise it is firma.ini's own.
        EXPECT_EQ(w.CurrentConfiguration()->Setting(cfgkey::String),
                  c.asked ? QStringLiteral("server:/x.fdb") : QStringLiteral("localhost:/data/firma.fdb"));
    }
}

// Each case must stop with its message before the administrator is asked or a wait caption
// appears.
TEST_F(ConnMgrWindow, ALoginIsCheckedBeforeAnythingRuns)
{
    WriteConfig(QStringLiteral("firma.ini"), kFirma);
    WriteConfig(QStringLiteral("mssql.ini"), "[setting]\nconnection-type=ADO-MSSQL\nconnection-string=x\n");
    TFrmConnMgr& w = MakeWindow();
    const struct
    {
        const char* config;
        const char* login;
        const char* password;
        const char* message;
    } cases[] = {
        {"firma.ini", "obeacon", "  ", "Zadejte heslo"},
        {"firma.ini", "ob user", "Heslo-1", "Login \"ob user\" nelze použít"},
        {"firma.ini", "ob\" TO PUBLIC", "Heslo-1", "Login \"ob\" TO PUBLIC\" nelze použít"},
        {"mssql.ini", "obeacon", "Heslo-1", "Uživatele databáze Firebird lze vytvořit jen pro konfiguraci s typem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        ui->messages.clear();
        w.ChooseConfiguration(QString::fromUtf8(c.config));
        Child("efbLogin").setText(QString::fromUtf8(c.login));
        Child("efbPWD").setText(QString::fromUtf8(c.password));
        w.actCreateFBUserExecute();
        ASSERT_EQ(ui->messages.size(), 1);
        EXPECT_TRUE(ui->messages[0].startsWith(QString::fromUtf8(c.message))) << ui->messages[0].toStdString();
    }
    EXPECT_TRUE(adminQuestions.isEmpty());
    EXPECT_TRUE(ui->waitCaptions.isEmpty());

    // The administrator declines: nothing runs.
    w.ChooseConfiguration(QStringLiteral("firma.ini"));
    // efbPWD still holds "Heslo-1" from the last case, so only the administrator's answer is left
    // to stop it.
    Child("efbLogin").setText(QStringLiteral("obeacon"));
    ui->messages.clear();
    w.actCreateFBUserExecute();
    // The fixture's administrator is unset, so the question, asked for "localhost" (the server of
    // "localhost:/data/firma.fdb"), is declined.
    EXPECT_EQ(adminQuestions, QStringList{QStringLiteral("localhost")});
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_TRUE(ui->waitCaptions.isEmpty());
}

TEST_F(ConnMgrWindow, TheWriteModeLeavesTheTextsForTranslators)
{
    QDir().mkpath(LanguageFolder());
    QByteArray firma = kFirma;
    // translate=write and translate_lng=en_ go at the end of the "setting" section, before its
    // blank line.
    firma.replace("\n[FORM-FrmOrg]", "translate=write\ntranslate_lng=en_\n\n[FORM-FrmOrg]");
    WriteConfig(QStringLiteral("firma.ini"), firma);
    {
        TFrmConnMgr& w = MakeWindow();
        w.ChooseConfiguration(QStringLiteral("firma.ini"));
        EXPECT_EQ(w.GetMessage(QStringLiteral("obcm_connected"), QStringLiteral("Připojení je v pořádku")),
                  QStringLiteral("Připojení je v pořádku"));
        // The window is destroyed before the language files are read.
        window.reset();
    }
    // FrmConnMgr.xml holds the window's texts, such as the caption "Spustit aplikaci".
    const QByteArray texts = testfiles::ReadBytesOrEmpty(LanguageFolder() + QStringLiteral("FrmConnMgr.xml"));
    EXPECT_TRUE(texts.contains("Spustit aplikaci")) << texts.toStdString();
    // The dictionary, named by the language prefix "en_" followed by "obeacon", holds the key
    // asked through GetMessage.
    const QByteArray dictionary = testfiles::ReadBytesOrEmpty(LanguageFolder() + QStringLiteral("en_obeacon.xml"));
    EXPECT_TRUE(dictionary.contains("obcm_connected")) << dictionary.toStdString();
}

} // namespace

namespace {

// A configuration whose values lean on the file's quoting: blanks and quotes inside the password.
const QByteArray kQuoted = "; správce: neměnit ručně\n"
                           "[setting]\n"
                           "connection-type=NATIVE-INTERBASE\n"
                           "connection-string=localhost:/data/firma.fdb\n"
                           "connection-login= sysdba\n"
                           "connection-passwd=\"  \"tajné\" heslo \"\n"
                           "caption='Firma'\n"
                           "\n"
                           "[FORM-FrmOrg]\n"
                           "Left=20\n";

} // namespace

// A save with no edits must leave the file byte for byte as it was, comment, blank after "=",
// quotes and all.
TEST_F(ConnMgrWindow, SavingAnUntouchedConfigurationChangesNothing)
{
    WriteConfig(QStringLiteral("firma.ini"), kQuoted);
    TFrmConnMgr& w = MakeWindow();
    w.show();
    // Reading takes the outer pair of quotes off and keeps the inner ones and blanks: "  "tajné"
    // heslo " is read as   "tajné" heslo  .
    EXPECT_EQ(w.CurrentConfiguration()->Setting(cfgkey::Password), QStringLiteral("  \"tajné\" heslo "));
    w.actSaveExecute();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
    EXPECT_EQ(ReadBytes(ConfigFolder() + QStringLiteral("firma.ini")), kQuoted);

    // A password typed in quotes is what the client reads afterwards: it is written in quotes of
    // its own, since reading takes one pair off.
    const QString typed = QStringLiteral("\"Nové heslo\"");
    // Typed with quotes of its own, the password is written inside one more pair, ""Nové heslo"",
    // so the client's read gives back the typed text.
    Type("epasswd", typed);
    w.actSaveExecute();
    auto client = NewSQLObject<TLNVGlobal>();
    client->SetProgramDir(programDir);
    client->SetArguments({QStringLiteral("firma.ini")});
    client->InitNew();
    client->LoadSettings();
    EXPECT_EQ(client->GetSetting(cfgkey::Password), typed);
    // The login written " sysdba" is read without its leading blank.
    EXPECT_EQ(client->GetSetting(cfgkey::Login), QStringLiteral("sysdba"));
    const QByteArray text = ReadBytes(ConfigFolder() + QStringLiteral("firma.ini"));
    EXPECT_TRUE(text.contains("\nconnection-passwd=\"\"Nové heslo\"\"\n")) << text.toStdString();
    // The untouched caption keeps its single quotes in the file, while the client reads it as
    // Firma.
    EXPECT_TRUE(text.contains("\ncaption='Firma'\n")) << text.toStdString();
    EXPECT_EQ(client->GetSetting(QStringLiteral("caption")), QStringLiteral("Firma"));
}

// The password's letters inside the database's path are the path: the message and the address of
// "Pomoc s připojením" keep it whole, and neither carries the password.
TEST_F(ConnMgrWindow, TheConnectionTestMasksThePasswordOnlyWhereItIsThePassword)
{
    // The path holds "x" (in "nonexistent") and "db", the letters of the first two passwords.
    const QString missing = root + QStringLiteral("nonexistent/db/beacon.fdb");
    for (const QString& password : {QStringLiteral("x"), QStringLiteral("db"), QStringLiteral("Tajne x 9")}) {
        SCOPED_TRACE(password.toStdString());
        ui->messages.clear();
        ui->opened.clear();
        WriteConfig(QStringLiteral("maska.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string="
                                                     + missing.toUtf8() + "\nconnection-login=sysdba\nconnection-passwd="
                                                     + password.toUtf8() + "\n");
        TFrmConnMgr& w = MakeWindow();
        w.actTestExecute();
        ASSERT_EQ(ui->messages.size(), 1);
        EXPECT_TRUE(ui->messages[0].contains(QStringLiteral("Cannot open database ") + missing + u'.'))
            << ui->messages[0].toStdString();
        // No "****": letters of the path that happen to equal the password are not masked.
        EXPECT_FALSE(ui->messages[0].contains(QStringLiteral("****"))) << ui->messages[0].toStdString();
        w.actHelpExecute();
        ASSERT_EQ(ui->opened.size(), 1);
        const QString sent = QUrl::fromPercentEncoding(ui->opened[0].section(QStringLiteral("emsgtxt="), 1).toUtf8());
        EXPECT_EQ(sent, w.LastError());
        EXPECT_TRUE(sent.contains(missing)) << sent.toStdString();
        // Only the longest password is checked to be absent; "x" and "db" are parts of the path
        // and so appear anyway.
        if (password.size() > 2) {
            EXPECT_FALSE(sent.contains(password)) << sent.toStdString();
        }
    }
}

// A configuration of 200,000 keys (some written twice in another case) opens with every key once,
// and a save of it untouched leaves the file as it was. Finding each key by a search of the ones
// before it made this take hours; the speed itself is measured by connmgr_bench.
TEST_F(ConnMgrWindow, AConfigurationOfManyKeysOpens)
{
    // The setting section of kFirma, up to and including the newline before its blank line,
    // without the FORM section.
    QByteArray text = kFirma.left(kFirma.indexOf("\n\n") + 1);
    const int count = 200000;
    // 200,000 distinct keys, klic0 to klic199999.
    for (int i = 0; i < count; ++i)
        text += "klic" + QByteArray::number(i) + "=hodnota " + QByteArray::number(i) + "\n";
    // Every thousandth key again in upper case, 200 lines KLIC0 to KLIC199000, which must fall on
    // the existing fields rather than add new ones.
    for (int i = 0; i < count; i += 1000)
        text += "KLIC" + QByteArray::number(i) + "=podruhe\n";
    text += "\n[FORM-FrmOrg]\nLeft=20\n";
    WriteConfig(QStringLiteral("velka.ini"), text);
    TFrmConnMgr& w = MakeWindow();
    w.show();
    ASSERT_NE(w.CurrentConfiguration(), nullptr);
    const TQDMIniItem& item = *w.CurrentConfiguration();
    // 200,000 keys plus kFirma's five setting keys plus one added field (IniName, as the
    // configuration files test shows) make 200,006; the 200 repeats add none.
    EXPECT_EQ(const_cast<TQDMIniItem&>(item).GetFields().Count(), count + 5 + 1);
    EXPECT_EQ(Child<TTvEdit>("estring").text(), QStringLiteral("localhost:/data/firma.fdb"));
    EXPECT_EQ(item.Setting(QStringLiteral("klic199999")), QStringLiteral("hodnota 199999"));
    w.actSaveExecute();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
    // The untouched save writes the file back exactly, repeated lines included.
    EXPECT_EQ(ReadBytes(ConfigFolder() + QStringLiteral("velka.ini")), text);
}
