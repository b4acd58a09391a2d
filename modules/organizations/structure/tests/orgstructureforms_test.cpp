// The organisation tree window on embedded Firebird: a collapse and expansion reads what was
// added behind its back, the context menu per kind of node, a new employee stored only on OK
// (contact and link together), a removal that asks and takes the folder's nodes, a click that
// leaves the linked ident in "select", and the folder dialog that saves a new folder.
#include "modules/organizations/structure/orgstructureforms.h"

#include "modules/organizations/records/orgstructure.h"
#include "modules/organizations/records/registration.h"
#include "modules/organizations/records/tests/organisationsfixture.h"

#include "linker/objectlinker.h"
#include "shell/controls/paramcontrols.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"

#include <QMenu>
#include <QTreeWidget>

using namespace beacon;
using namespace beacon::orgtest;

namespace {

// The contact dialog stands in for the organisations' own: the generic dialog of type 80.
class ContactWindow : public TFrmiparamsSheets
{
};

// Fixture that seeds one folder holding one employee link and opens the organisation tree window
// on a fresh root. It restores the linker it replaced in TearDown.
class OrgStructureFormsTest : public OrganisationsFixture
{
protected:
    void SetUp() override
    {
        OrganisationsFixture::SetUp();
        // Both registrations run before the window is built, so the tree and its dialogs find the
        // organisation classes and forms.
        RegisterOrganizationClasses();
        RegisterOrgStructureForms();
        // ContactWindow is registered under this name only when no class of that name exists yet,
        // so a repeated SetUp never registers it twice.
        if (!TMyClasses::Instance().FindClass(QStringLiteral("TFrmiEvikon")))
            RegisterFormClass<ContactWindow>(QStringLiteral("TFrmiEvikon"));
        // The linker that was set before is kept so TearDown can put it back.
        m_previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        // "select" starts at -1, so the click test can tell that the window wrote it.
        m_context.settings[QStringLiteral("select")] = QStringLiteral("-1");
        // Node 1 heads a structure (see the menu's test): the nodes here come after it.
        Exec(QStringLiteral("SET GENERATOR GEN_EVITRE TO 10;\n"
                            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 200, 7, 1, 1, 1, 1);\n"
                            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 80, 7, 1, 1, 1, 1);\n"
                            "INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) VALUES (GEN_ID(GEN_EVITRE, 1), 200, 7, 200, 1, 0, 200, 0);\n"
                            "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT GEN_ID(GEN_PARVAL, 1), 14, MAX(e.ident), s.ident, 'Montáže' FROM evitre e, syspar s WHERE s.typobj=200 AND s.nazpar='nazodd' GROUP BY s.ident;\n"
                            "INSERT INTO evikon (ident, typobj, usride, sysgrp, sysclr, eviorg) VALUES (GEN_ID(GEN_EVIKON, 1), 80, 7, 80, 1, 1);\n"
                            "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT GEN_ID(GEN_PARVAL, 1), 8, MAX(ident), 170, 'Jan Dvořák' FROM evikon;\n"
                            "INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) SELECT GEN_ID(GEN_EVITRE, 1), 200, 7, 200, 1, (SELECT MAX(ident) FROM evitre), 80, MAX(ident) FROM evikon;\n"));
        // The root is made after the seed above. That seed gives user 7 rights on groups 200 and
        // 80. It adds a folder (dettyp 200, parent 0) named by a parval row, a contact in evikon
        // named by parameter 170, and a link node under the folder (dettyp 80) whose detide is
        // that contact. With the generator set to 10, the folder gets ident 11 and the link gets
        // 12.
        m_root = CreateOrgStructureRoot(m_model.get());
        m_window = std::make_unique<TFrmlevitre>();
        // The window shows the root as its single top-level item, expanded.
        m_window->SetObject(m_root.get());
    }
    void TearDown() override
    {
        // The window goes before the root it was given, and the linker is restored before the
        // fixture's own teardown.
        m_window.reset();
        m_root.reset();
        SetLinker(std::move(m_previous));
        OrganisationsFixture::TearDown();
    }

    // The root item.
    QTreeWidgetItem* Top() const { return m_window->Tree->topLevelItem(0); }
    // The seeded folder, the root's first child.
    QTreeWidgetItem* Folder() const { return Top()->child(0); }
    // The folder's first child, expanded.
    QTreeWidgetItem* Link() const
    {
        // The folder reads its children only when it expands, so the link exists only after this
        // call.
        m_window->Tree->expandItem(Folder());
        return Folder()->child(0);
    }
    // Builds the popup menu for the item and returns its action texts in menu order. The menu is
    // freed on return.
    QStringList MenuOf(QTreeWidgetItem* item)
    {
        QStringList texts;
        const std::unique_ptr<QMenu> menu = m_window->BuildPopupMenu(item);
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }
    // The argument is spliced in unquoted, so a caller may pass a table with a WHERE clause, such
    // as "evitre WHERE sysgrp=1".
    QString Count(const char* table) { return One(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))); }

    // ui records every question the window asks and answers from its queue. errors counts the
    // error windows and keeps the last one.
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<TKOBLinker> m_previous;
    std::unique_ptr<TRQMevitreItem> m_root;
    std::unique_ptr<TFrmlevitre> m_window;
};

} // namespace

TEST_F(OrgStructureFormsTest, ACollapsedFolderShowsWhatWasAddedMeanwhileWhenExpandedAgain)
{
    ASSERT_EQ(m_window->Tree->topLevelItemCount(), 1);
    EXPECT_EQ(Top()->text(0), QStringLiteral("Organizační struktura"));
    EXPECT_TRUE(Top()->isExpanded());
    ASSERT_EQ(Top()->childCount(), 1);
    EXPECT_EQ(Folder()->text(0), QStringLiteral("Montáže"));
    // The folder is not expanded yet, so its link has not been read.
    EXPECT_EQ(Folder()->childCount(), 0) << "not read before it expands";
    ASSERT_EQ(Link()->text(0), QStringLiteral("Jan Dvořák"));
    // The link has no children: its indicator goes once it was expanded.
    m_window->Tree->expandItem(Link());
    // After expanding a node that has no children, the indicator policy turns to
    // DontShowIndicator.
    EXPECT_EQ(Link()->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    // A second top-level folder (parent 0) is inserted behind the window's back.
    Exec(QStringLiteral("INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) "
                        "VALUES (GEN_ID(GEN_EVITRE, 1), 200, 7, 200, 1, 0, 200, 0);"));
    // The root's children were read before the insert, so the new folder is not shown yet.
    EXPECT_EQ(Top()->childCount(), 1);
    m_window->Tree->collapseItem(Top());
    // Collapsing drops the root's children and marks them as not loaded.
    EXPECT_EQ(Top()->childCount(), 0);
    EXPECT_FALSE(m_root->ChildrenLoaded());
    m_window->Tree->expandItem(Top());
    // Expanding reads them again from the database: the seeded folder and the new one.
    EXPECT_EQ(Top()->childCount(), 2);
}

TEST_F(OrgStructureFormsTest, TheMenuFollowsTheKindOfNodeAndTheRootAndNodeOneAreNeverRemoved)
{
    const QString folder = QStringLiteral("Přidat vnořenou složku");
    const QString employee = QStringLiteral("Nový pracovník");
    const QString remove = QStringLiteral("Odstranit");
    // The root offers adding but never removal.
    EXPECT_EQ(MenuOf(Top()), (QStringList{folder, employee}));
    EXPECT_EQ(MenuOf(Folder()), (QStringList{folder, employee, remove}));
    // An employee link holds nothing, so it can only be removed.
    EXPECT_EQ(MenuOf(Link()), (QStringList{remove}));

    // Node 1, the folder that heads the structure.
    Exec(QStringLiteral("INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) VALUES (1, 200, 7, 200, 1, 0, 200, 0);\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT GEN_ID(GEN_PARVAL, 1), 14, 1, s.ident, 'Vedení' "
                        "FROM syspar s WHERE s.typobj=200 AND s.nazpar='nazodd';"));
    // Reload re-reads the root's children, so node 1 appears among them. It is found by caption
    // because the order of siblings is not assumed.
    m_window->Reload(Top());
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < Top()->childCount(); ++i) {
        if (Top()->child(i)->text(0) == QStringLiteral("Vedení"))
            first = Top()->child(i);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MenuOf(first), (QStringList{folder, employee}));

    // Removing the root or node 1 must ask nothing and change nothing. Rows counted with sysgrp 1
    // are the ones a removal marks.
    for (QTreeWidgetItem* kept : {Top(), first}) {
        m_window->Tree->setCurrentItem(kept);
        m_window->actRemoveExecute();
    }
    EXPECT_EQ(ui->questions, QStringList{});
    EXPECT_EQ(Count("evitre WHERE sysgrp=1"), QStringLiteral("0"));
}

TEST_F(OrgStructureFormsTest, ANewEmployeeIsStoredOnlyOnOkWithItsLink)
{
    // Counts taken before both dialogs, so the cancelled run can be compared against them.
    const QString nodes = Count("evitre");
    const QString contacts = Count("evikon");
    m_window->Tree->setCurrentItem(Folder());
    // The handler cancels the contact dialog as soon as it opens modally.
    shelltest::WhenModal<ContactWindow>([](ContactWindow& dialog) { dialog.CloseWindow(TModalResult::Cancel); });
    m_window->actNewEmployeeExecute();
    EXPECT_EQ(Count("evitre"), nodes);
    EXPECT_EQ(Count("evikon"), contacts);
    // After the cancel, the folder still holds only its seeded link. The result is -1 if no item
    // is current.
    EXPECT_EQ(m_window->Tree->currentItem() ? Folder()->childCount() : -1, 1);

    // This time the name is typed into the "ejmepri" edit of the dialog's sheets, and OK is
    // pressed.
    shelltest::WhenModal<ContactWindow>([](ContactWindow& dialog) {
        auto* name = dialog.tsMain->findChild<TQDMEdit*>(QStringLiteral("ejmepri"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("Marie Nová"));
        dialog.actOKExecute();
    });
    m_window->Tree->setCurrentItem(Folder());
    m_window->actNewEmployeeExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    // The new contact is stored together with its link node: two dettyp 80 nodes now point at
    // contacts of organisation 1.
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evitre e JOIN evikon k ON k.ident=e.detide "
                                 "WHERE e.dettyp=80 AND k.eviorg=1")), QStringLiteral("2"));
    // Parameter 172 of the newest contact is stored with the value 2.
    EXPECT_EQ(One(QStringLiteral("SELECT p.valnum FROM parval p JOIN evikon k ON k.ident=p.refeid "
                                 "WHERE p.reftbl=8 AND p.syspar=172 AND k.ident=(SELECT MAX(ident) FROM evikon)")),
              QStringLiteral("2"));
    // The tree shows the new employee as the folder's second child, after the seeded one.
    ASSERT_EQ(Folder()->childCount(), 2);
    EXPECT_EQ(Folder()->child(1)->text(0), QStringLiteral("Marie Nová"));
}

TEST_F(OrgStructureFormsTest, RemovalAsksWhatGoesAndTakesTheFolderWithItsEmployee)
{
    m_window->Tree->setCurrentItem(Folder());
    // The queued No answers the confirmation.
    ui->answers.push_back(UiAnswer::No);
    m_window->actRemoveExecute();
    // The question names the folder and counts what goes with it: one nested node (the link) and
    // one linked contact.
    EXPECT_EQ(ui->questions, QStringList{QStringLiteral("Odstranit „Montáže“?\r\nOdstraní se i vnořené položky: 1.\r\n"
                                                        "Odstraní se i propojené záznamy (kontakty pracovníků): 1.")});
    // Declining marks nothing.
    EXPECT_EQ(Count("evitre WHERE sysgrp=1"), QStringLiteral("0"));

    m_window->Tree->setCurrentItem(Folder());
    ui->answers.push_back(UiAnswer::Yes);
    // With Yes, the folder and its link are marked sysgrp 1 (two evitre rows), and so is the
    // employee's contact (one evikon row).
    m_window->actRemoveExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    EXPECT_EQ(Count("evitre WHERE sysgrp=1"), QStringLiteral("2"));
    EXPECT_EQ(Count("evikon WHERE sysgrp=1"), QStringLiteral("1"));
}

TEST_F(OrgStructureFormsTest, AClickLeavesTheLinkedIdentInSelect)
{
    const QString contact = One(QStringLiteral("SELECT MAX(ident) FROM evikon"));
    // A click on the link writes the ident of its contact into "select".
    emit m_window->Tree->itemClicked(Link(), 0);
    EXPECT_EQ(m_context.settings[QStringLiteral("select")], contact);
    // A folder links no contact, so a click on it writes "0".
    emit m_window->Tree->itemClicked(Folder(), 0);
    EXPECT_EQ(m_context.settings[QStringLiteral("select")], QStringLiteral("0"));
}

TEST_F(OrgStructureFormsTest, ANewFolderIsMadeInTheFolderDialogAndShownUnderItsParent)
{
    m_window->Tree->setCurrentItem(Folder());
    // The folder dialog is filled with a name and confirmed while it runs modally.
    shelltest::WhenModal<TFrmiEvitre>([](TFrmiEvitre& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Složka organizační struktury"));
        dialog.enazodd->setText(QStringLiteral("Parta Jih"));
        dialog.actOKExecute();
    });
    m_window->actAddFolderExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    // The new folder shows under the current folder, after the link.
    ASSERT_EQ(Folder()->childCount(), 2);
    EXPECT_EQ(Folder()->child(1)->text(0), QStringLiteral("Parta Jih"));
    // The smallest evitre ident is the seeded folder (11). Exactly one dettyp 200 node has it as
    // parent, the new one.
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evitre WHERE evitre=(SELECT MIN(ident) FROM evitre) AND dettyp=200")),
              QStringLiteral("1"));
}

TEST_F(OrgStructureFormsTest, ThePickerClosesWithOkOnVybrat)
{
    // Picker mode creates the select action.
    m_window->SetPicker(true);
    ASSERT_NE(m_window->actSelect, nullptr);
    EXPECT_EQ(m_window->actSelect->text(), QStringLiteral("Vybrat"));
    // The handler runs when the window is shown modally below. It makes the seeded folder current
    // and triggers the select action.
    shelltest::WhenModal<TFrmlevitre>([](TFrmlevitre& window) {
        window.Tree->setCurrentItem(window.Tree->topLevelItem(0)->child(0));
        window.actSelect->trigger();
    });
    // Selecting closes the modal window with Ok and keeps the chosen node.
    EXPECT_EQ(m_window->ShowModal(), ModalResult::Ok);
    ASSERT_NE(m_window->SelectedNode(), nullptr);
    EXPECT_EQ(m_window->SelectedNode()->GetCaption(), QStringLiteral("Montáže"));
}
