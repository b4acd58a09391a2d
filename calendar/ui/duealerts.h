#pragma once
// The due-alert window: the current user's due reminders, one row per occurrence, with what the
// user does about them: open the occurrence, postpone it by a lead of code list 86, mark it done
// (as it stands or ending now), ignore it further, delete the occurrence, or close. Each action
// acts on the chosen row or, when "all rows" is chosen, on every shown row from the last to the
// first; each reminder changes in a bracket of its own (the alert list's operations), and a row that
// fails leaves the others to go on: the grid then shows what is left and the failures are named
// together. The window closes by itself when no row is left, and tells its opener when it closes.
//
// The window shares the alert list with its opener: a newer check may replace the opener's list
// while the window still shows (or acts on) the rows of the older one.
#include "calendar/engine/walltime.h"
#include "shell/forms/frmcustom.h"

#include <functional>
#include <memory>

class QComboBox;
class QTableWidget;

namespace beacon {

class TKobCalmsgAlertList;
class TKobCalmsgAlertItem;

class TFrmListCallst : public TFrmCustomClose
{
    Q_OBJECT
public:
    explicit TFrmListCallst(QWidget* parent = nullptr);
    ~TFrmListCallst() override;

    // The alert list; shows its shown rows.
    void SetList(std::shared_ptr<TKobCalmsgAlertList> list);
    TKobCalmsgAlertList* List() const { return m_list.get(); }
    // Whether an action runs now (it may wait in a dialog it opened).
    bool Acting() const { return m_acting > 0; }
    // No shown row left: the window closes; else the grid shows the shown rows.
    void RefreshGrid();
    int RowCount() const;
    // The shown row of a grid row.
    TKobCalmsgAlertItem* Row(int gridRow) const;
    void SetCurrentRow(int gridRow);
    // 1: the chosen row; anything else: all rows (code list 87).
    void SetSelect(int select);
    // The postponing lead (a value of code list 86).
    void SetAway(int leadCode);

    void actOpenExecute();
    void actSnoozeExecute();
    void actFinishExecute();
    void actIgnoreExecute();
    void actFinishNowExecute();
    void actDeleteExecute();

    // Opens the row's occurrence; true on OK (the row then leaves the window).
    std::function<bool(TKobCalmsgAlertItem& row)> OpenItem;

signals:
    void Closed();
    // An action has ended (also one that failed).
    void ActionEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The rows an action acts on, last first.
    QList<TKobCalmsgAlertItem*> ActedRows() const;
    void ForRows(const std::function<void(TKobCalmsgAlertItem&)>& action);

    std::shared_ptr<TKobCalmsgAlertList> m_list;
    int m_acting = 0;
    QTableWidget* GrdMain = nullptr;
    QComboBox* eSelect = nullptr;
    QComboBox* eAway = nullptr;
    bool m_closedSent = false;
};

} // namespace beacon
