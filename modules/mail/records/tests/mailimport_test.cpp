// The import of a dovecot mailbox on loopback into correspondence: a corpus of real-world message
// shapes is imported once, decoded as Python's email package decodes it, with byte-identical
// attachments under safe names; mail left on the server is never imported twice; a connection cut
// in the middle of a message imports nothing of it and the next run takes it; senders are filed
// by the import's rules; passwords stay out of the value history and the log.
#include "mailfixture.h"

#include "modules/mail/records/mailimport.h"

#include "base/codepagetext.h"
#include "base/utilities.h"
#include "paramrecords/paramservices.h"
#include "db/statements.h"
#include "testfiles.h"

#include <QJsonArray>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QProcess>
#include <QSet>

#include <thread>

using namespace beacon;
using namespace beacon::mailtest;

namespace {

class MailImportTest : public MailFixture
{
protected:
    TMailImportResult Import(TQDMconpopItem& connector)
    {
        TKOBPopThread import(connector, *m_model);
        import.Log = LogTo();
        return import.Execute();
    }

    // The correspondence row whose subject is the text.
    std::unique_ptr<TQDMeviposItem> RowBySubject(const QString& subject)
    {
        TZelSelector s(m_model.get());
        s.SQL << QStringLiteral("SELECT refeid FROM parval WHERE reftbl=9 AND syspar=204 AND valstr=:subject");
        s.GetParams().AddField(QStringLiteral("subject"), zft_string)->SetAsString(subject);
        s.Execute();
        if (s.Rows.Count() != 1) {
            ADD_FAILURE() << s.Rows.Count() << " rows with the subject " << subject.toStdString();
            return nullptr;
        }
        auto row = NewSQLObject<TQDMeviposItem>();
        row->SetModel(m_model.get());
        row->LoadById(s.Rows.GetRow(0)->GetField(0)->GetAsInteger());
        return row;
    }

    static int Number(TQDMeviposItem& row, const char* name)
    {
        return IntegerOrZero(row.ParamByName(QLatin1String(name))->GetValueField());
    }

    static QByteArray Message(const QString& from, const QString& to, const QString& subject, const QByteArray& body = "Text.")
    {
        return "From: " + from.toUtf8() + "\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8()
               + "\r\nDate: Mon, 07 Dec 2026 10:15:00 +0100\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
    }

    int Rows(const char* table) { return CountRows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))); }
    // The UIDLs recorded as imported (connector 0 is the senders' lock, no message).
    int ImportedUids() { return CountRows(QStringLiteral("SELECT COUNT(*) FROM popuid WHERE conpop > 0")); }

    // The stored files of a row by name, each with the SHA-256 of its contents.
    static QMap<QString, QString> Files(TQDMeviposItem& row)
    {
        QMap<QString, QString> files;
        TQDMstoragList& stored = row.GetFiles();
        for (int i = 0; i < stored.Count(); ++i)
            files.insert(stored.GetFile(i)->FieldByName(QStringLiteral("filena"))->GetText(), Sha256Hex(stored.GetFile(i)->GetData().Bytes()));
        return files;
    }

    static QString Body(TQDMeviposItem& row)
    {
        return row.ParamByName(QStringLiteral("descpt"))->GetText().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }

    // The newest correspondence row.
    std::unique_ptr<TQDMeviposItem> NewestRow()
    {
        const int ident = Scalar(QStringLiteral("SELECT MAX(ident) FROM evipos"));
        if (ident <= 0)
            return nullptr;
        auto row = NewSQLObject<TQDMeviposItem>();
        row->SetModel(m_model.get());
        row->LoadById(ident);
        return row;
    }

    QString Log() const { return LogLines().join(u'\n'); }
};

const QString kSourceFile = QStringLiteral("puvodni_zprava.eml");

TEST_F(MailImportTest, TheCorpusIsImportedOnceAsPythonReadsIt)
{
    const QString corpus = ScratchPath() + QStringLiteral("/corpus");
    const auto made = coretest::RunProgram(Python(), {TestScript("make_corpus.py"), corpus});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QFile expectedFile(corpus + QStringLiteral("/expected.json"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QJsonObject expected = ReadJson(expectedFile.readAll());
    for (const QString& name : expected.keys()) {
        QFile eml(corpus + u'/' + name);
        ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
        Deliver(name, eml.readAll());
    }
    auto connector = SaveConnector();

    const TMailImportResult first = Import(*connector);
    EXPECT_TRUE(first.Error.isEmpty()) << first.Error.toStdString() << "\n" << LogLines().join(u'\n').toStdString();
    EXPECT_EQ(first.Imported, expected.size());
    EXPECT_EQ(Rows("evipos"), expected.size());

    for (const QString& name : expected.keys()) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject message = expected[name].toObject();
        auto row = RowBySubject(message[QStringLiteral("subject")].toString().trimmed().left(128));
        ASSERT_TRUE(row);
        QStringList shown;
        int htmlParts = 0;
        for (const QJsonValue part : message[QStringLiteral("shown")].toArray()) {
            const QString text = part[QStringLiteral("text")].toString();
            const bool html = part[QStringLiteral("kind")].toString() == QLatin1String("text/html");
            htmlParts += html ? 1 : 0;
            shown << (html ? StripTags(text) : text);
        }
        QString body = row->ParamByName(QStringLiteral("descpt"))->GetText();
        body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(body, shown.join(u'\n').trimmed());
        EXPECT_EQ(Number(*row, "drupos"), Correspondence::KindEmail);
        EXPECT_EQ(Number(*row, "owner"), m_jana);
        EXPECT_EQ(Number(*row, "stitek"), Correspondence::LabelNewSender); // no sender is a contact yet
        EXPECT_EQ(Number(*row, "prijem"), m_jana);                         // Jana is among the recipients
        EXPECT_EQ(row->GetOdeslaContact().ParamByName(QStringLiteral("firema"))->GetText(),
                  message[QStringLiteral("from")].toString());

        // Attachments byte for byte under safe names, the original of every HTML part, and the
        // source only when a text did not fit the code page or there was no text to show.
        QMap<QString, QString> files;
        int htmlOriginals = 0;
        int sources = 0;
        TQDMstoragList& stored = row->GetFiles();
        for (int i = 0; i < stored.Count(); ++i) {
            const QString fileName = stored.GetFile(i)->FieldByName(QStringLiteral("filena"))->GetText();
            if (fileName.endsWith(QLatin1String("_original_html_part.html")))
                ++htmlOriginals;
            else if (fileName == kSourceFile)
                ++sources;
            else
                files.insert(fileName, Sha256Hex(stored.GetFile(i)->GetData().Bytes()));
        }
        const bool fits = FitToCodePage(message[QStringLiteral("subject")].toString() + message[QStringLiteral("from")].toString()
                                        + shown.join(u'\n')).replaced == 0;
        EXPECT_EQ(sources, fits && !shown.isEmpty() ? 0 : 1);
        QMap<QString, QString> wanted;
        for (const QJsonValue attachment : message[QStringLiteral("attachments")].toArray())
            wanted.insert(SafeBaseName(attachment[QStringLiteral("name")].toString()), attachment[QStringLiteral("sha256")].toString());
        EXPECT_EQ(files, wanted);
        EXPECT_EQ(htmlOriginals, htmlParts);
        for (const QString& fileName : files.keys()) {
            EXPECT_FALSE(fileName.contains(u'/')) << fileName.toStdString();
            EXPECT_FALSE(fileName.contains(u'\n') || fileName.contains(u'\r') || fileName.contains(QChar(7)));
        }
    }

    // Everything stays on the server (recdel off) and a second run imports none of it again.
    EXPECT_EQ(MailboxCount(), expected.size());
    const TMailImportResult second = Import(*connector);
    EXPECT_EQ(second.Imported, 0);
    EXPECT_EQ(second.Skipped, expected.size());
    EXPECT_EQ(Rows("evipos"), expected.size());
    EXPECT_EQ(ImportedUids(), expected.size());
}

// One run takes every message that can be stored, whatever its text: characters the code page
// lacks become their nearest letters or "?" and the source is kept as a file of the row; the
// message over the connector's size limit is recorded with its UIDL, size and reason and left on
// the server, and the messages after it still arrive. A second run fetches nothing; raising the
// limit brings the big one in.
TEST_F(MailImportTest, OneMessageNeverStopsTheMailbox)
{
    const QString to = QStringLiteral("jana.dvorakova@beacon-demo.example");
    const auto mail = [&](const char* from, const char* subject, const char* contentType, const QByteArray& body) {
        return "From: " + QByteArray(from) + "\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject
               + "\r\nDate: Mon, 07 Dec 2026 10:15:00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType
               + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
    };
    // 1.4 MB in lines of a thousand characters.
    QByteArray bigBody;
    for (int i = 0; i < 1400; ++i)
        bigBody += QByteArray(998, 'x') + (i + 1 < 1400 ? "\r\n" : "");
    struct Sent
    {
        const char* file;
        QByteArray bytes;
        QString subject; // as stored
        QString body;    // as stored
        bool source;     // the source kept as a file
    };
    const QList<Sent> sent = {
        {"1-czech.eml", mail("Petr Novák <petr@dodavatel.test>", "=?UTF-8?Q?Objedn=C3=A1vka_=C4=8D._1?=", "text/plain; charset=utf-8",
                             QStringLiteral("Příliš žluťoučký kůň.").toUtf8()),
         QStringLiteral("Objednávka č. 1"), QStringLiteral("Příliš žluťoučký kůň."), false},
        {"2-emoji.eml", mail("=?UTF-8?Q?Mar=C3=ADa_Pe=C3=B1a?= <maria@example.es>", "=?UTF-8?B?wqFIb2xhISDwn5iA?=",
                             "text/plain; charset=utf-8", QStringLiteral("Mañana 👍 à bientôt").toUtf8()),
         QStringLiteral("!Hola! ?"), QStringLiteral("Manana ? a bientôt"), true},
        {"3-cyrillic.eml", mail("=?UTF-8?B?0JjQstCw0L0=?= <ivan@example.ru>", "=?KOI8-R?B?8NLJ18XU?=", "text/plain; charset=koi8-r",
                                QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4, \xe9\xd7\xc1\xce")),
         QStringLiteral("Privet"), QStringLiteral("Privet, Ivan"), true},
        {"4-unknown-8bit.eml", mail("old@legacy.test", "Unknown charset", "text/plain; charset=x-nobody-knows",
                                    QByteArray("Caf\xe9 \xff\xfe end")),
         QStringLiteral("Unknown charset"), QString(), true},
        {"5-too-big.eml", mail("big@files.test", "Too big", "text/plain; charset=us-ascii", bigBody), QStringLiteral("Too big"), QString(), false},
        {"6-czech.eml", mail("Eva <eva@dodavatel.test>", "=?UTF-8?Q?Druh=C3=A1_zpr=C3=A1va?=", "text/plain; charset=utf-8",
                             QStringLiteral("Děkuji.").toUtf8()),
         QStringLiteral("Druhá zpráva"), QStringLiteral("Děkuji."), false},
    };
    for (const Sent& message : sent)
        Deliver(QLatin1String(message.file), message.bytes);
    auto connector = SaveConnector({{QStringLiteral("maxsiz"), QStringLiteral("1")}});

    const TMailImportResult first = Import(*connector);
    EXPECT_TRUE(first.Error.isEmpty()) << first.Error.toStdString() << "\n" << Log().toStdString();
    EXPECT_EQ(first.Imported, 5) << Log().toStdString();
    EXPECT_EQ(first.Failed, 1);
    EXPECT_EQ(first.Downloaded, 5); // the big one was never fetched
    EXPECT_EQ(Rows("evipos"), 5);
    EXPECT_EQ(ImportedUids(), 5);
    for (const Sent& message : sent) {
        SCOPED_TRACE(message.file);
        if (QByteArray(message.file) == "5-too-big.eml")
            continue;
        auto row = RowBySubject(message.subject);
        ASSERT_TRUE(row);
        if (QByteArray(message.file) == "4-unknown-8bit.eml") {
            // Whatever the bytes decode to, what the code page cannot hold is "?".
            EXPECT_TRUE(Body(*row).startsWith(QLatin1String("Caf"))) << Body(*row).toStdString();
            EXPECT_TRUE(Body(*row).endsWith(QLatin1String(" end"))) << Body(*row).toStdString();
        } else {
            EXPECT_EQ(Body(*row), message.body);
        }
        const QMap<QString, QString> files = Files(*row);
        if (message.source)
            EXPECT_EQ(files, (QMap<QString, QString>{{kSourceFile, Sha256Hex(message.bytes)}})); // byte for byte as sent
        else
            EXPECT_TRUE(files.isEmpty());
    }
    // The contact of the Spanish sender, in the code page's letters.
    EXPECT_EQ(RowBySubject(QStringLiteral("!Hola! ?"))->GetOdeslaContact().ParamByName(QStringLiteral("firema"))->GetText(),
              QStringLiteral("María Pena <maria@example.es>"));

    // The big one: recorded with its UIDL, size and reason, logged, left on the server.
    const QStringList given = Committed(QStringLiteral("SELECT uidl, msgsiz, limsiz, reason FROM popfai"));
    ASSERT_EQ(given.size(), 1);
    const QStringList fields = given.front().split(u'|');
    EXPECT_FALSE(fields[0].isEmpty());
    EXPECT_GT(fields[1].toLongLong(), bigBody.size());
    EXPECT_EQ(fields[2].toLongLong(), 1024 * 1024);
    EXPECT_TRUE(fields[3].contains(QLatin1String("limit"))) << fields[3].toStdString();
    EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** zpráva %1 (%2 bajtů) nebyla uložena a zůstává na serveru: ").arg(fields[0], fields[1])).size(), 1)
        << Log().toStdString();
    EXPECT_EQ(MailboxCount(), 6);

    // The next run fetches nothing; the big one was logged when it was given up, not again.
    m_context.log.clear();
    const TMailImportResult second = Import(*connector);
    EXPECT_TRUE(second.Error.isEmpty()) << second.Error.toStdString();
    EXPECT_EQ(second.Imported, 0);
    EXPECT_EQ(second.Downloaded, 0);
    EXPECT_EQ(second.Failed, 0);
    EXPECT_EQ(second.Skipped, 6);
    EXPECT_TRUE(LogLines().filter(fields[0]).isEmpty()) << Log().toStdString();
    EXPECT_EQ(Rows("evipos"), 5);

    // A higher limit lets it in.
    Set(*connector, QStringLiteral("maxsiz"), QStringLiteral("2"));
    const TMailImportResult third = Import(*connector);
    EXPECT_EQ(third.Imported, 1) << Log().toStdString();
    EXPECT_EQ(third.Downloaded, 1);
    EXPECT_EQ(Rows("popfai"), 0);
    auto big = RowBySubject(QStringLiteral("Too big"));
    ASSERT_TRUE(big);
    EXPECT_EQ(Body(*big), QString::fromLatin1(bigBody).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

// A message the database refuses is rolled back, recorded with the database's reason and passed
// over; the messages after it are imported in the same run. Nothing is logged as made for the
// refused one (its new contact was rolled back with it), and later runs do not fetch it again.
TEST_F(MailImportTest, AMessageTheDatabaseRefusesIsRecordedAndTheRunGoesOn)
{
    Exec(QStringLiteral("CREATE EXCEPTION odmitnuto 'Predmet je odmitnut';\n"
                        "CREATE TRIGGER parval_odmitnuti FOR parval BEFORE INSERT AS BEGIN "
                        "IF (NEW.valstr = 'odmítnout') THEN EXCEPTION odmitnuto; END;"));
    const QString to = QStringLiteral("jana.dvorakova@beacon-demo.example");
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("first@a.test"), to, QStringLiteral("first")));
    Deliver(QStringLiteral("2.eml"), Message(QStringLiteral("Refused Sender <refused@b.test>"), to, QStringLiteral("odmítnout")));
    Deliver(QStringLiteral("3.eml"), Message(QStringLiteral("third@c.test"), to, QStringLiteral("third")));
    auto connector = SaveConnector({{QStringLiteral("recdel"), QStringLiteral("ano")}});

    const TMailImportResult run = Import(*connector);
    EXPECT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();
    EXPECT_EQ(run.Imported, 2) << Log().toStdString();
    EXPECT_EQ(run.Failed, 1);
    EXPECT_TRUE(RowBySubject(QStringLiteral("first")));
    EXPECT_TRUE(RowBySubject(QStringLiteral("third")));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE syspar=171 AND valstr CONTAINING 'refused@b.test'")), 0);
    const QStringList given = Committed(QStringLiteral("SELECT reason FROM popfai"));
    ASSERT_EQ(given.size(), 1);
    EXPECT_TRUE(given.front().contains(QLatin1String("Predmet je odmitnut"))) << given.front().toStdString();
    EXPECT_EQ(MailboxCount(), 1); // only the imported ones were deleted

    // The lines about a message follow its commit: contacts of the imported senders are logged,
    // the refused sender's is not; its MSG line comes with the reason it was given up.
    EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** Přidán kontakt: first@a.test")).size(), 1) << Log().toStdString();
    EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** Přidán kontakt: third@c.test")).size(), 1);
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Přidán kontakt: Refused")).isEmpty());
    EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** Nová firma: eMailové kontakty")).size(), 1);
    const QStringList about = LogLines().filter(QStringLiteral("***POP3*** MSG: refused@b.test"));
    ASSERT_EQ(about.size(), 1) << Log().toStdString();
    EXPECT_TRUE(about.front().endsWith(QStringLiteral(" - odmítnout"))) << about.front().toStdString();
    EXPECT_EQ(LogLines().filter(QStringLiteral("nebyla uložena a zůstává na serveru: ")).size(), 1);

    m_context.log.clear();
    const TMailImportResult again = Import(*connector);
    EXPECT_EQ(again.Downloaded, 0);
    EXPECT_EQ(again.Imported, 0);
    EXPECT_EQ(again.Skipped, 1);
    EXPECT_EQ(MailboxCount(), 1);
    // Logged once, by the run that gave it up, with the reason as the database gave it.
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Predmet je odmitnut")).isEmpty()) << Log().toStdString();
}

// A server that lists a message smaller than it is: the reply outgrows the limit, the run ends
// (the session is broken) with the message recorded as too large, and the next run imports the
// message after it without fetching the big one again.
TEST_F(MailImportTest, AMessageLargerThanListedIsFetchedOnlyOnce)
{
    QProcess server;
    server.start(Python(), {TestScript("understatedpop3.py")});
    ASSERT_TRUE(server.waitForReadyRead(kHelperServerWait)) << server.readAllStandardError().toStdString();
    const QString port = QString::fromLatin1(server.readLine()).trimmed();
    auto connector = SaveConnector({{QStringLiteral("srvprt"), port}, {QStringLiteral("maxsiz"), QStringLiteral("1")}});

    const TMailImportResult first = Import(*connector);
    EXPECT_FALSE(first.Error.isEmpty());
    EXPECT_EQ(first.Imported, 0);
    EXPECT_EQ(first.Failed, 1);
    const QStringList given = Committed(QStringLiteral("SELECT uidl, msgsiz, limsiz FROM popfai"));
    EXPECT_EQ(given, QStringList{QStringLiteral("understated-1|100|1048576")});

    const TMailImportResult second = Import(*connector);
    EXPECT_TRUE(second.Error.isEmpty()) << second.Error.toStdString() << "\n" << Log().toStdString();
    EXPECT_EQ(second.Imported, 1);
    EXPECT_EQ(second.Downloaded, 1);
    EXPECT_EQ(second.Skipped, 1);
    EXPECT_TRUE(RowBySubject(QStringLiteral("honest")));

    server.kill();
    server.waitForFinished();
    const QStringList commands = QString::fromLatin1(server.readAllStandardOutput()).split(u'\n');
    EXPECT_EQ(commands.filter(QStringLiteral("RETR 1")).size(), 1) << commands.join(u' ').toStdString();
    EXPECT_EQ(commands.filter(QStringLiteral("RETR 2")).size(), 1);
}

// Shapes of broken MIME, each imported on its own: the stored body is the text Python's email
// package reads from the same bytes (kept beside each fixture as NAME.txt, made by
// malformed/make_malformed.py).
TEST_F(MailImportTest, MalformedMimeIsReadAsPythonReadsIt)
{
    const QDir folder(TestScript("malformed"));
    const QStringList shapes = folder.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    ASSERT_GE(shapes.size(), 8);
    auto connector = SaveConnector();
    for (const QString& shape : shapes) {
        SCOPED_TRACE(shape.toStdString());
        const QByteArray bytes = testfiles::ReadBytesOrEmpty(folder.filePath(shape));
        const QString expected = QString::fromUtf8(testfiles::ReadBytesOrEmpty(folder.filePath(QString(shape).replace(QLatin1String(".eml"), QLatin1String(".txt")))));
        ASSERT_FALSE(expected.isEmpty());
        Deliver(shape, bytes);
        const TMailImportResult run = Import(*connector);
        ASSERT_EQ(run.Imported, 1) << Log().toStdString();
        auto row = NewestRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(Body(*row), expected);
    }
}

// A message with no text to show keeps its whole source, so its row is never silently empty, and
// its unnamed part as a file of a name made up from its type.
TEST_F(MailImportTest, AMessageWithoutTextKeepsItsSource)
{
    const QByteArray message = "From: a@b.test\r\nTo: c@d.test\r\nSubject: data only\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n";
    Deliver(QStringLiteral("1.eml"), message);
    auto connector = SaveConnector();
    ASSERT_EQ(Import(*connector).Imported, 1) << Log().toStdString();
    auto row = RowBySubject(QStringLiteral("data only"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(Body(*row).isEmpty());
    EXPECT_EQ(Files(*row), (QMap<QString, QString>{{kSourceFile, Sha256Hex(message)},
                                                  {QStringLiteral("priloha-1.bin"), Sha256Hex(QByteArray("\x00\x01\x02\x03\x04\x05", 6))}}));
}

// A From of a megabyte keeps its address in the new contact; the log shows the huge subject cut
// and control characters escaped.
TEST_F(MailImportTest, HugeAndBinaryHeadersKeepTheAddressAndABoundedLog)
{
    const QByteArray name = QByteArray(1024 * 1024, 'N');
    const QByteArray message = "From: \"" + name + "\" <long.name@sender.test>\r\nTo: jana.dvorakova@beacon-demo.example\r\n"
                               "Subject: =?UTF-8?Q?bell=07_escape=1B_end?= " + QByteArray(1024 * 1024, 's')
                               + "\r\nContent-Type: text/plain\r\n\r\nText.\r\n";
    Deliver(QStringLiteral("1.eml"), message);
    auto connector = SaveConnector();
    const TMailImportResult run = Import(*connector);
    ASSERT_EQ(run.Imported, 1) << run.Error.toStdString();
    auto row = NewestRow();
    ASSERT_TRUE(row);
    const QString stored = row->GetOdeslaContact().ParamByName(QStringLiteral("firema"))->GetText();
    EXPECT_LE(stored.size(), 255);
    EXPECT_TRUE(stored.endsWith(QLatin1String(" <long.name@sender.test>"))) << stored.left(80).toStdString();
    EXPECT_EQ(row->GetOdeslaContact().ParamByName(QStringLiteral("jmepri"))->GetText(), QString(255 - 24, u'N'));
    for (const QString& line : LogLines()) {
        EXPECT_LE(line.size(), 1100);
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7f) << line.left(100).toStdString();
    }
    const QStringList msg = LogLines().filter(QStringLiteral("***POP3*** MSG: long.name@sender.test"));
    ASSERT_EQ(msg.size(), 1);
    EXPECT_TRUE(msg.front().contains(QLatin1String("bell\\x07 escape\\x1b end"))) << msg.front().left(200).toStdString();
    EXPECT_TRUE(msg.front().contains(QStringLiteral("znaků)"))) << msg.front().size() << msg.front().right(200).toStdString();
}

TEST_F(MailImportTest, SendersAreFiledByTheRules)
{
    const int customer = [this] {
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Stavebniny Novák"));
        organisation->EndEdit();
        organisation->Save();
        return organisation->Ident();
    }();
    const int novak = AddContact(customer, QStringLiteral("Jan Novák"), QStringLiteral("jan.novak@stavebniny.test"));
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("Jan Novak <JAN.NOVAK@stavebniny.test>"),
                                             QStringLiteral("jana.dvorakova@beacon-demo.example"), QStringLiteral("known")));
    Deliver(QStringLiteral("2.eml"), Message(QStringLiteral("Jana <jana.dvorakova@beacon-demo.example>"),
                                             QStringLiteral("Karel Nový <karel@new.test>"), QStringLiteral("from staff")));
    Deliver(QStringLiteral("3.eml"), Message(QStringLiteral("Karel <KAREL@new.test>"),
                                             QStringLiteral("jana.dvorakova@beacon-demo.example"), QStringLiteral("again")));
    auto connector = SaveConnector({{QStringLiteral("recdel"), QStringLiteral("ano")}});
    LogStatements();
    const TMailImportResult result = Import(*connector);
    ASSERT_EQ(result.Imported, 3) << LogLines().join(u'\n').toStdString();
    EXPECT_EQ(MailboxCount(), 0); // deleted after the commit
    // The contacts and the organisation of e-mail contacts are read once in the run, not for each
    // message, sender and recipient; only before a contact is made, under the senders' lock, are
    // that address's contacts read again (another import may have made it), and the organisation
    // as long as there is none.
    const QStringList statements = QString::fromUtf8(testfiles::ReadBytesOrEmpty(m_log->FileName())).split(u'\n');
    const QStringList contactReads = statements.filter(QStringLiteral("FROM evikon"));
    ASSERT_EQ(contactReads.size(), 2) << contactReads.join(u'\n').toStdString();
    EXPECT_TRUE(contactReads.at(1).contains(QLatin1String("CONTAINING"))) << contactReads.at(1).toStdString();
    EXPECT_EQ(statements.filter(QStringLiteral("FROM apvorg")).size(), 2);

    auto known = RowBySubject(QStringLiteral("known"));
    ASSERT_TRUE(known);
    EXPECT_EQ(Number(*known, "evifir"), customer);
    EXPECT_EQ(Number(*known, "odesla"), novak);
    EXPECT_EQ(Number(*known, "prijem"), m_jana);

    // Mail of the own staff: handled, Jana as the one who deals with it, the recipient filed under
    // the organisation of e-mail contacts.
    auto staff = RowBySubject(QStringLiteral("from staff"));
    ASSERT_TRUE(staff);
    EXPECT_EQ(Number(*staff, "stitek"), Correspondence::LabelHandled);
    EXPECT_EQ(Number(*staff, "prijem"), m_jana);
    const int emailContacts = Number(*staff, "evifir");
    EXPECT_EQ(CountRows(QStringLiteral("SELECT p.valnum FROM parval p WHERE p.reftbl=7 AND p.syspar=168 AND p.refeid=%1").arg(emailContacts)),
              Organisation::KindEmailContacts);
    EXPECT_EQ(staff->GetOdeslaContact().ParamByName(QStringLiteral("firema"))->GetText(), QStringLiteral("Karel Nový <karel@new.test>"));
    EXPECT_EQ(staff->GetOdeslaContact().ParamByName(QStringLiteral("jmepri"))->GetText(), QStringLiteral("Karel Nový"));

    // Karel writes back under another display name and letter case: the same contact.
    auto again = RowBySubject(QStringLiteral("again"));
    ASSERT_TRUE(again);
    EXPECT_EQ(Number(*again, "odesla"), Number(*staff, "odesla"));
    EXPECT_EQ(Number(*again, "evifir"), emailContacts);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=7 AND syspar=168 AND valnum=12")), 1);
}

TEST_F(MailImportTest, OnlyKnownSendersLeavesOtherMailOnTheServer)
{
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("stranger@spam.test"), QStringLiteral("jana.dvorakova@beacon-demo.example"),
                                             QStringLiteral("buy now")));
    auto connector = SaveConnector({{QStringLiteral("onlfir"), QStringLiteral("ano")}, {QStringLiteral("recdel"), QStringLiteral("ano")}});
    const TMailImportResult result = Import(*connector);
    EXPECT_EQ(result.Imported, 0);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(Rows("evipos"), 0);
    EXPECT_EQ(ImportedUids(), 0);
    EXPECT_EQ(MailboxCount(), 1);
    EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** přeskočeno [firma nebo kontakt \"stranger@spam.test\"se nenachází v kontaktech]")).size(), 1);
}

// A run that ended after its commits but before DELE took effect (a crash, a lost QUIT) leaves
// imported mail on the server: the next run deletes it without importing it again.
TEST_F(MailImportTest, ARunAfterACrashBeforeDeleNeitherLosesNorDuplicates)
{
    for (int i = 1; i <= 3; ++i)
        Deliver(QStringLiteral("%1.eml").arg(i), Message(QStringLiteral("a@b.test"), QStringLiteral("jana.dvorakova@beacon-demo.example"),
                                                         QStringLiteral("message %1").arg(i)));
    auto connector = SaveConnector();
    ASSERT_EQ(Import(*connector).Imported, 3);
    EXPECT_EQ(MailboxCount(), 3);

    Set(*connector, QStringLiteral("recdel"), QStringLiteral("ano"));
    const TMailImportResult again = Import(*connector);
    EXPECT_EQ(again.Imported, 0);
    EXPECT_EQ(again.Skipped, 3);
    EXPECT_EQ(MailboxCount(), 0);
    EXPECT_EQ(Rows("evipos"), 3);
}

// More messages than are fetched ahead, one over the size limit among them: each is stored with
// its own text, in the mailbox's order, and deleted after its commit; the one over the limit is
// never fetched and stays.
TEST_F(MailImportTest, MessagesFetchedAheadAreStoredInOrderAndDeletedAfterTheirCommit)
{
    for (int i = 1; i <= 9; ++i)
        Deliver(QStringLiteral("%1.eml").arg(i),
                Message(QStringLiteral("sender%1@a.test").arg(i), QStringLiteral("x@y.test"), QStringLiteral("message %1").arg(i),
                        i == 4 ? QByteArray(1200000, 'x') : QByteArray("Text ") + QByteArray::number(i) + '.'));
    auto connector = SaveConnector({{QStringLiteral("recdel"), QStringLiteral("ano")}, {QStringLiteral("maxsiz"), QStringLiteral("1")}});

    const TMailImportResult result = Import(*connector);
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString() << "\n" << Log().toStdString();
    EXPECT_EQ(result.Imported, 8);
    EXPECT_EQ(result.Downloaded, 8);
    EXPECT_EQ(result.Failed, 1);
    EXPECT_EQ(MailboxCount(), 1);
    // The subjects by the rows' keys, which grow with each import.
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=9 AND syspar=204 ORDER BY refeid")), QStringList({"message 1", "message 2", "message 3", "message 5", "message 6", "message 7", "message 8",
                                   "message 9"}));
    for (int i : {1, 5, 9}) {
        auto row = RowBySubject(QStringLiteral("message %1").arg(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(Body(*row), QStringLiteral("Text %1.").arg(i));
    }
}

TEST_F(MailImportTest, AConnectionCutInsideAMessageImportsNothingOfItAndTheNextRunTakesIt)
{
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("first@a.test"), QStringLiteral("x@y.test"), QStringLiteral("first")));
    Deliver(QStringLiteral("2.eml"), Message(QStringLiteral("Big Sender <big@cut.test>"), QStringLiteral("x@y.test"), QStringLiteral("big"),
                                             QByteArray(300000, 'x')));
    Deliver(QStringLiteral("3.eml"), Message(QStringLiteral("third@a.test"), QStringLiteral("x@y.test"), QStringLiteral("third")));
    CutProxy proxy(Env("BEACON_POP3_PORT"), 60000);
    auto connector = SaveConnector({{QStringLiteral("srvprt"), proxy.Port()}, {QStringLiteral("recdel"), QStringLiteral("ano")}});

    const TMailImportResult cut = Import(*connector);
    EXPECT_FALSE(cut.Error.isEmpty());
    EXPECT_EQ(cut.Imported, 1);
    EXPECT_EQ(Rows("evipos"), 1);
    // Nothing of the cut message: no row, no contact of its sender, no UIDL.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE syspar=171 AND valstr CONTAINING 'big@cut.test'")), 0);
    EXPECT_EQ(ImportedUids(), 1);
    EXPECT_EQ(MailboxCount(), 3); // the broken session never said QUIT: nothing was deleted

    const TMailImportResult next = Import(*connector);
    EXPECT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
    EXPECT_EQ(next.Imported, 2);
    EXPECT_EQ(Rows("evipos"), 3);
    EXPECT_EQ(MailboxCount(), 0);
    auto big = RowBySubject(QStringLiteral("big"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->ParamByName(QStringLiteral("descpt"))->GetText(), QString(300000, u'x'));
}

// Nothing of a message vanishes: a text whose declared character set does not fit its bytes is
// read in the set that does (and the source kept), a NUL does not cut the text, and every part
// that is no text shown in the message becomes a file, under its name wherever the message puts
// it, else under one made up from its type. With "delete after download" the messages are gone
// from the server and all of them are in the database.
TEST_F(MailImportTest, EveryPartIsKeptAndACharsetThatDoesNotFitIsDetected)
{
    const QByteArray report = "Reporting-MTA: dns; mx.example.test\r\n\r\nFinal-Recipient: rfc822; nikdo@example.test\r\n"
                              "Action: failed\r\nStatus: 5.1.1\r\n";
    const QByteArray returned = "From: jana.dvorakova@beacon-demo.example\r\nTo: nikdo@example.test\r\nSubject: Nabidka\r\n";
    const QByteArray vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Petr Novak\r\nEND:VCARD\r\n";
    const QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(40, '\x01');
    const auto single = [](const char* subject, const QByteArray& contentType, const QByteArray& body) {
        return "From: odesilatel@casti.test\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: " + QByteArray(subject)
               + "\r\nDate: Mon, 07 Dec 2026 10:15:00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType
               + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
    };
    const auto mixed = [](const char* subject, const QByteArray& type, const QList<QByteArray>& parts) {
        QByteArray m = "From: odesilatel@casti.test\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: " + QByteArray(subject)
                       + "\r\nDate: Mon, 07 Dec 2026 10:15:00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: " + type
                       + "; boundary=\"hranice\"\r\n\r\n";
        for (const QByteArray& part : parts)
            m += "--hranice\r\n" + part + "\r\n";
        return m + "--hranice--\r\n";
    };
    struct Case
    {
        const char* subject;
        QByteArray bytes;
        QString body;
        QMap<QString, QByteArray> files; // besides the source
        bool source;
    };
    const QList<Case> cases = {
        {"cp1250 jako us-ascii",
         single("cp1250 jako us-ascii", "text/plain; charset=us-ascii",
                QStringEncoder("windows-1250").encode(QStringLiteral("Příliš žluťoučký kůň"))),
         QStringLiteral("Příliš žluťoučký kůň"), {}, true},
        {"utf-8 bez znakove sady", single("utf-8 bez znakove sady", "text/plain", QStringLiteral("Dobrý den").toUtf8()),
         QStringLiteral("Dobrý den"), {}, true},
        {"latin2 jako utf-8",
         single("latin2 jako utf-8", "text/plain; charset=utf-8", QStringEncoder("iso-8859-2").encode(QStringLiteral("Šťastný žák"))),
         QStringLiteral("Šťastný žák"), {}, true},
        {"nula v textu", single("nula v textu", "text/plain; charset=utf-8", QByteArray("p\xc5\x99" "ed\0za", 8)),
         QStringLiteral("předza"), {}, true},
        {"zprava o doruceni",
         mixed("zprava o doruceni", "multipart/report; report-type=delivery-status",
               {"Content-Type: text/plain; charset=utf-8\r\n\r\n" + QStringLiteral("Doručení selhalo.").toUtf8(),
                "Content-Type: message/delivery-status\r\n\r\n" + report, "Content-Type: text/rfc822-headers\r\n\r\n" + returned}),
         QStringLiteral("Doručení selhalo."),
         {{QStringLiteral("priloha-1.txt"), report}, {QStringLiteral("priloha-2.txt"), returned}}, false},
        {"vizitka bez nazvu",
         mixed("vizitka bez nazvu", "multipart/mixed",
               {"Content-Type: text/plain; charset=us-ascii\r\n\r\nKontakt v priloze.", "Content-Type: text/x-vcard\r\n\r\n" + vcard}),
         QStringLiteral("Kontakt v priloze."), {{QStringLiteral("priloha-1.vcard"), vcard}}, false},
        {"zip s nazvem v jinem parametru",
         mixed("zip s nazvem v jinem parametru", "multipart/mixed",
               {"Content-Type: text/plain; charset=us-ascii\r\n\r\nArchiv.",
                "Content-Type: application/zip; x-unix-mode=0644; filename=\"archiv.zip\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                    + zip.toBase64()}),
         QStringLiteral("Archiv."), {{QStringLiteral("archiv.zip"), zip}}, false},
    };
    for (int i = 0; i < cases.size(); ++i)
        Deliver(QStringLiteral("%1.eml").arg(i), cases[i].bytes);
    auto connector = SaveConnector({{QStringLiteral("recdel"), QStringLiteral("ano")}});

    const TMailImportResult run = Import(*connector);
    EXPECT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();
    EXPECT_EQ(run.Imported, cases.size()) << Log().toStdString();
    EXPECT_EQ(MailboxCount(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        auto row = RowBySubject(QLatin1String(c.subject));
        ASSERT_TRUE(row);
        EXPECT_EQ(Body(*row), c.body);
        QMap<QString, QString> wanted;
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            wanted.insert(it.key(), Sha256Hex(it.value()));
        if (c.source)
            wanted.insert(kSourceFile, Sha256Hex(c.bytes));
        EXPECT_EQ(Files(*row), wanted);
    }
}

// What a header says that the database cannot hold does not cost the message: a Date outside the
// years the database holds is taken as the time of the import, as an unreadable one is; a subject
// is kept up to the 255 characters its field holds, and a longer one keeps the source.
TEST_F(MailImportTest, DatesOutOfRangeAndLongSubjects)
{
    const QString to = QStringLiteral("jana.dvorakova@beacon-demo.example");
    const auto dated = [&](const QString& subject, const QByteArray& date) {
        return "From: datum@hlavicky.test\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8() + "\r\nDate: " + date
               + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nText.\r\n";
    };
    struct Case
    {
        QString subject;
        QByteArray date;
        bool now;         // stored with the time of the import
        QString stored;   // the subject as stored
        bool source;
    };
    const QString long200 = QString(200, u'd');
    const QString long300 = QStringLiteral("dlouhy ") + QString(293, u'e');
    const QList<Case> cases = {
        {QStringLiteral("rok 9999"), "Fri, 31 Dec 9999 23:59:59 -1200", true, QStringLiteral("rok 9999"), false},
        {QStringLiteral("rok 99999"), "Fri, 31 Dec 99999 23:59:59 +0000", true, QStringLiteral("rok 99999"), false},
        {QStringLiteral("necitelne"), "yesterday-ish", true, QStringLiteral("necitelne"), false},
        {QStringLiteral("platne"), "Mon, 07 Dec 2026 10:15:00 +0100", false, QStringLiteral("platne"), false},
        {long200, "Mon, 07 Dec 2026 10:15:00 +0100", false, long200, false},
        {long300, "Mon, 07 Dec 2026 10:15:00 +0100", false, long300.left(255), true},
    };
    for (int i = 0; i < cases.size(); ++i)
        Deliver(QStringLiteral("%1.eml").arg(i), dated(cases[i].subject, cases[i].date));
    auto connector = SaveConnector();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TMailImportResult run = Import(*connector);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    EXPECT_EQ(run.Imported, cases.size()) << Log().toStdString();
    EXPECT_EQ(run.Failed, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.left(20).toStdString());
        auto row = RowBySubject(c.stored);
        ASSERT_TRUE(row);
        const QDateTime date = FormatSettings::ToQDateTime(row->ParamByName(QStringLiteral("datadd"))->GetValueField()->GetAsDateTime());
        if (c.now)
            EXPECT_TRUE(date >= before && date <= after) << date.toString(Qt::ISODate).toStdString();
        else
            EXPECT_EQ(date, QDateTime(QDate(2026, 12, 7), QTime(10, 15), Qt::OffsetFromUTC, 3600).toLocalTime());
        EXPECT_EQ(Files(*row).contains(kSourceFile), c.source);
    }
}

// Two imports of one mailbox at once (two services, or the service and "Načíst POP3"), each on a
// thread and a connection of its own, store every message once between them: a message the other
// one holds or has stored is left to it, never recorded as failed, and a sender new to both gets
// one contact, filed under one organisation of e-mail contacts.
TEST_F(MailImportTest, TwoImportsOfOneMailboxStoreEveryMessageOnce)
{
    constexpr int kMessages = 60;
    constexpr int kSenders = 12;
    for (int i = 0; i < kMessages; ++i)
        Deliver(QStringLiteral("%1.eml").arg(i, 3, 10, QLatin1Char('0')),
                Message(QStringLiteral("Odesilatel %1 <odesilatel%1@dvoji.test>").arg(i % kSenders),
                        QStringLiteral("jana.dvorakova@beacon-demo.example"), QStringLiteral("souběžně %1").arg(i)));
    auto connector = SaveConnector();
    const int ident = connector->Ident();
    TMailImportResult results[2];
    const auto import = [&](TMailImportResult& result) {
        std::unique_ptr<TZelDBModel> connection = Open();
        const TThreadParamServices services;
        auto own = NewSQLObject<TQDMconpopItem>();
        own->SetModel(connection.get());
        own->LoadById(ident);
        TKOBPopThread run(*own, *connection);
        run.Log = LogTo();
        result = run.Execute();
    };
    std::thread first(import, std::ref(results[0]));
    std::thread second(import, std::ref(results[1]));
    first.join();
    second.join();

    for (const TMailImportResult& result : results) {
        EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        EXPECT_EQ(result.Failed, 0) << Log().toStdString();
    }
    EXPECT_EQ(results[0].Imported + results[1].Imported, kMessages) << Log().toStdString();
    EXPECT_EQ(Rows("evipos"), kMessages);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(DISTINCT valstr) FROM parval WHERE reftbl=9 AND syspar=204")), kMessages);
    EXPECT_EQ(ImportedUids(), kMessages);
    EXPECT_EQ(Rows("popfai"), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=8 AND syspar=171 AND valstr CONTAINING '@dvoji.test'")),
              kSenders);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=7 AND syspar=168 AND valnum=12")), 1);

    const TMailImportResult again = Import(*connector);
    EXPECT_EQ(again.Imported, 0);
    EXPECT_EQ(again.Skipped, kMessages);
}

TEST_F(MailImportTest, LoginsAreCheckedAndCertificatesVerified)
{
    struct Case
    {
        const char* what;
        std::map<QString, QString> changes;
        bool loggedIn;
    };
    const QString tlsPort = Env("BEACON_POP3_TLS_PORT");
    const std::vector<Case> cases = {
        {"plain port, STLS offered", {}, true},
        {"wrong password", {{QStringLiteral("passwd"), QStringLiteral("wrong")}}, false},
        {"TLS, self-signed allowed", {{QStringLiteral("srvprt"), tlsPort}, {QStringLiteral("usessl"), QStringLiteral("ano")}}, true},
        {"TLS, certificate verified",
         {{QStringLiteral("srvprt"), tlsPort}, {QStringLiteral("usessl"), QStringLiteral("ano")}, {QStringLiteral("selfsg"), QStringLiteral("ne")}},
         false},
        {"STLS, certificate verified", {{QStringLiteral("selfsg"), QStringLiteral("ne")}}, false},
        {"a host that is not a name", {{QStringLiteral("srvnam"), QStringLiteral("127.0.0.1/x?y")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_context.log.clear();
        auto connector = SaveConnector(c.changes);
        TKOBPopThread import(*connector, *m_model);
        import.Log = LogTo();
        EXPECT_EQ(import.TestLogin(), c.loggedIn) << LogLines().join(u'\n').toStdString();
        EXPECT_EQ(LogLines().filter(QStringLiteral("nepodařilo se připojit")).isEmpty(), c.loggedIn);
        // "LOGIN done" only for a login that worked.
        EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** LOGIN done")).isEmpty(), !c.loggedIn);
    }
}

TEST_F(MailImportTest, PasswordsStayOutOfTheHistoryAndTheLog)
{
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("a@b.test"), QStringLiteral("c@d.test"), QStringLiteral("one")));
    auto connector = SaveConnector({{QStringLiteral("passwd"), QStringLiteral("wrong-Secret-1")}});
    Set(*connector, QStringLiteral("passwd"), Env("BEACON_POP3_PASSWORD"));
    Import(*connector);
    const QStringList history = Committed(QStringLiteral("SELECT l.newval FROM parlog l JOIN parval v ON v.ident=l.parval"
                                                         " WHERE v.reftbl=10 AND v.syspar IN (264, 276)"));
    EXPECT_EQ(history.size(), 3); // passwd twice, smtpwd once
    for (const QString& value : history)
        EXPECT_EQ(value, QStringLiteral("***"));
    const QString log = LogLines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("***POP3*** připojeno")));
    EXPECT_FALSE(log.contains(Env("BEACON_POP3_PASSWORD")));
    EXPECT_FALSE(log.contains(QStringLiteral("wrong-Secret-1")));
}

} // namespace
