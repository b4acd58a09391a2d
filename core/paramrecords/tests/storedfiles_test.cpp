// Stored files on embedded Firebird: contents kept once per SHA-256, sizes in kilobytes, local
// copies written under safe names and taken back when they change, hostile names.
#include "testing/paramsfixture.h"
#include "testing/failures.h"
#include "testfiles.h"

#include <QDateTime>
#include <QProcess>

using namespace beacon;
using namespace beacon::paramtest;
using beacon::coretest::MessageOf;
using beacon::testfiles::ReadBytesOrEmpty;

namespace {

// Fixture that adds a private folder for the source files the tests attach, copy back and rewrite.
class StoragTest : public ParamsFixture
{
protected:
    // Creates or truncates the named file under the fixture folder and returns its full path. A
    // failed open is reported but does not stop the test. Writing the same name again replaces the
    // contents, which is how later tests change a file behind an attachment.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        f.write(bytes);
        return path;
    }

    // QTemporaryDir replaces the XXXXXX with unique characters, so each test gets its own folder,
    // and it removes the folder when the fixture is destroyed.
    QTemporaryDir m_files{QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("storag-XXXXXX"))};
};

} // namespace

// SafeBaseName keeps only the last path part and replaces characters a file name cannot hold with
// "_". It drops control characters and trims leading dots and trailing dots and spaces, so "
// ...skryty.txt. " becomes "skryty.txt". A name left empty or naming a directory ("..", "dir/..")
// falls back to "soubor". Long names are cut to 120 characters with the extension kept: 300 "x"
// plus ".pdf" gives 116 "x" plus ".pdf".
TEST(StoragNames, HostileNamesBecomeSafeBaseNames)
{
    const struct
    {
        QString name;
        QString safe;
    } cases[] = {
        {QStringLiteral("faktura.pdf"), QStringLiteral("faktura.pdf")},
        {QStringLiteral("../../.profile"), QStringLiteral("profile")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\Windows\\system32\\evil.dll"), QStringLiteral("evil.dll")},
        {QStringLiteral(".."), QStringLiteral("soubor")},
        {QStringLiteral("dir/.."), QStringLiteral("soubor")},
        {QStringLiteral(""), QStringLiteral("soubor")},
        {QStringLiteral("a\nb\tc\x01.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("co? <to> je*.doc"), QStringLiteral("co_ _to_ je_.doc")},
        {QStringLiteral("a:b\"c|d~e.txt"), QStringLiteral("a_b_c_d~e.txt")},
        {QStringLiteral("  ...skryty.txt. "), QStringLiteral("skryty.txt")},
        {QStringLiteral("Žádost o příspěvek.docx"), QStringLiteral("Žádost o příspěvek.docx")},
        // What the WIN1250 name column cannot hold becomes "_" (an emoji is one character).
        {QStringLiteral("文件.txt"), QStringLiteral("__.txt")},
        {QStringLiteral("výkres \U0001F600 €.pdf"), QStringLiteral("výkres _ €.pdf")},
        {QString(300, u'x') + QStringLiteral(".pdf"), QString(116, u'x') + QStringLiteral(".pdf")},
    };
    // The original name goes into the failure message, so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(SafeBaseName(c.name), c.safe) << qPrintable(c.name);
}

// Sizes are divided by 1000, not 1024, because 501 bytes gives 1. Exact halves go to the even
// neighbour: 500 gives 0, 1500 gives 2, 2500 gives 2 and 3500 gives 4.
TEST(StoragNames, SizesRoundToKilobytesHalvesToEven)
{
    for (const auto& [bytes, kb] : {std::pair<qint64, int>{0, 0}, {499, 0}, {500, 0}, {501, 1}, {1500, 2},
                                    {2500, 2}, {3500, 4}, {1499, 1}})
        EXPECT_EQ(SizeInKilobytes(bytes), kb) << bytes;
}

// The explicit length of 21 keeps the embedded NUL and the 0xff byte, which a plain C string would
// cut off at the NUL. The expected digest comes from Python's hashlib, so this test needs
// /usr/bin/python3.
TEST(StoragNames, ChecksumIsSha256InLowerCaseHex)
{
    // Compared with an independent implementation.
    const QByteArray bytes("Žluťoučký kůň\x00\xff", 21);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys,hashlib;print(hashlib.sha256(sys.stdin.buffer.read()).hexdigest())")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(bytes);
    // Closing stdin gives the Python script end of input; without it sys.stdin.buffer.read() would
    // never return.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(Sha256Hex(bytes), QString::fromLatin1(python.readAllStandardOutput()).trimmed());
}

// Two different files with equal bytes, plus the first file a second time on one record, give one
// contents row and three file rows. fileve is 2 because 1500 bytes rounds half-to-even to 2
// kilobytes, and reftbl is 5 for orders.
TEST_F(StoragTest, TheSameContentsAreStoredOnceForAllRecords)
{
    const QString a = Write(QStringLiteral("nabidka.txt"), QByteArray(1500, 'n'));
    const QString copy = Write(QStringLiteral("kopie.txt"), QByteArray(1500, 'n'));
    auto first = NewOrder(QStringLiteral("první"));
    auto second = NewOrder(QStringLiteral("druhá"));
    first->AttachFile(a);
    second->AttachFile(copy);
    second->AttachFile(a); // twice on one record, in one save
    first->Save();
    second->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM stodat")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT chksum FROM stodat")), QStringList{Sha256Hex(QByteArray(1500, 'n'))});
    EXPECT_EQ(Committed(QStringLiteral("SELECT filena, fileve, reftbl, refeid FROM storag ORDER BY refeid, filena")),
              (QStringList{QStringLiteral("nabidka.txt|2|5|%1").arg(first->Ident()),
                           QStringLiteral("kopie.txt|2|5|%1").arg(second->Ident()),
                           QStringLiteral("nabidka.txt|2|5|%1").arg(second->Ident())}));
    // Reloads the order from the database, so the counts come from stored rows and not from
    // objects still in memory.
    auto stored = StoredOrder(first->Ident());
    ASSERT_EQ(stored->GetFiles().Count(), 1);
    // All three file rows name this one contents row.
    EXPECT_EQ(stored->GetFiles().GetFile(0)->GetDataRefCount(), 3);
    EXPECT_EQ(stored->GetFiles().GetFile(0)->GetData().Bytes(), QByteArray(1500, 'n'));

    // Removing one attachment keeps the shared contents.
    stored->GetFiles().GetFile(0)->Remove();
    // Saving the list deletes one file row. The contents row stays because two file rows still
    // name it.
    stored->GetFiles().Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM storag")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM stodat")), QStringList{QStringLiteral("1")});
}

// Contents held in memory are looked up once, by the save: known contents (stored before, or by
// an earlier file of the same save) link to their row, new contents are stored once.
TEST_F(StoragTest, ContentsFromMemoryAreLookedUpOnceByTheSave)
{
    const QDateTime when = QDateTime::currentDateTime();
    const QByteArray known(1500, 'k');
    const QByteArray fresh(700, 'f');
    auto first = NewOrder(QStringLiteral("první"));
    first->GetFiles().AddFromBytes(1, QStringLiteral("a.bin"), known, when);
    first->Save();
    auto second = NewOrder(QStringLiteral("druhá"));
    // The counter is read and discarded here, so the counts that follow cover only the second
    // order.
    NewStatements();
    second->GetFiles().AddFromBytes(1, QStringLiteral("b.bin"), known, when);
    second->GetFiles().AddFromBytes(1, QStringLiteral("c.bin"), fresh, when);
    second->GetFiles().AddFromBytes(1, QStringLiteral("d.bin"), fresh, when);
    EXPECT_TRUE(NewStatements().empty()) << "nothing is read while attaching";
    second->Save();
    // One SELECT for each of the three files. b.bin finds the row stored by the first order. c.bin
    // finds nothing and is inserted. d.bin finds the row c.bin wrote in this same save, so the
    // fresh bytes are stored only once.
    EXPECT_EQ(NewStatements()[QStringLiteral("SELECT")], 3) << "one look-up a file";
    EXPECT_EQ(Committed(QStringLiteral("SELECT s.filena, d.chksum FROM storag s JOIN stodat d ON d.ident=s.stodat ORDER BY s.filena")),
              (QStringList{QStringLiteral("a.bin|") + Sha256Hex(known), QStringLiteral("b.bin|") + Sha256Hex(known),
                           QStringLiteral("c.bin|") + Sha256Hex(fresh), QStringLiteral("d.bin|") + Sha256Hex(fresh)}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM stodat")), QStringList{QStringLiteral("2")});
    auto stored = StoredOrder(second->Ident());
    ASSERT_EQ(stored->GetFiles().Count(), 3);
    // Index 0 is b.bin, the known contents; the two later files carry the fresh bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored->GetFiles().GetFile(i)->GetData().Bytes(), i == 0 ? known : fresh) << i;
}

// The two CJK characters and the emoji each become "_", giving "___.txt", yet the bytes are stored
// and read back whole.
TEST_F(StoragTest, AFileWhoseNameTheColumnCannotHoldIsAttachedWithItsBytes)
{
    const QString path = Write(QStringLiteral("文件\U0001F600.txt"), QByteArray("obsah"));
    auto order = NewOrder(QStringLiteral("cizí jméno"));
    order->AttachFile(path);
    order->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT filena FROM storag")), QStringList{QStringLiteral("___.txt")});
    EXPECT_EQ(StoredOrder(order->Ident())->GetFiles().GetFile(0)->GetData().Bytes(), QByteArray("obsah"));
}

TEST_F(StoragTest, ALargeFileGoesIntoTheBlobAndOutAgainInPieces)
{
    // Three megabytes of bytes that do not repeat in segment-sized runs.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A linear congruential generator with only the top byte of each state kept, because the low
    // bits of such a generator repeat with short periods. This gives 3 MiB plus 17 bytes with no
    // repeating segment-sized runs.
    quint32 x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    const QString path = Write(QStringLiteral("velky.bin"), bytes);
    auto order = NewOrder(QStringLiteral("Velký soubor"));
    order->AttachFile(path);
    TQDMstoragItem* file = order->GetFiles().GetFile(0);
    // Attaching only reads the size: fileve is already set, but no bytes are held until the save.
    EXPECT_TRUE(file->GetData().Bytes().isEmpty()) << "the contents stay in the file until the save";
    EXPECT_EQ(file->FieldByName(QStringLiteral("fileve"))->GetAsInteger(), SizeInKilobytes(bytes.size()));
    // A copy of a file not yet saved comes from the file.
    QDir().mkpath(m_files.filePath(QStringLiteral("ven")));
    // Before the save, the copy is made from the source file on disk.
    EXPECT_EQ(ReadBytesOrEmpty(file->SaveToFile(m_files.filePath(QStringLiteral("ven/novy.bin")))), bytes);
    order->Save();
    // After the save, the blob length equals the file size and the checksum matches the whole
    // file.
    EXPECT_EQ(Committed(QStringLiteral("SELECT chksum, OCTET_LENGTH(fidata) FROM stodat")),
              QStringList{Sha256Hex(bytes) + u'|' + QString::number(bytes.size())});

    auto stored = StoredOrder(order->Ident());
    TQDMstoragItem* again = stored->GetFiles().GetFile(0);
    const QString copy = again->SaveToFile(m_files.filePath(QStringLiteral("ven/velky.bin")));
    EXPECT_EQ(ReadBytesOrEmpty(copy), bytes);
    // A copy just written from the stored bytes does not count as changed.
    EXPECT_FALSE(again->LocalCopyChanged());
}

// The bytes are checked again at save time. Changing the file after AttachFile makes Save throw a
// message saying the file changed since it was attached.
TEST_F(StoragTest, AFileChangedBetweenAttachingAndSavingIsNotStored)
{
    const QString path = Write(QStringLiteral("meni.txt"), "první obsah");
    auto order = NewOrder(QStringLiteral("Změna"));
    order->AttachFile(path);
    Write(QStringLiteral("meni.txt"), "jiný obsah");
    // Save runs inside an explicit transaction here, so the rollback can discard whatever it wrote
    // before it threw. The contents table is then empty.
    m_model->BeginWork();
    const QString message = MessageOf([&] { order->Save(); });
    EXPECT_TRUE(message.contains(QStringLiteral("se od přiložení změnil"))) << qPrintable(message);
    m_model->RollbackWork();
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM stodat")), QStringList{QStringLiteral("0")});
}

// Local copies are compared with their stored bytes. A changed copy replaces the contents the file
// row names, either by linking to an existing row with the same checksum or by storing new
// contents.
TEST_F(StoragTest, AChangedLocalCopyIsTakenBack)
{
    const QString offer = Write(QStringLiteral("nabidka.txt"), "nabídka v1");
    const QString contract = Write(QStringLiteral("smlouva.txt"), "smlouva");
    auto order = NewOrder(QStringLiteral("Kopie"));
    order->AttachFile(offer);
    order->AttachFile(contract);
    order->Save();

    auto stored = StoredOrder(order->Ident());
    TQDMstoragList& files = stored->GetFiles();
    // Files attached with AttachFile are found under type 1.
    TQDMstoragItem* file = files.FindByType(1);
    ASSERT_NE(file, nullptr);
    TQDMstoragItem* offerFile = nullptr;
    for (int i = 0; i < files.Count(); ++i) {
        if (files.GetFile(i)->FieldByName(QStringLiteral("filena"))->GetText() == u"nabidka.txt")
            offerFile = files.GetFile(i);
    }
    ASSERT_NE(offerFile, nullptr);
    QDir().mkpath(m_files.filePath(QStringLiteral("copies")));
    const QString local = offerFile->SaveToFile(m_files.filePath(QStringLiteral("copies/nabidka.txt")));
    EXPECT_EQ(local, m_files.filePath(QStringLiteral("copies/nabidka.txt")));
    EXPECT_FALSE(offerFile->LocalCopyChanged()) << "an untouched copy is not taken back";
    files.RefreshLocalCopies();
    // Refreshing with an untouched copy marks neither the order nor the file as modified.
    EXPECT_FALSE(stored->IsModified() || offerFile->IsModified());

    // The copy now holds the other stored document's bytes (and a newer date).
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("smlouva");
        f.close();
        // QFileDevice::setFileTime needs an open file, so the file is reopened after writing.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(offerFile->LocalCopyChanged());
    files.RefreshLocalCopies();
    files.Save();
    // The offer's row now links to the contract's contents. The old offer contents stay, so there
    // are still two contents rows.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(DISTINCT stodat) AS a, COUNT(*) AS b FROM storag")), QStringList{QStringLiteral("1|2")})
        << "the offer now names the contract's contents row";
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM stodat")), QStringList{QStringLiteral("2")});

    // A third version of the copy is new contents.
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("nabídka v3");
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // 240 seconds is later than the 120 seconds used before, so this copy is newer than the
        // last version taken back.
        f.setFileTime(QDateTime::currentDateTime().addSecs(240), QFileDevice::FileModificationTime);
    }
    files.RefreshLocalCopies();
    files.Save();
    // "nabídka v3" matches no stored checksum, so it becomes a third contents row.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM stodat")), QStringList{QStringLiteral("3")});
    auto check = StoredOrder(order->Ident());
    QStringList contents;
    for (int i = 0; i < check->GetFiles().Count(); ++i)
        contents << QString::fromUtf8(check->GetFiles().GetFile(i)->GetData().Bytes());
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("nabídka v3"), QStringLiteral("smlouva")}));
}

// A name set after attaching is made safe when the copy is written. "../../../.bashrc" becomes
// "bashrc" inside the folder, and because that name is taken the copy gets " (2)".
TEST_F(StoragTest, CopiesOfHostileNamesStayInTheirFolderAndOverwriteNothing)
{
    auto order = NewOrder(QStringLiteral("Pošta"));
    order->AttachFile(Write(QStringLiteral("priloha.bin"), "útok"));
    TQDMstoragItem* file = order->GetFiles().GetFile(0);
    // A name as a mail attachment brings it.
    file->FieldByName(QStringLiteral("filena"))->SetText(QStringLiteral("../../../.bashrc"));
    const QString folder = m_files.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    // Writes the user's own file under the safe name, so that the copy has to pick another name.
    Write(QStringLiteral("out/bashrc"), "mine");

    const QString inFolder = file->SaveToFolder(folder);
    EXPECT_EQ(inFolder, folder + QStringLiteral("/bashrc (2)"));
    // The file remembers its copy, so saving again writes the same path and does not create
    // "bashrc (3)".
    EXPECT_EQ(file->SaveToFolder(folder), inFolder) << "its own copy is written again in place";
    // QDir::Hidden is included so that a ".bashrc" written into the folder would show up as a
    // third entry.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("bashrc"), QStringLiteral("bashrc (2)")}));
    QFile mine(folder + QStringLiteral("/bashrc"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine")) << "an existing file is never overwritten";
    QFile copy(inFolder);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("útok"));
}

// SetFile keeps at most one file per type. An empty path adds nothing, and a second path of type 3
// replaces the first. After the save, only b.txt is listed, with the checksum of "bb".
TEST_F(StoragTest, SetFileReplacesTheFileOfItsKind)
{
    auto order = NewOrder(QStringLiteral("Druhy"));
    TQDMstoragList& files = order->GetFiles();
    files.SetFile(3, QString());
    EXPECT_EQ(files.Count(), 0);
    files.SetFile(3, Write(QStringLiteral("a.txt"), "a"));
    files.SetFile(3, Write(QStringLiteral("b.txt"), "bb"));
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files.GetFile(0)->FieldByName(QStringLiteral("filena"))->GetText(), QStringLiteral("b.txt"));
    EXPECT_EQ(files.FindByType(4), nullptr);
    order->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT s.typfil, s.filena, d.chksum FROM storag s JOIN stodat d ON d.ident=s.stodat")),
              QStringList{QStringLiteral("3|b.txt|") + Sha256Hex("bb")});
}

namespace {

// A record of a table that shares its table code with another table (the calendars and the
// organisation tree share 14, the extra parameters and the calendar views 18).
class TSharedCodeItem : public TQDMParametryItem
{
public:
    // The table name comes from a field, so one class can load records of both tables that share a
    // table code.
    QString GetTableName() const override { return m_table; }
    QString m_table;
};

} // namespace

// Files are tied to their owner by table code, type and ident. Two records with ident 77 in tables
// that share a code keep their own files apart, while a file row with no type shows on both.
TEST_F(StoragTest, DeletingARecordLeavesTheFilesOfTheOtherTableOnItsTableCode)
{
    const struct
    {
        int tableCode;
        const char* first;
        const char* second;
    } cases[] = {{14, "sdila14", "sdilb14"}, {18, "sdila18", "sdilb18"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tableCode);
        // Both tables hold a record with ident 77: type 40 in the first, type 42 in the second.
        for (const char* table : {c.first, c.second}) {
            // Each case uses its own table names, so the tables created for code 14 do not clash
            // with those for code 18.
            Exec(QStringLiteral("CREATE TABLE %1 (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, "
                                "sysgrp INTEGER, sysclr INTEGER, nazev VARCHAR(60));")
                     .arg(QLatin1String(table)));
        }
        // The file row's ident is 900 plus the table code (914, 918), so it is unique in each
        // case. It leaves reftyp empty.
        Exec(QStringLiteral("INSERT INTO %1 VALUES (77, 40, 7, 40, 1, 'první');\n"
                            "INSERT INTO %2 VALUES (77, 42, 7, 40, 1, 'druhá');\n"
                            // A file attached before files named their owner's type.
                            "INSERT INTO storag (ident, typfil, filena, stodat, reftbl, refeid) VALUES (%3, 1, 'staré.txt', NULL, %4, 77);")
                 .arg(QLatin1String(c.first), QLatin1String(c.second))
                 .arg(900 + c.tableCode)
                 .arg(c.tableCode));
        // Table code and object type are set before LoadById, so the files loaded are those of
        // that table and type.
        const auto stored = [&](const char* table, int type) {
            auto record = NewSQLObject<TSharedCodeItem>();
            record->m_table = QLatin1String(table);
            record->SetTableCode(c.tableCode);
            record->SetObjectType(type);
            record->SetModel(m_model.get());
            record->LoadById(77);
            return record;
        };
        const auto names = [](TQDMParametryItem& record) {
            QStringList found;
            for (int i = 0; i < record.GetFiles().Count(); ++i)
                found << record.GetFiles().GetFile(i)->FieldByName(QStringLiteral("filena"))->GetText();
            found.sort();
            return found;
        };
        auto first = stored(c.first, 40);
        auto second = stored(c.second, 42);
        first->AttachFile(Write(QStringLiteral("první.txt"), "1"));
        first->Save();
        second->AttachFile(Write(QStringLiteral("druhá.txt"), "2"));
        second->Save();
        // Each record lists its own new file and the file row that has no type.
        EXPECT_EQ(names(*stored(c.first, 40)), (QStringList{QStringLiteral("první.txt"), QStringLiteral("staré.txt")}));
        EXPECT_EQ(names(*stored(c.second, 42)), (QStringList{QStringLiteral("druhá.txt"), QStringLiteral("staré.txt")}));

        stored(c.first, 40)->Delete();
        // Deleting the first record removes its own file and the untyped one. Only the second
        // table's file remains, with type 42.
        EXPECT_EQ(Committed(QStringLiteral("SELECT filena || '/' || reftyp FROM storag WHERE reftbl=%1").arg(c.tableCode)),
                  QStringList{QStringLiteral("druhá.txt/42")});
        EXPECT_EQ(names(*stored(c.second, 42)), QStringList{QStringLiteral("druhá.txt")});
    }
}
