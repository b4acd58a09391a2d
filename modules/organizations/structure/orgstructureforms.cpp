/*
 * Shows the organisation tree and edits its folders. Each QTreeWidgetItem holds its node's address
 * as a quintptr in its UserRole data, which NodeOf turns back into a pointer. No item may outlive
 * its node, so the destructor, SetList, SetObject and Collapse always clear items before the nodes
 * can go. Reload drives every refresh: a Collapse that frees the children, then an Expand that
 * reads them again. The actions work on the current item and check its right bits again. Their
 * database work runs inside RunShowingError, so a failure reaches the user instead of escaping a
 * Qt slot.
 */
#include "modules/organizations/structure/orgstructureforms.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/orgstructure.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "linker/objectlinker.h"
#include "shell/controls/paramcontrols.h"

#include <QApplication>
#include <QFormLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace beacon {

// ------------------------------------------------------------------------------------------------
// TFrmlevitre

TFrmlevitre::TFrmlevitre(QWidget* parent) : TFrmCustom(QStringLiteral("Frmlevitre"), QSize(420, 520), parent)
{
    setWindowTitle(QStringLiteral("Organizační struktura"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    // With CustomContextMenu the tree emits customContextMenuRequested instead of showing a menu
    // of its own; the menu is built for each request.
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Tree);
    connect(Tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expand(item); });
    connect(Tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { Collapse(item); });
    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ItemClicked(item); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // actEditExecute works on the current item, so the double-clicked item is made current
        // first.
        Tree->setCurrentItem(item);
        actEditExecute();
    });
    connect(Tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = Tree->itemAt(pos);
        if (!item)
            return;
        Tree->setCurrentItem(item);
        // The menu's actions fire during the modal exec, while the menu is still alive; it is
        // destroyed when the lambda returns.
        std::unique_ptr<QMenu> menu = BuildPopupMenu(item);
        if (!menu->isEmpty())
            menu->exec(Tree->viewport()->mapToGlobal(pos));
    });
}

TFrmlevitre::~TFrmlevitre()
{
    // The items point at nodes the root owns: they go first.
    Tree->clear();
}

void TFrmlevitre::Create(TKOBWindow* owner)
{
    TKOBListWindow::Create(owner);
    // m_owner is a QPointer, so if the owner is no QWidget or is gone, ShowModal falls back to the
    // active window.
    m_owner = dynamic_cast<QWidget*>(owner);
}

void TFrmlevitre::SetList(TSQLListObject* list)
{
    // The old items point into the root that the next assignment frees, so they are cleared first;
    // of the list, only its connection is used.
    Tree->clear();
    m_ownRoot = CreateOrgStructureRoot(list ? list->Connection() : nullptr);
    SetObject(m_ownRoot.get());
}

int TFrmlevitre::ShowModal()
{
    QWidget* over = m_owner ? m_owner.data() : QApplication::activeWindow();
    return ExecModal(*this, over) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

void TFrmlevitre::SetObject(TSQLObject* object)
{
    TFrmCustom::SetObject(object);
    Tree->clear();
    // An object that is not a tree node leaves the tree empty.
    auto* root = dynamic_cast<TRQMTreeItem*>(object);
    if (!root)
        return;
    QTreeWidgetItem* top = AddItem(nullptr, *root);
    Reload(top);
}

void TFrmlevitre::SetPicker(bool picker)
{
    if (!picker || Menu)
        return;
    Menu = new QMenuBar(this);
    Menu->setObjectName(QStringLiteral("Menu"));
    actSelect = Menu->addAction(QStringLiteral("Vybrat"));
    actSelect->setObjectName(QStringLiteral("actSelect"));
    connect(actSelect, &QAction::triggered, this, [this] { CloseWindow(TModalResult::Ok); });
    // The layout is the QVBoxLayout from the constructor, so the cast holds; setMenuBar puts the
    // menu above the tree.
    static_cast<QVBoxLayout*>(layout())->setMenuBar(Menu);
}

TRQMTreeItem* TFrmlevitre::NodeOf(const QTreeWidgetItem* item)
{
    // An item without the data gives an empty QVariant, whose value is 0, so NodeOf returns
    // nullptr.
    return item ? reinterpret_cast<TRQMTreeItem*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

TRQMTreeItem* TFrmlevitre::SelectedNode() const
{
    return NodeOf(Tree->currentItem());
}

QTreeWidgetItem* TFrmlevitre::AddItem(QTreeWidgetItem* parent, TRQMTreeItem& node)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
    item->setText(0, node.GetCaption());
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    // The arrow is shown before the children are known, so any node can be expanded; Expand hides
    // it once a node turns out to be empty.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TFrmlevitre::Expand(QTreeWidgetItem* item)
{
    TRQMTreeItem* node = NodeOf(item);
    // An item that already has children was filled before; without this check, a second
    // itemExpanded would add every child again.
    if (!node || item->childCount() > 0)
        return;
    RunShowingError([&] {
        TRQMEvitreList& children = node->GetChildren();
        if (children.Count() == 0) {
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            return;
        }
        for (int i = 0; i < children.Count(); ++i)
            AddItem(item, *children.GetNode(i));
    });
}

void TFrmlevitre::Collapse(QTreeWidgetItem* item)
{
    // The items go before the nodes they show.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    // ClearChildren errors are swallowed because the items are already gone and the next expansion
    // reads the children again.
    qDeleteAll(children);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    try {
        if (TRQMTreeItem* node = NodeOf(item))
            node->ClearChildren();
    } catch (...) {
    }
}

void TFrmlevitre::Reload(QTreeWidgetItem* item)
{
    if (!item)
        return;
    {
        // With the signals blocked, collapseItem and expandItem do not reach Collapse and Expand
        // through the slots. Collapse runs once here, and Expand runs after the block ends, so the
        // item ends up expanded and filled exactly once.
        const QSignalBlocker quiet(Tree);
        Tree->collapseItem(item);
        Collapse(item);
        Tree->expandItem(item);
    }
    Expand(item);
}

void TFrmlevitre::ItemClicked(QTreeWidgetItem* item)
{
    TRQMTreeItem* node = NodeOf(item);
    AppContext* context = CurrentAppContext();
    if (!node || !context)
        return;
    try {
        // The setting "select" gets the node's detail ident; for a folder that is 0. Only
        // AbortError is ignored here.
        context->SetSetting(QStringLiteral("select"), QString::number(node->GetDetailIdent()));
    } catch (const AbortError&) {
    }
}

bool TFrmlevitre::Removable(const TRQMTreeItem& node)
{
    // Node 1 is recognised by its ident alone.
    return !node.IsRoot() && node.Ident() != 1;
}

std::unique_ptr<QMenu> TFrmlevitre::BuildPopupMenu(QTreeWidgetItem* item)
{
    auto menu = std::make_unique<QMenu>(this);
    TRQMTreeItem* node = NodeOf(item);
    if (!node)
        return menu;
    // A link has neither right bit (rights 252), so its menu holds only Odstranit.
    if (node->HasRightBit(OrgStructure::BitNewFolder))
        connect(menu->addAction(QStringLiteral("Přidat vnořenou složku")), &QAction::triggered, this,
                [this] { actAddFolderExecute(); });
    if (node->HasRightBit(OrgStructure::BitNewEmployee))
        connect(menu->addAction(QStringLiteral("Nový pracovník")), &QAction::triggered, this,
                [this] { actNewEmployeeExecute(); });
    // The root holds the whole structure and node 1 heads it: neither is removed.
    if (Removable(*node))
        connect(menu->addAction(QStringLiteral("Odstranit")), &QAction::triggered, this, [this] { actRemoveExecute(); });
    return menu;
}

void TFrmlevitre::actAddFolderExecute()
{
    QTreeWidgetItem* item = Tree->currentItem();
    TRQMTreeItem* node = NodeOf(item);
    if (!node || !node->HasRightBit(OrgStructure::BitNewFolder))
        return;
    RunShowingError([&] { Linker().NewRecord(node->GetChildren(), OrgStructure::ObjectType, this, true); });
    // The reload runs even if the dialog was cancelled or failed, and shows whatever was saved.
    Reload(item);
}

void TFrmlevitre::actNewEmployeeExecute()
{
    QTreeWidgetItem* item = Tree->currentItem();
    TRQMTreeItem* node = NodeOf(item);
    if (!node || !node->HasRightBit(OrgStructure::BitNewEmployee))
        return;
    RunShowingError([&] {
        TRQMEvitreList& children = node->GetChildren();
        // The link is created in the children list before the contact dialog opens, so it must be
        // freed again on cancel or on an exception; otherwise an unsaved node would stay in the
        // list.
        auto* link = static_cast<TRQMevitreItem*>(Linker().NewItemInList(OrgStructure::ObjectType, children));
        bool stored = false;
        try {
            link->SetDetailType(Contact::ObjectType);
            TQDMParametryItem& contact = *link->GetLinkedRecord();
            contact.SetNew(true);
            contact.InitNew();
            contact.BeginEdit();
            // The contact kind 2 and organisation 1 are preset only if the record has that
            // parameter or field.
            if (TQDMparamsItem* kind = contact.FindParam(QStringLiteral("typkon")))
                kind->GetValueField()->SetAsInteger(2);
            if (TZelField* organisation = contact.FieldByName(QStringLiteral("eviorg")))
                organisation->SetAsInteger(1);
            if (Linker().EditRecord(contact, this, false) == ModalResult::Ok) {
                // The contact and the node that links it are stored together or not at all.
                RunInBracket(*link->Connection(), [&] {
                    contact.Save();
                    link->SetDetailIdent(contact.Ident());
                    link->EndEdit();
                    link->Save();
                });
                stored = true;
            }
        } catch (...) {
            // The exception is rethrown after the cleanup, so RunShowingError still shows it.
            children.FreeItem(link);
            throw;
        }
        if (!stored)
            children.FreeItem(link);
    });
    Reload(item);
}

void TFrmlevitre::actRemoveExecute()
{
    QTreeWidgetItem* item = Tree->currentItem();
    // Only TRQMevitreItem nodes can be removed, so any other node type returns here.
    auto* node = dynamic_cast<TRQMevitreItem*>(NodeOf(item));
    if (!node || !Removable(*node))
        return;
    RunShowingError([&] {
        if (Ui().Ask(RemovalQuestion(*node)) != UiAnswer::Yes)
            return;
        RunInBracket(*node->Connection(), [&] {
            // A refusal becomes an AbortError, which ends the bracket; when Remove succeeds,
            // saving the owner list is what writes the removal.
            if (!node->Remove())
                throw AbortError(QStringLiteral("Nemáte právo tento záznam odstranit"));
            if (TSQLListObject* list = node->OwnerList())
                list->Save();
        });
    });
    // The reload starts from the top item because the removed node's item may sit at any depth.
    // The reload frees every node, so node and item are not used after this point.
    Reload(Tree->topLevelItem(0));
}

void TFrmlevitre::actEditExecute()
{
    QTreeWidgetItem* item = Tree->currentItem();
    TRQMTreeItem* node = NodeOf(item);
    // The root is no record: nothing to edit.
    if (!node || node->IsRoot())
        return;
    RunShowingError([&] {
        TQDMParametryItem* record = node->GetLinkedRecord();
        // A record with ident 0 or below counts as missing; for a link whose record is gone the
        // ident is -1.
        if (!record || record->Ident() <= 0)
            throw AbortError(QStringLiteral("Propojený záznam nebyl nalezen"));
        Linker().EditRecord(*record, this, true);
    });
    // The caption is read again because the edit may have renamed the record.
    item->setText(0, node->GetCaption());
}

// ------------------------------------------------------------------------------------------------
// TFrmiEvitre

TFrmiEvitre::TFrmiEvitre(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiEvitre"), QSize(460, 260), parent)
    , enazodd(new TQDMEdit(tsMain))
    , ecisodd(new TQDMComboBox(tsMain))
{
    setWindowTitle(QStringLiteral("Složka organizační struktury"));
    enazodd->setObjectName(QStringLiteral("enazodd"));
    ecisodd->setObjectName(QStringLiteral("ecisodd"));
    auto* form = new QFormLayout(tsMain);
    form->addRow(QStringLiteral("Název složky:"), enazodd);
    form->addRow(QStringLiteral("Oddělení:"), ecisodd);
}

void TFrmiEvitre::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheets::SetItem(item);
    TQDMParametryItem& record = *GetItem();
    // Each control is bound to a parameter of the record, nazodd for the name and cisodd for the
    // department.
    enazodd->SetParam(record.ParamByName(QStringLiteral("nazodd")));
    ecisodd->SetParam(record.ParamByName(QStringLiteral("cisodd")));
    setWindowTitle(QStringLiteral("Složka organizační struktury"));
}

void RegisterOrgStructureForms()
{
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmlevitre")))
        return;
    RegisterFormClass<TFrmlevitre>(QStringLiteral("TFrmlevitre"));
    RegisterFormClass<TFrmiEvitre>(QStringLiteral("TFrmiEvitre"));
}

} // namespace beacon
