#pragma once
// The windows of the organisation structure: the tree (TFrmlevitre), opened from "Zaměstnanci" as
// a maximised MDI window or modally as a picker of a worker, and the folder dialog (TFrmiEvitre).
//
// The tree reads lazily: an expanded item reads its node's children, a collapsed one drops its
// items and frees the children, so the next expansion shows what others changed meanwhile. The
// context menu is built per click from the node's rights: new folders and new employees under
// folders (and the root), removal of anything but the root and node 1. A removal says what goes
// with the node and asks; the whole cascade runs in one bracket. A new employee is a contact of the own
// organisation edited in the contact dialog; the contact and the node that links it are stored
// together in one bracket, and only when the dialog ends with OK.
#include "linker/classregistry.h"
#include "shell/forms/frmcustom.h"
#include "shell/forms/frmiparams.h"

#include <memory>

class QMenu;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace beacon {

class TQDMComboBox;
class TQDMEdit;
class TRQMTreeItem;
class TRQMevitreItem;

class TFrmlevitre : public TFrmCustom, public TKOBListWindow
{
    Q_OBJECT
public:
    explicit TFrmlevitre(QWidget* parent = nullptr);
    ~TFrmlevitre() override;

    // --- the linker's list window ---------------------------------------------------------------
    void Create(TKOBWindow* owner) override;
    // The tree of the list's connection: a root of its own (the list itself is not shown; the
    // root reads its children when it expands).
    void SetList(TSQLListObject* list) override;
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;

    // The root node (the caller keeps it): one top item, expanded.
    void SetObject(TSQLObject* object) override;
    // As a picker the window has a menu "Vybrat" that closes it with OK.
    void SetPicker(bool picker);
    // The node of the selected item, or nullptr.
    TRQMTreeItem* SelectedNode() const;
    // The node an item shows.
    static TRQMTreeItem* NodeOf(const QTreeWidgetItem* item);

    // The context menu of an item, built afresh from its node's rights.
    std::unique_ptr<QMenu> BuildPopupMenu(QTreeWidgetItem* item);
    // Anything but the root and node 1, which heads the structure, may be removed.
    static bool Removable(const TRQMTreeItem& node);
    // Collapses the item (freeing its children) and expands it again.
    void Reload(QTreeWidgetItem* item);

    // The actions on the selected item.
    void actAddFolderExecute();
    void actNewEmployeeExecute();
    void actRemoveExecute();
    void actEditExecute();

    QTreeWidget* Tree;
    QMenuBar* Menu = nullptr;
    QAction* actSelect = nullptr;

private:
    void Expand(QTreeWidgetItem* item);
    void Collapse(QTreeWidgetItem* item);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, TRQMTreeItem& node);
    void ItemClicked(QTreeWidgetItem* item);

    QPointer<QWidget> m_owner;
    std::unique_ptr<TRQMevitreItem> m_ownRoot;
};

class TFrmiEvitre : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiEvitre(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;

    TQDMEdit* enazodd;
    TQDMComboBox* ecisodd;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}
};

// TFrmlevitre and TFrmiEvitre in the class registry (a second call does nothing).
void RegisterOrgStructureForms();

} // namespace beacon
