// The organisation tree on embedded Firebird: the rights of folders and links, children saved
// under their parent and read again after ClearChildren (also what another user added), captions
// of links (also to a type the program has no class for), the cascade of a removal and the root.
#include "organisationsfixture.h"

#include "modules/organizations/records/orgstructure.h"
#include "modules/organizations/records/registration.h"

#include "linker/objectlinker.h"

using namespace beacon;
using namespace beacon::orgtest;

namespace {

class OrgStructureTest : public OrganisationsFixture
{
protected:
    void SetUp() override
    {
        OrganisationsFixture::SetUp();
        RegisterOrganizationClasses();
        // SetLinker hands back the linker it replaced; TearDown puts it back, so the next test
        // starts with the linker it had before.
        m_previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        m_root = CreateOrgStructureRoot(m_model.get());
    }
    void TearDown() override
    {
        // The root was made on the fixture's model, so it is freed first, while that model and the
        // test linker are still in place, and the fixture tears down last.
        m_root.reset();
        SetLinker(std::move(m_previous));
        OrganisationsFixture::TearDown();
    }

    TRQMevitreItem& Folder(TRQMTreeItem& parent, const QString& name)
    {
        // The returned reference lives in the parent's child list, so it stays usable only as long
        // as that list keeps its nodes.
        auto& node = NewIn<TRQMevitreItem>(parent.GetChildren());
        Set(node, QStringLiteral("nazodd"), name);
        node.EndEdit();
        node.Save();
        return node;
    }
    // A link to a new contact of the own organisation.
    TRQMevitreItem& Employee(TRQMTreeItem& parent, const QString& name)
    {
        // The contact is saved before the node so it has an ident for the node's detail to point
        // at; the local list goes at return, and the node keeps only the detail type and ident.
        auto contacts = NewSQLObject<TQDMevikonList>();
        contacts->SetModel(m_model.get());
        auto& contact = NewIn<TQDMevikonItem>(*contacts);
        Set(contact, QStringLiteral("jmepri"), name);
        contact.FieldByName(QStringLiteral("eviorg"))->SetAsInteger(1);
        contact.EndEdit();
        contact.Save();
        auto& node = NewIn<TRQMevitreItem>(parent.GetChildren());
        node.SetDetailType(Contact::ObjectType);
        node.SetDetailIdent(contact.Ident());
        node.EndEdit();
        node.Save();
        return node;
    }

    std::unique_ptr<TKOBLinker> m_previous;
    std::unique_ptr<TRQMevitreItem> m_root;
};

} // namespace

// The link's 252 is 255 with only its two lowest bits cleared, and those two rights are exactly
// what the link lacks, so BitNewFolder and BitNewEmployee are those two bits.
TEST_F(OrgStructureTest, FoldersAllowNewFoldersAndEmployeesLinksNeither)
{
    TRQMevitreItem& folder = Folder(*m_root, QStringLiteral("Montáže"));
    TRQMevitreItem& link = Employee(folder, QStringLiteral("Jan Dvořák"));
    struct Case
    {
        TRQMTreeItem* node;
        bool newFolder, newEmployee;
        int rights;
    };
    for (const Case& c : {Case{m_root.get(), true, true, 255}, Case{&folder, true, true, 255}, Case{&link, false, false, 252}}) {
        EXPECT_EQ(c.node->HasRightBit(OrgStructure::BitNewFolder), c.newFolder) << qPrintable(c.node->GetCaption());
        EXPECT_EQ(c.node->HasRightBit(OrgStructure::BitNewEmployee), c.newEmployee) << qPrintable(c.node->GetCaption());
        EXPECT_EQ(c.node->Rights(), c.rights);
    }
}

TEST_F(OrgStructureTest, ChildrenAreSavedUnderTheirParentAndReadAgainAfterClearing)
{
    EXPECT_EQ(m_root->GetCaption(), QStringLiteral("Organizační struktura"));
    EXPECT_EQ(m_root->Ident(), 0);
    EXPECT_TRUE(m_root->IsRoot());
    TRQMevitreItem& folder = Folder(*m_root, QStringLiteral("Obchod"));
    TRQMevitreItem& inner = Folder(folder, QStringLiteral("Prodejna Brno"));
    // The top folder's parent column is 0, the root's ident; detail type and object type are both
    // 200, and the detail ident is 0 because a folder points at no other record.
    EXPECT_EQ(One(QStringLiteral("SELECT evitre, dettyp, detide, typobj FROM evitre WHERE ident=%1").arg(folder.Ident())),
              QStringLiteral("0|200|0|200"));
    EXPECT_EQ(One(QStringLiteral("SELECT evitre FROM evitre WHERE ident=%1").arg(inner.Ident())), QString::number(folder.Ident()));
    // The caption is not a column of evitre: it is a parameter value in parval, keyed by table 14
    // and the node's ident, and found through the syspar row named nazodd.
    EXPECT_EQ(One(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar "
                                 "WHERE p.reftbl=14 AND p.refeid=%1 AND s.nazpar='nazodd'").arg(inner.Ident())),
              QStringLiteral("Prodejna Brno"));

    // Another user adds a node behind the tree's back: seen only once the children are read again.
    const int folderIdent = folder.Ident();
    // The row goes straight into the table, so the folder's list, loaded when the inner folder was
    // added, still counts 1 until ClearChildren drops it and the next GetChildren reads 2.
    Exec(QStringLiteral("INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) "
                        "VALUES (GEN_ID(GEN_EVITRE, 1), 200, 7, 200, 1, %1, 200, 0);").arg(folderIdent));
    EXPECT_EQ(folder.GetChildren().Count(), 1);
    folder.ClearChildren();
    EXPECT_FALSE(folder.ChildrenLoaded());
    EXPECT_EQ(folder.GetChildren().Count(), 2);

    // A second root, independent of m_root, reads only from the database and sees the one top
    // folder saved in this test.
    auto fresh = CreateOrgStructureRoot(m_model.get());
    ASSERT_EQ(fresh->GetChildren().Count(), 1);
    EXPECT_EQ(fresh->GetChildren().GetNode(0)->GetCaption(), QStringLiteral("Obchod"));
}

TEST_F(OrgStructureTest, ALinkShowsItsRecordAndAnUnknownTypeShowsItsNumber)
{
    TRQMevitreItem& folder = Folder(*m_root, QStringLiteral("Servis"));
    TRQMevitreItem& link = Employee(folder, QStringLiteral("Eva Šťastná"));
    EXPECT_EQ(link.GetCaption(), QStringLiteral("Eva Šťastná"));
    // A folder's linked record is the folder itself, while a link's is the contact record of its
    // detail.
    EXPECT_EQ(folder.GetLinkedRecord(), &folder);
    ASSERT_NE(dynamic_cast<TQDMevikonItem*>(link.GetLinkedRecord()), nullptr);

    // A type without a registered class and a record that is gone: no failure, a "?" instead.
    TRQMevitreItem& unknown = NewIn<TRQMevitreItem>(folder.GetChildren());
    // Both fallbacks are "? " followed by the detail type: 555 has no registered class, and 999999
    // has no contact row; 80 is the type Contact::ObjectType stands for here. A missing record
    // still yields a record object, with ident -1.
    unknown.SetDetailType(555);
    unknown.SetDetailIdent(3);
    unknown.EndEdit();
    EXPECT_EQ(unknown.GetCaption(), QStringLiteral("? 555"));
    TRQMevitreItem& gone = NewIn<TRQMevitreItem>(folder.GetChildren());
    gone.SetDetailType(Contact::ObjectType);
    gone.SetDetailIdent(999999);
    gone.EndEdit();
    EXPECT_EQ(gone.GetCaption(), QStringLiteral("? 80"));
    EXPECT_EQ(gone.GetLinkedRecord()->Ident(), -1);
}

TEST_F(OrgStructureTest, RemovingAFolderTakesItsNodesAndEmployeesToTheRecycleGroup)
{
    TRQMevitreItem& folder = Folder(*m_root, QStringLiteral("Výroba"));
    TRQMevitreItem& inner = Folder(folder, QStringLiteral("Dílna"));
    TRQMevitreItem& link = Employee(inner, QStringLiteral("Petr Malý"));
    const int contact = link.GetDetailIdent();
    Folder(*m_root, QStringLiteral("Zůstává"));
    auto tree = CreateOrgStructureRoot(m_model.get());
    // The fresh tree makes the removal run on nodes read from the database, not on the ones this
    // test built; the ASSERT guards the child order the test relies on.
    TRQMevitreItem& shown = *tree->GetChildren().GetNode(0);
    ASSERT_EQ(shown.GetCaption(), QStringLiteral("Výroba"));

    // The counts leave out the shown node itself: nodes 2 are the inner folder and the link, and
    // linked 1 is the contact.
    const TOrgRemoval count = CountRemoval(shown);
    EXPECT_EQ(count.nodes, 2);
    EXPECT_EQ(count.linked, 1);
    EXPECT_EQ(RemovalQuestion(shown), QStringLiteral("Odstranit „Výroba“?\r\nOdstraní se i vnořené položky: 2.\r\n"
                                                     "Odstraní se i propojené záznamy (kontakty pracovníků): 1."));
    // Remove alone writes nothing. Saving the tree's top list inside one unit of work stores the
    // cascade: three evitre rows move to group 1, the contact goes with them, and only "Zůstává"
    // keeps group 200.
    m_model->BeginWork();
    ASSERT_TRUE(shown.Remove());
    tree->GetChildren().Save();
    m_model->CommitWork();
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evitre WHERE sysgrp=1")), QStringLiteral("3"));
    EXPECT_EQ(One(QStringLiteral("SELECT sysgrp FROM evikon WHERE ident=%1").arg(contact)), QStringLiteral("1"));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evitre WHERE sysgrp=200")), QStringLiteral("1"));

    // The root is never removed.
    EXPECT_FALSE(tree->Remove());
}
