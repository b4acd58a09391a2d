#pragma once
// List windows: MDI children that open maximised, with a grid over the records of a list and the
// actions Přidat (Ctrl+Insert), Odstranit (Delete), Vlasnosti (a double click) and vybrat, also in
// their menu "Položky", which the main window merges into its own while the window is its current
// child; the grid's context menu offers the same actions.
//
// "vybrat" picks the active row: the window closes with OK and the row's item index (0-based) is
// stored in the setting "select" and returned by SelectedIndex(); an opener that picks with the
// window sets "select" to -1 first (PickFromList), so a value left from an earlier pick is never
// read as this one. Deleting a row asks first and saves the list in a bracket.
#include "shell/controls/eventgrid.h"
#include "shell/forms/frmcustom.h"

#include <QAction>

class QMenuBar;

namespace beacon {

class TSQLItemObject;
class TSQLListObject;
class TZelField;

// The question before a row is deleted.
extern const QString kDeleteRowQuestion; // "Opravdu chcete odstranit vybraný záznam?"

class TFrmCustomList : public TFrmCustomClose
{
    Q_OBJECT
public:
    TFrmCustomList(const QString& name, QSize designSize, QWidget* parent = nullptr);

    // The window's menus for the main window to merge before its "Okno" menu.
    QList<QMenu*> MergedMenus() const { return m_menus; }
    // The context menu over the window's grid: the actions of the merged menus that are shown (one
    // menu's actions directly, several menus as submenus). Empty when there is none.
    void FillContextMenu(QMenu& menu) const;

protected:
    QMenu* AddMergedMenu(const QString& objectName, const QString& title);

private:
    QList<QMenu*> m_menus;
};

class TFrmList : public TFrmCustomList
{
    Q_OBJECT
public:
    TFrmList(const QString& name, QSize designSize = QSize(470, 326), QWidget* parent = nullptr);

    // A column on hdrMain without looking for an existing one (see NewGridColumn).
    TTvGrdHdr* AddColumn(const QString& fieldName, const QString& caption, int fieldKind, int width,
                         TCellWidthStyle widthStyle);
    // The grid's row limit := the number of rows; draws again.
    virtual void RefreshGrid();
    // How many rows the window shows.
    virtual int RowCount() const { return 0; }
    // Writes the value of the cell (data row 1 .. RowCount) into the header.
    virtual void GrdMainGetCellData(int col, int row, TTvGrdHdr& header) {}

    void actSelectExecute();
    // The grid's context menu (rebuilt at every right click), shown at the point of the grid.
    QMenu* ppGrid;
    void ShowGridMenu(const QPoint& position);
    // The item index "vybrat" picked; -1 before.
    int SelectedIndex() const { return m_selected; }

    TTvEventGrid* GrdMain;
    TTvGrdHdrList hdrMain;
    QAction* actAdd;
    QAction* actDel;
    QAction* actEdit;
    QAction* actSelect;
    QMenu* mPolozky;

    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;
    TModalResult FormClose() override;

private:
    int m_selected = -1;
};

class TFrmListObject : public TFrmList
{
    Q_OBJECT
public:
    TFrmListObject(const QString& name, QSize designSize = QSize(470, 326), QWidget* parent = nullptr);

    TSQLListObject* List() const { return m_list; }
    // Remembers the list (the window does not own it) and shows its rows.
    virtual void SetList(TSQLListObject* list);
    // Subclasses add their columns here; it runs once, before the first rows are shown.
    virtual void InitList() {}
    // The text of a cell: the field's display text (subclasses turn idents into names); empty for
    // a missing field.
    virtual QString GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item);
    virtual void RefreshRows();
    // The record of a 1-based row, or nullptr.
    TSQLItemObject* ItemOfRow(int row) const;

    int RowCount() const override;
    void GrdMainGetCellData(int col, int row, TTvGrdHdr& header) override;

    // Removes the active row's record after a confirmation and saves the list in a bracket.
    virtual void actDelExecute();
    // Empty here; list windows open their record dialog.
    virtual void actEditExecute() {}

private:
    void EnsureInitialised();
    // Sorts the list by the headers with a sort mark, left to right.
    void SortBySortedHeaders();

    TSQLListObject* m_list = nullptr;
    bool m_initialised = false;
};

// Shows the list window as a modal picker and returns the item index picked, -1 when the user
// picked nothing. The setting "select" is set to -1 first.
int PickFromList(TFrmList& window, QWidget* parent = nullptr);

} // namespace beacon
