// The object framework: generic storage and own-table lists on embedded Firebird, and the tree,
// edit, event and look-up rules without a database.
#include "testaddin.h"
#include "testing/embeddeddatabase.h"

#include "base/errors.h"

#include <gtest/gtest.h>

namespace beacon::objects::test {
namespace {

// Checks lists of items against stored rows and against in-memory rules. ObjectStorageTest binds
// the test application to the embedded database's model and builds person lists with People and
// AddPerson. Each test saves and reloads a list, then reads the committed rows back through
// Committed and CountRows, or counts the statements issued since LogStatements with NewStatements.
// ObjectTreeTest builds lists through the same AddNew, BeginEdit and EndEdit sequence and never
// saves them. Handlers are made to refuse named events through RefusedEvents, which lets tests
// reach the failure paths of Save, Delete and AddNew.
class ObjectStorageTest : public coretest::EmbeddedDatabaseTest
{
protected:
    // The base SetUp runs first, and the model it holds is then given to the application so that
    // saves and loads reach the embedded database.
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        t.app.Model = m_model.get();
        // AddressTableName returns an assignable reference, and one test stores a name that is not
        // an identifier in it; setting it again here keeps that name out of every other test.
        AddressTableName() = QStringLiteral("peladresy");
    }

    // The ident becomes the parent column of every saved row (7 gives "7|100|1"). A second list
    // with the same ident therefore loads what the first one saved.
    std::unique_ptr<TPelListObject> People(int ident = 7)
    {
        auto list = std::make_unique<TPelListObject>(nullptr);
        list->Application = &t.app;
        list->Ident = ident;
        return list;
    }

    // EXPECT rather than ASSERT is used because gtest's ASSERT macros only compile in functions
    // returning void. The three fields are set inside one BeginEdit/EndEdit bracket.
    TPelItemObject* AddPerson(TPelListObject& list, const QString& name, const QString& note, int age)
    {
        TPelItemObject* person = list.AddNew(kPerson);
        EXPECT_NE(person, nullptr);
        person->BeginEdit();
        person->Fields.FindField(QStringLiteral("name"))->SetText(name);
        person->Fields.FindField(QStringLiteral("note"))->SetAsString(note);
        person->Fields.FindField(QStringLiteral("age"))->SetAsInteger(age);
        EXPECT_TRUE(person->EndEdit());
        return person;
    }

    TestApplication t;
};

// Two people with three fields each are saved and loaded. The first note holds a CRLF line break,
// and its exact bytes have to survive both the memo table and the reload.
TEST_F(ObjectStorageTest, GenericItemsRoundTripThroughTheThreeTables)
{
    auto list = People();
    AddPerson(*list, QStringLiteral("Novák"), QStringLiteral("první řádek\r\ndruhý řádek"), 41);
    AddPerson(*list, QStringLiteral("Dvořák"), QString(), 35);
    ASSERT_TRUE(list->Save()) << t.app.Error.Name.toStdString();

    EXPECT_EQ(Committed(QStringLiteral("SELECT parent, typobj, itmord FROM pelitems ORDER BY itmord")),
              QStringList({QStringLiteral("7|100|1"), QStringLiteral("7|100|2")}));
    // Six rows: two items times three fields (name, note and age), each in peldata.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM peldata")), 6);
    EXPECT_EQ(Committed(QStringLiteral("SELECT d.fldname, d.fldvalue FROM peldata d WHERE d.fldname <> 'note' ORDER BY d.ident")),
              QStringList({QStringLiteral("name|Novák"), QStringLiteral("age|41"), QStringLiteral("name|Dvořák"),
                           QStringLiteral("age|35")}));
    // Both items get a memo row, and an empty note is stored as an empty text; ordering by peldata
    // puts Novák's memo first.
    EXPECT_EQ(Committed(QStringLiteral("SELECT m.pelmemo FROM pelmemo m ORDER BY m.peldata")),
              QStringList({QStringLiteral("první řádek\r\ndruhý řádek"), QString()}));

    // A separate list with the same ident reads the items back. They come back unmodified and not
    // new, so saving that list again writes nothing.
    auto loaded = People();
    ASSERT_TRUE(loaded->Load());
    ASSERT_EQ(loaded->Count(), 2);
    EXPECT_EQ(loaded->GetItem(0)->FieldText(QStringLiteral("name")), QStringLiteral("Novák"));
    EXPECT_EQ(loaded->GetItem(0)->FieldText(QStringLiteral("note")), QStringLiteral("první řádek\r\ndruhý řádek"));
    EXPECT_EQ(loaded->GetItem(1)->FieldText(QStringLiteral("age")), QStringLiteral("35"));
    EXPECT_EQ(loaded->GetItem(1)->Order(), 2);
    EXPECT_FALSE(loaded->GetItem(0)->IsModified());
    EXPECT_FALSE(loaded->GetItem(0)->IsNew);
}

TEST_F(ObjectStorageTest, AnUpdateWritesOnlyTheChangedFieldsAndInsertsANewOne)
{
    auto list = People();
    AddPerson(*list, QStringLiteral("Novák"), QStringLiteral("poznámka"), 41);
    ASSERT_TRUE(list->Save());
    auto loaded = People();
    ASSERT_TRUE(loaded->Load());
    TPelItemObject* person = loaded->GetItem(0);

    // From here NewStatements counts statements by kind. A Save with nothing changed must issue
    // none.
    LogStatements();
    ASSERT_TRUE(loaded->Save());
    EXPECT_TRUE(NewStatements().empty()) << "nothing changed, nothing written";

    person->BeginEdit();
    person->Fields.FindField(QStringLiteral("age"))->SetAsInteger(42);
    ASSERT_TRUE(person->EndEdit());
    ASSERT_TRUE(loaded->Save());
    // Changing one stored field issues exactly one UPDATE and nothing for the untouched fields.
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("UPDATE"), 1}}));

    // A field the stored item did not have gets a row of its own instead of being lost.
    person->BeginEdit();
    person->Fields.AddField(QStringLiteral("email"), zft_string)->SetText(QStringLiteral("novak@example.cz"));
    ASSERT_TRUE(person->EndEdit());
    ASSERT_TRUE(loaded->Save());
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("INSERT"), 1}}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT fldvalue FROM peldata WHERE fldname IN ('age', 'email') ORDER BY ident")),
              QStringList({QStringLiteral("42"), QStringLiteral("novak@example.cz")}));
}

// Editing the first of three saved items must not move it to the end: its order stays 1 before and
// after the next Save.
TEST_F(ObjectStorageTest, EditingAnExistingItemKeepsItsPlace)
{
    auto list = People();
    AddPerson(*list, QStringLiteral("A"), QString(), 1);
    AddPerson(*list, QStringLiteral("B"), QString(), 2);
    AddPerson(*list, QStringLiteral("C"), QString(), 3);
    ASSERT_TRUE(list->Save());
    TPelItemObject* first = list->GetItem(0);
    first->BeginEdit();
    first->Fields.FindField(QStringLiteral("name"))->SetText(QStringLiteral("A2"));
    ASSERT_TRUE(first->EndEdit());
    EXPECT_EQ(first->Order(), 1);
    ASSERT_TRUE(list->Save());
    EXPECT_EQ(Committed(QStringLiteral("SELECT itmord FROM pelitems ORDER BY ident")),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

// DeleteItem only queues the item in DeletedItems. Save removes its pelitems row, its three
// peldata rows and its memo, and then empties the queue.
TEST_F(ObjectStorageTest, DeletingRemovesTheRowsOfTheItem)
{
    auto list = People();
    AddPerson(*list, QStringLiteral("A"), QStringLiteral("memo A"), 1);
    AddPerson(*list, QStringLiteral("B"), QStringLiteral("memo B"), 2);
    ASSERT_TRUE(list->Save());
    ASSERT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->DeletedItems().size(), 1u);
    ASSERT_TRUE(list->Save());
    EXPECT_TRUE(list->DeletedItems().empty());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM pelitems")), 1);
    // Three rows remain: those of B's name, note and age.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM peldata")), 3);
    EXPECT_EQ(Committed(QStringLiteral("SELECT pelmemo FROM pelmemo")), QStringList{QStringLiteral("memo B")});
}

// The 5000-character name overflows the value column, so the insert fails inside the save bracket.
TEST_F(ObjectStorageTest, AStorageFailureAnswersFalseAndSetsTheError)
{
    auto list = People();
    AddPerson(*list, QString(5000, u'x'), QString(), 1); // longer than the value column
    t.app.Settings.insert(QStringLiteral("save_property"), QStringLiteral("1"));
    EXPECT_FALSE(list->Save());
    EXPECT_TRUE(t.app.Error.HasError());
    EXPECT_EQ(t.app.Error.Name, QStringLiteral("cannot_save_application_data"));
    EXPECT_EQ(t.app.Error.Source, QStringLiteral("ItemObject"));
    // Zero rows shows that the item row written before the failing field was rolled back with it.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM pelitems")), 0) << "the bracket was rolled back";
}

// A refused Save handler makes Save answer false without touching the database, and the list stays
// modified. Once the refusal is cleared, the same changes are saved.
TEST_F(ObjectStorageTest, ASaveAHandlerRefusesFailsAndKeepsTheChanges)
{
    auto list = People();
    AddPerson(*list, QStringLiteral("Novák"), QString(), 41);
    RefusedEvents() = {QStringLiteral("Save")};
    EXPECT_FALSE(list->Save());
    EXPECT_TRUE(list->IsModified());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM pelitems")), 0);
    RefusedEvents().clear();
    EXPECT_TRUE(list->Save());
    EXPECT_FALSE(list->IsModified());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM pelitems")), 1);
}

// save_property bits make EndEdit itself save and log. These bits must not re-save items while a
// Load fills them, and with the setting at 0 an explicit Save logs nothing.
TEST_F(ObjectStorageTest, SavePropertyBitsSaveAtTheEndOfAnEditAndLog)
{
    QStringList log;
    t.app.OnLog = [&](const QString& line) { log << line; };
    t.app.Settings.insert(QStringLiteral("save_property"), QStringLiteral("14")); // bits 1, 2 and 3
    auto list = People();
    AddPerson(*list, QStringLiteral("Novák"), QStringLiteral("memo"), 41);
    // Save is never called: the row exists only because of the end of the edit inside AddPerson.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM pelitems")), 1) << "saved by the end of its edit";
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM peldata WHERE fldvalue = '41'")), 1);
    const QString lines = log.join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("peluobject.insert_object_id___d__typeobject___d"))) << lines.toStdString();
    // The new item was saved empty by the end of AddNew, then its values by the end of the edit.
    EXPECT_TRUE(lines.contains(QStringLiteral("peluobject.update_field_name___s__s name Novák"))) << lines.toStdString();

    // Loading edits every item it reads: none of them is saved again.
    LogStatements();
    // Load edits each item it reads, so without a guard the save-at-end-of-edit bit would write
    // them back. The statement count checks that no INSERT or UPDATE happens.
    auto loaded = People();
    ASSERT_TRUE(loaded->Load());
    ASSERT_EQ(loaded->Count(), 1);
    const auto statements = NewStatements();
    EXPECT_EQ(statements.count(QStringLiteral("INSERT")) + statements.count(QStringLiteral("UPDATE")), 0u);

    log.clear();
    t.app.Settings.insert(QStringLiteral("save_property"), QStringLiteral("0"));
    AddPerson(*list, QStringLiteral("Dvořák"), QString(), 35);
    ASSERT_TRUE(list->Save());
    EXPECT_TRUE(log.isEmpty());
}

// A list with its own table stores each item as one row of peladresy. That row holds parent 5,
// type 200 and the order, followed by the street and town columns.
TEST_F(ObjectStorageTest, AnOwnTableListCreatesItsTableAndRoundTrips)
{
    auto addresses = std::make_unique<TPelTblListObject>(nullptr);
    addresses->Application = &t.app;
    addresses->ObjectType = kAddressList;
    addresses->ChildType = kAddress;
    addresses->Ident = 5;
    for (const auto& [street, town] : {std::pair{"Dlouhá 1", "Praha"}, std::pair{"Krátká 2", "Brno"}}) {
        TPelItemObject* address = addresses->AddNew(kAddress);
        ASSERT_NE(address, nullptr);
        address->BeginEdit();
        address->Fields.FindField(QStringLiteral("street"))->SetText(QString::fromUtf8(street));
        address->Fields.FindField(QStringLiteral("town"))->SetText(QString::fromUtf8(town));
        ASSERT_TRUE(address->EndEdit());
    }
    ASSERT_TRUE(addresses->Save()) << t.app.Error.Parameter.toStdString();
    EXPECT_EQ(Committed(QStringLiteral("SELECT parent, typobj, itmord, street, town FROM peladresy ORDER BY itmord")),
              QStringList({QStringLiteral("5|200|1|Dlouhá 1|Praha"), QStringLiteral("5|200|2|Krátká 2|Brno")}));

    addresses->GetItem(1)->BeginEdit();
    addresses->GetItem(1)->Fields.FindField(QStringLiteral("town"))->SetText(QStringLiteral("Ostrava"));
    ASSERT_TRUE(addresses->GetItem(1)->EndEdit());
    LogStatements();
    ASSERT_TRUE(addresses->Save());
    // Changing the town of one address gives a single UPDATE of that row.
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("UPDATE"), 1}}));

    // A new list object with the same type, child type and ident loads the stored rows. The edited
    // town, the child type and the order are all read back.
    TPelTblListObject again(nullptr);
    again.Application = &t.app;
    again.ObjectType = kAddressList;
    again.ChildType = kAddress;
    again.Ident = 5;
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.GetItem(1)->FieldText(QStringLiteral("town")), QStringLiteral("Ostrava"));
    EXPECT_EQ(again.GetItem(1)->ObjectType, kAddress);
    EXPECT_EQ(again.GetItem(1)->Order(), 2);
}

// A table name holding a semicolon and a second statement makes Load fail with
// cannot_create_table.
TEST_F(ObjectStorageTest, AnOwnTableNameThatIsNoIdentifierNeverReachesTheDatabase)
{
    AddressTableName() = QStringLiteral("adresy; DROP TABLE pelitems");
    TPelTblListObject addresses(nullptr);
    addresses.Application = &t.app;
    addresses.ObjectType = kAddressList;
    addresses.ChildType = kAddress;
    EXPECT_FALSE(addresses.Load());
    EXPECT_EQ(t.app.Error.Name, QStringLiteral("cannot_create_table"));
    // The count query still succeeds and finds no rows, which shows pelitems was not dropped.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM pelitems")), 0);
}

// --- without a database ---------------------------------------------------------------------------

class ObjectTreeTest : public ::testing::Test
{
protected:
    // The result of EndEdit is not checked here. Tests that refuse events build their lists before
    // setting the refusal.
    std::unique_ptr<TPelListObject> People(const QStringList& names)
    {
        auto list = std::make_unique<TPelListObject>(nullptr);
        list->Application = &t.app;
        for (const QString& name : names) {
            TPelItemObject* person = list->AddNew(kPerson);
            person->BeginEdit();
            person->Fields.FindField(QStringLiteral("name"))->SetText(name);
            person->EndEdit();
        }
        return list;
    }
    TestApplication t;
};

// An item of type 0 on a list with no application fires Save with no handler registered. The event
// succeeds, and the item stays in the list.
TEST_F(ObjectTreeTest, EventsWithoutHandlersSucceedAndTypeZeroRunsNoScript)
{
    TPelListObject plain(nullptr); // no application: the process registry, which is empty
    TPelItemObject* item = plain.AddNew(0);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->DoEvent(QStringLiteral("Save"), pep_before));
    EXPECT_EQ(plain.Count(), 1);
}

// Refusing Delete leaves the item in place. Refusing ApplyEdit makes AddNew answer null and add
// nothing, so AddNew depends on that event succeeding.
TEST_F(ObjectTreeTest, AHandlerThatRefusesStopsTheWork)
{
    auto list = People({QStringLiteral("A")});
    RefusedEvents() << QStringLiteral("Delete");
    EXPECT_FALSE(list->DeleteItem(0));
    EXPECT_EQ(list->Count(), 1);
    RefusedEvents() = {QStringLiteral("ApplyEdit")};
    EXPECT_EQ(list->AddNew(kPerson), nullptr);
    EXPECT_EQ(list->Count(), 1);
}

// With X1 and X2 taken, the first free number is 3. An item without an owning list has no siblings
// to compare against and answers an empty text.
TEST_F(ObjectTreeTest, MakeUniqueValueTakesTheFirstFreeNumber)
{
    auto list = People({QStringLiteral("X1"), QStringLiteral("X2")});
    EXPECT_EQ(list->GetItem(0)->MakeUniqueValue(QStringLiteral("name"), QStringLiteral("X")), QStringLiteral("X3"));
    TPelItemObject lone(nullptr);
    EXPECT_EQ(lone.MakeUniqueValue(QStringLiteral("name"), QStringLiteral("X")), QString());
}

// Lookup trims spaces, accepts a leading slash and ignores case, and "/" alone is the list itself.
// A missing name sets cannot_find_object, ".." above the root sets cannot_parent, and an empty
// path gives null.
TEST_F(ObjectTreeTest, PathsAreFoundWithoutRegardToCase)
{
    auto list = People({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    EXPECT_EQ(list->FindByPath(QStringLiteral("beta")), list->GetItem(1));
    EXPECT_EQ(list->FindByPath(QStringLiteral("  /ALFA ")), list->GetItem(0));
    EXPECT_EQ(list->FindByPath(QStringLiteral("/")), list.get());
    EXPECT_EQ(list->FindByPath(QStringLiteral("gama")), nullptr);
    EXPECT_EQ(t.app.Error.Name, QStringLiteral("cannot_find_object"));
    EXPECT_EQ(list->FindByPath(QStringLiteral("..")), nullptr);
    EXPECT_EQ(t.app.Error.Name, QStringLiteral("cannot_parent"));
    EXPECT_EQ(list->FindByPath(QString()), nullptr);
}

// A plain list without handler text reports "Tree". The address list reports its table name,
// peladresy.
TEST_F(ObjectTreeTest, AListWithoutHandlerTextIsATree)
{
    TPelListObject list(nullptr);
    list.Application = &t.app;
    EXPECT_EQ(list.GetText(), QStringLiteral("Tree"));
    TPelListObject addresses(nullptr);
    addresses.Application = &t.app;
    addresses.ObjectType = kAddressList;
    EXPECT_EQ(addresses.GetText(), QStringLiteral("peladresy"));
}

// Ages 30, 30 and 20 sorted descending put B and A ahead of C, and the tie is broken by name
// ascending, giving A, B, C. B was current at index 0 and must be current at index 1 after the
// sort.
TEST_F(ObjectTreeTest, SortingByTwoKeys)
{
    auto list = std::make_unique<TPelListObject>(nullptr);
    list->Application = &t.app;
    for (const auto& [name, age] : {std::pair{"B", 30}, std::pair{"A", 30}, std::pair{"C", 20}}) {
        TPelItemObject* person = list->AddNew(kPerson);
        person->BeginEdit();
        person->Fields.FindField(QStringLiteral("name"))->SetText(QLatin1String(name));
        person->Fields.FindField(QStringLiteral("age"))->SetAsInteger(age);
        person->EndEdit();
    }
    list->SetItemIndex(0); // B
    list->SortFields.AddField(QStringLiteral("age"), zft_integer)->SetAsInteger(1); // descending
    list->SortFields.AddField(QStringLiteral("name"), zft_integer)->SetAsInteger(-1); // ascending
    list->Sort();
    QStringList order;
    for (int i = 0; i < list->Count(); ++i)
        order << list->GetItem(i)->FieldText(QStringLiteral("name"));
    EXPECT_EQ(order, QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(list->CurrentIndex(), 1) << "the current item stays current";
}

// EndEdit on an item that is not being edited throws AbortError rather than answering false.
TEST_F(ObjectTreeTest, EndEditWithoutBeginEditIsRefused)
{
    auto list = People({QStringLiteral("A")});
    EXPECT_THROW(list->GetItem(0)->EndEdit(), AbortError);
}

// CancelEdit puts back the name from before BeginEdit. A fresh item from NewItem that is cancelled
// is dropped: it is no longer pending and the count stays 1.
TEST_F(ObjectTreeTest, CancelEditRestoresTheFieldsAndDropsANewItem)
{
    auto list = People({QStringLiteral("A")});
    TPelItemObject* person = list->GetItem(0);
    person->BeginEdit();
    person->Fields.FindField(QStringLiteral("name"))->SetText(QStringLiteral("Z"));
    person->CancelEdit();
    EXPECT_EQ(person->FieldText(QStringLiteral("name")), QStringLiteral("A"));

    TPelItemObject* fresh = list->NewItem();
    fresh->BeginEdit();
    fresh->CancelEdit();
    EXPECT_FALSE(list->IsPending(fresh));
    EXPECT_EQ(list->Count(), 1);
}

// The item's flag is cleared through the TPelObject version of SetModified, called by qualified
// name. A single field change inside an edit must then mark both the item and its owning list and
// fire the list's OnChanged.
TEST_F(ObjectTreeTest, AFieldChangeMarksTheItemAndItsOwners)
{
    auto list = People({QStringLiteral("A")});
    list->SetModified(false);
    TPelItemObject* person = list->GetItem(0);
    person->TPelObject::SetModified(false);
    int changes = 0;
    list->OnChanged = [&](TPelObject&) { ++changes; };
    person->BeginEdit();
    person->Fields.FindField(QStringLiteral("age"))->SetAsInteger(5);
    EXPECT_TRUE(person->IsModified());
    EXPECT_TRUE(list->IsModified());
    EXPECT_GE(changes, 1);
    person->EndEdit();
}

} // namespace
} // namespace beacon::objects::test
