#pragma once
// The pages of a wizard. A page shows one step: the wizard window makes it when the step becomes
// current, loads it from the step, saves it back on Next and Prev and frees it when the next page
// replaces it. Every page has a caption panel at the top; its controls go into Body().
//
// TFrameWizard: the base page. Loading names the page "wiz_" + step name for its translation file
// (setting "translate": "write" writes the page's texts there, "true" translates the page).
// TFrameFinish: the last page; its memo shows the wizard's log, and lines logged while it is shown
// (by the finish itself) appear at once.
// TFrameList: a grid over the child rows of a TKobWizardItemChild with "Přidat...", "Upravit..."
// and "Odstranit"; a row is added or edited in the step's child editor dialog.
#include "shell/controls/eventgrid.h"
#include "shell/controls/gridheaders.h"

#include <QAction>
#include <QFrame>
#include <QVBoxLayout>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace beacon {

class TKobWizardItem;
class TKobWizardItemChild;
class TKobWizardList;
class TSQLItemObject;
class TSQLListObject;
class TZelField;

class TFrameWizard : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameWizard(QWidget* parent = nullptr);
    ~TFrameWizard() override;

    // The step shown, or nullptr before LoadPage.
    TKobWizardItem* Step() const { return m_step; }
    // The wizard of the step shown, or nullptr.
    TKobWizardList* GetWizard() const;
    // The translation name of the page ("wiz_" + step name), known after LoadPage.
    const QString& PageName() const { return m_pageName; }

    // Remembers the step, listens to its field changes, focuses the first control and translates
    // or writes the page's texts as the setting "translate" says. Subclasses call it first, then
    // fill their controls from the step.
    virtual void LoadPage(TKobWizardItem& step);
    // Copies the controls' state back into the step; empty here.
    virtual void SavePage() {}
    // A field of the step changed; empty here.
    virtual void FieldChanged(TZelField& field) {}

    QFrame* pCaption;
    QLabel* lCaption;

protected:
    // The page's content below the caption panel.
    QVBoxLayout* Body() const { return m_body; }
    void SetCaption(const QString& caption);
    // The grids whose headers the page translation covers.
    virtual std::vector<TTvGrdHdrList*> TranslatedGrids() const { return {}; }

private:
    void Unlisten();
    void TranslatePage();

    TKobWizardItem* m_step = nullptr;
    QString m_pageName;
    QVBoxLayout* m_body;
};

class TFrameFinish : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameFinish(QWidget* parent = nullptr);
    ~TFrameFinish() override;

    // The memo shows the wizard's log, and new log lines go to it while the page is shown.
    void LoadPage(TKobWizardItem& step) override;
    // The wizard's log := the memo's lines.
    void SavePage() override;

    QPlainTextEdit* eLog;

private:
    void Unlisten();
    TKobWizardList* m_listened = nullptr;
};

class TFrameList : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameList(QWidget* parent = nullptr);

    // The child list of the step shown (nullptr for a step without one).
    virtual TSQLListObject* GetChildList() const;
    // The text of a cell: the field's display text, empty without a field.
    virtual QString CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row);
    TTvGrdHdr* AddColumn(const QString& fieldName, const QString& caption, int fieldKind, int width,
                         TCellWidthStyle widthStyle);
    // The grid's row count := the child rows; repaint; UpdateActions.
    virtual void RefreshGrid();
    // Přidat with a child list, Upravit and Odstranit with at least one row.
    virtual void UpdateActions();

    void LoadPage(TKobWizardItem& step) override;

    void actAddItmExecute();
    void actEdiItmExecute();
    void actDelItmExecute();

    TTvEventGrid* GrdMain;
    TTvGrdHdrList HdrMain;
    QFrame* pActions;
    QAction* actAddItm;
    QAction* actEdiItm;
    QAction* actDelItm;
    QPushButton* bAddItm;
    QPushButton* bEdiItm;
    QPushButton* bDelItm;

protected:
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override { return {const_cast<TTvGrdHdrList*>(&HdrMain)}; }

private:
    TKobWizardItemChild* ChildStep() const;
    TSQLItemObject* ActiveChild() const;
    // Runs the step's child editor on the row; true when it closed with OK.
    bool EditChild(TSQLItemObject& child);
    void GrdMainGetCellData(int col, int row, TTvGrdHdr& header);
};

} // namespace beacon
