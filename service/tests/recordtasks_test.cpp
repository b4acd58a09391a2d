// The tasks of records in the service: a parameter change closes the first open task that names
// it, saving and deleting the record write and remove its tasks, the task's own checks, the
// record a task points to, and the tasks written with the record to XML.
#include "service/recordtasks.h"

#include "modules/mail/records/mailconnectors.h"

#include "linker/classregistry.h"
#include "testing/embeddeddatabase.h"
#include "testing/testcontext.h"
#include "xml/xmldocument.h"

using namespace beacon;
using namespace beacon::service;

namespace {

// Each test works on an embedded database. SetUp installs the service's task host and keeps the
// host it replaced, and TearDown puts that host back.
class RecordTasksTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        // The test that checks ItemClassForType expects 91 to map to TQDMconpopItem.
        RegisterMailConnectorClasses();
        m_context.connection = m_model.get();
        m_context.user = 0;
        m_previous = InstallServiceTasks();
    }
    void TearDown() override { SetReminderHost(m_previous); }

    // Sets only the server and the name, saves the record, and returns it; its Ident is the owner
    // that AddTask uses.
    std::unique_ptr<TQDMconpopItem> SaveConnector(const QString& name)
    {
        auto connector = NewRecordOn<TQDMconpopItem>(*m_model);
        connector->BeginEdit();
        connector->ParamByName(QStringLiteral("srvnam"))->SetText(QStringLiteral("127.0.0.1"));
        connector->ParamByName(QStringLiteral("nazcon"))->SetText(name);
        connector->EndEdit();
        SaveInBracket(*m_model, *connector);
        return connector;
    }

    // Inserts the task row with plain SQL and does not go through the task classes. An empty
    // datend writes NULL, which makes an open task. The first arg fills %1 and %2, and the two
    // calls after it fill %3 and then %4, because each takes the lowest placeholder left.
    void AddTask(int owner, const QString& fldend, const QString& datend, int typobj = Connector::ObjectType)
    {
        Exec(QStringLiteral("INSERT INTO zaktsk (ident, datadd, usr_fr, usr_to, dateve, datend, poznam, fldend, typobj, refeid, reftbl) "
                            "VALUES (GEN_ID(GEN_ZAKTSK, 1), CURRENT_TIMESTAMP, 0, 3, '2026-12-31', %1, 'Zavolat', '%2', %3, %4, 10)")
                 .arg(datend.isEmpty() ? QStringLiteral("NULL") : u'\'' + datend + u'\'', fldend)
                 .arg(typobj)
                 .arg(owner));
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    TQDMReminderHost* m_previous = nullptr;
};

// Of the five tasks, only the first open one with exactly that parameter name gets today's date.
// The closed task, the second open one, the one differing only in case and the one for another
// parameter all stay as they were.
TEST_F(RecordTasksTest, AChangeClosesTheFirstOpenTaskOfThatParameterOnly)
{
    auto connector = SaveConnector(QStringLiteral("Pošta"));
    AddTask(connector->Ident(), QStringLiteral("nazcon"), QStringLiteral("2020-01-02")); // closed before
    AddTask(connector->Ident(), QStringLiteral("nazcon"), QString());                     // the one to close
    AddTask(connector->Ident(), QStringLiteral("nazcon"), QString());                     // a second open one
    AddTask(connector->Ident(), QStringLiteral("Nazcon"), QString());                     // another name: case counts
    AddTask(connector->Ident(), QStringLiteral("srvnam"), QString());

    auto loaded = NewSQLObject<TQDMconpopItem>();
    loaded->SetModel(m_model.get());
    loaded->LoadById(connector->Ident());
    loaded->BeginEdit();
    loaded->ParamByName(QStringLiteral("nazcon"))->SetText(QStringLiteral("Pošta firmy"));
    loaded->EndEdit();
    SaveInBracket(*m_model, *loaded);

    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // COALESCE shows a NULL datend as "-", and ORDER BY ident keeps the rows in insertion order.
    const QStringList rows = Committed(QStringLiteral("SELECT fldend, COALESCE(CAST(datend AS VARCHAR(10)), '-') FROM zaktsk ORDER BY ident"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("nazcon|2020-01-02"), QStringLiteral("nazcon|") + today, QStringLiteral("nazcon|-"),
                                 QStringLiteral("Nazcon|-"), QStringLiteral("srvnam|-")}));

    // Deleting the record deletes its tasks, not those of another record.
    auto other = SaveConnector(QStringLiteral("Jiná"));
    AddTask(other->Ident(), QStringLiteral("nazcon"), QString());
    // The delete runs inside its own transaction and takes only this record's tasks with it, as
    // the remaining refeid shows.
    m_model->BeginWork();
    loaded->Delete();
    m_model->CommitWork();
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM zaktsk")), QStringList{QString::number(other->Ident())});
}

TEST_F(RecordTasksTest, ANewTaskTakesItsOwnerAndIsCheckedInOrder)
{
    auto connector = SaveConnector(QStringLiteral("Pošta"));
    // The new task is made from the record's own task list, so saving the record writes it.
    TQDMZaktskList* tasks = TZaktskTaskHost::GetTasks(*connector);
    ASSERT_NE(tasks, nullptr);
    auto* task = static_cast<TQDMzaktskItem*>(tasks->NewItem());
    task->SetModel(m_model.get());
    task->SetNew(true);
    task->InitNew();
    // InitNew fills usr_fr.
    EXPECT_EQ(task->FieldByName(QStringLiteral("usr_fr"))->GetText(), QStringLiteral("0"));
    const auto message = [&] {
        try {
            task->Validate();
        } catch (const AbortError& e) {
            return e.message();
        }
        return QString();
    };
    // Validate reports one missing value at a time, in a fixed order: the destination, then the
    // completion date, then the text. Filling each one brings up the next, and an empty message
    // means the task passes.
    EXPECT_EQ(message(), QStringLiteral("není vybráno místo určení"));
    task->FieldByName(QStringLiteral("usr_to"))->SetAsInteger(3);
    EXPECT_EQ(message(), QStringLiteral("není zadán termín dokončení"));
    task->FieldByName(QStringLiteral("dateve"))->SetText(QStringLiteral("31.12.2026"));
    EXPECT_EQ(message(), QStringLiteral("není uveden text"));
    task->FieldByName(QStringLiteral("poznam"))->SetText(QStringLiteral("Obnovit heslo"));
    EXPECT_EQ(message(), QString());
    tasks->AddItem(task);
    SaveInBracket(*m_model, *connector);
    // typobj, refeid and reftbl are not set on the task itself; they are filled in when the record
    // is saved.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typobj, refeid, reftbl FROM zaktsk")),
              QStringList{QStringLiteral("91|%1|10").arg(connector->Ident())});
}

TEST_F(RecordTasksTest, TheRecordATaskPointsTo)
{
    auto connector = SaveConnector(QStringLiteral("Pošta"));
    struct Case
    {
        int typobj;
        int refeid;
        bool found;
    };
    // Only the connector's type together with an existing ident finds a record. A missing ident, a
    // type of zero, a negative or unknown type, and a type whose class is not linked all give
    // null.
    const Case cases[] = {{91, connector->Ident(), true}, {91, 999999, false}, {0, connector->Ident(), false},
                          {-5, connector->Ident(), false}, {77, connector->Ident(), false},
                          // a type named but whose class this program does not link
                          {50, connector->Ident(), false}};
    for (const Case& c : cases) {
        auto task = NewSQLObject<TQDMzaktskItem>();
        task->SetModel(m_model.get());
        task->InitNew();
        task->FieldByName(QStringLiteral("typobj"))->SetAsInteger(c.typobj);
        task->FieldByName(QStringLiteral("refeid"))->SetAsInteger(c.refeid);
        TSQLItemObject* target = task->GetTarget();
        EXPECT_EQ(target != nullptr, c.found) << c.typobj << " " << c.refeid;
        if (target)
            EXPECT_EQ(target->Ident(), connector->Ident());
        // The second call returns the same pointer, so the target is looked up only once per task.
        EXPECT_EQ(task->GetTarget(), target); // looked up once
    }
    EXPECT_EQ(ItemClassForType(91), QStringLiteral("TQDMconpopItem"));
    EXPECT_EQ(ItemClassForType(4), QStringLiteral("TTVMevizakItem"));
    EXPECT_EQ(ItemClassForType(92), QString());
}

// A record written to XML carries its tasks in "zaktsk_list"; the saved text, loaded again and
// read through the task list, gives tasks with the stored columns.
TEST_F(RecordTasksTest, TheRecordsXmlCarriesItsTasks)
{
    auto connector = SaveConnector(QStringLiteral("Pošta"));
    AddTask(connector->Ident(), QStringLiteral("nazcon"), QString());
    AddTask(connector->Ident(), QStringLiteral("srvnam"), QStringLiteral("2020-01-02"));
    // The note contains <, &, and quotes, so the comparison below also checks that XML escaping
    // survives the round trip.
    Exec(QStringLiteral("UPDATE zaktsk SET poznam='Heslo <a> & \"b\"' WHERE fldend='srvnam'"));

    auto loaded = NewSQLObject<TQDMconpopItem>();
    loaded->SetModel(m_model.get());
    loaded->LoadById(connector->Ident());
    TWRMainXML written;
    written.New(QStringLiteral("conpop"));
    loaded->WriteXML(written.Root()->GetChildren(), 0);

    TWRMainXML read;
    read.LoadXML(written.ToText());
    TWRXMLItem* list = read.FindPath(QStringLiteral("zaktsk_list"), false);
    ASSERT_NE(list, nullptr) << written.ToText().toStdString();
    auto tasks = NewSQLObject<TQDMZaktskList>();
    tasks->SetModel(m_model.get());
    tasks->ReadXML(list->GetChildren(), 0);
    ASSERT_EQ(tasks->Count(), 2);
    QStringList rows;
    for (int i = 0; i < tasks->Count(); ++i) {
        TSQLItemObject* task = tasks->GetItem(i);
        QStringList values;
        for (const char* column : {"fldend", "poznam", "usr_to", "dateve", "datend", "typobj", "refeid", "reftbl"})
            values << task->FieldByName(QLatin1String(column))->GetText();
        rows << values.join(u'|');
        // Tasks read from XML are new items and do not take over the stored rows' identity.
        EXPECT_TRUE(task->IsNew());
    }
    const QStringList stored = Committed(QStringLiteral(
        "SELECT ident, fldend, poznam, usr_to, dateve, datend, typobj, refeid, reftbl FROM zaktsk ORDER BY ident"));
    ASSERT_EQ(stored.size(), 2);
    // The same values as the stored rows, in the record's field texts.
    auto storedTask = NewSQLObject<TQDMzaktskItem>();
    storedTask->SetModel(m_model.get());
    QStringList expected;
    // Each stored row is loaded through the task class, so the expected texts use the same field
    // formatting as the tasks read from XML; the first section is the ident.
    for (const QString& row : stored) {
        storedTask->LoadById(row.section(u'|', 0, 0).toInt());
        QStringList values;
        for (const char* column : {"fldend", "poznam", "usr_to", "dateve", "datend", "typobj", "refeid", "reftbl"})
            values << storedTask->FieldByName(QLatin1String(column))->GetText();
        expected << values.join(u'|');
    }
    EXPECT_EQ(rows, expected);
    // The second row, ordered by ident, is the srvnam task, and its note comes back with the raw
    // characters, not their escapes.
    EXPECT_TRUE(rows.value(1).startsWith(QStringLiteral("srvnam|Heslo <a> & \"b\"|3|"))) << rows.value(1).toStdString();

    // A record without tasks writes an empty list.
    auto other = SaveConnector(QStringLiteral("Jiná"));
    TWRMainXML empty;
    empty.New(QStringLiteral("conpop"));
    other->WriteXML(empty.Root()->GetChildren(), 0);
    ASSERT_NE(empty.FindPath(QStringLiteral("zaktsk_list"), false), nullptr);
    // A record without tasks still writes a zaktsk_list element, with no children.
    EXPECT_EQ(empty.FindPath(QStringLiteral("zaktsk_list"), false)->GetChildren().Count(), 0);
}

} // namespace
