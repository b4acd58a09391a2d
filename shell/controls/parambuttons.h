#pragma once
// The buttons beside the grid of a parameter-record list: add, delete, edit, mark (with its menu),
// colour (with its menu), choose (picking mode) and a free button for the window's own menu. They
// share the list and its active row with the grid through the hub (paramsgrid.h); each type sets
// its caption, its drop-down menu and when it is enabled, and every click ends by telling the
// other controls (message 2).
//
// Saving actions check the user's right inside the action and save in one bracket: the colour
// menu needs the write right on every record it colours (none is coloured otherwise); the delete
// button removes through the record's own delete-right check, its recycling save bracketed.
#include "shell/controls/dropdownbuttons.h"
#include "shell/controls/paramsgrid.h"

#include <functional>

namespace beacon {

enum TKobButtonType { btAdd, btDelete, btEdit, btSelect, btColor, btChoice, btOther };

class TKobParamButton : public TDDButton, public TKobSourceClient
{
    Q_OBJECT
public:
    explicit TKobParamButton(QWidget* parent = nullptr);

    // Links the button to the hub (when it has one) and refreshes; nullptr unlinks.
    void SetParams(TQDMParametryList* list);
    TKobButtonType ButtonType() const { return m_type; }
    void SetButtonType(TKobButtonType type);
    bool Saving = false;
    // Runs before the type's own action; a record left in `record` skips that action.
    std::function<void(TQDMParametryItem*& record, TKobButtonType type)> OnButtonClick;
    // The choose button's own handler, after the setting "select" is stored.
    std::function<void()> OnChoice;

    // The type's action (what a click does).
    void Click();
    // Caption, drop-down menu and enabled state from the type and the list.
    void RefreshState();
    // The marking entries.
    void ToggleMark();
    void InvertMarks();
    void MarkAll();
    // Marks every record any of whose parameter texts holds the word (both lower-cased).
    void MarkBySearch(const QString& word);
    // Marks every record whose colour is the value.
    void MarkByColour(int colour);
    // Colours the marked records, or the active one when none is marked.
    void SetColour(int colour);
    void ReceiveMessage(TKobSourceClient* sender, int message) override;

    // The records the colour menu offers, read when the button becomes a colour or mark button:
    // value and caption of code list 60.
    const std::vector<std::pair<int, QString>>& Colours() const { return m_colours; }

private:
    TQDMParametryItem* ActiveRecord() const;
    bool HasRecords() const;
    void BuildMenus();
    void Add();
    void Delete();
    void Edit();

    TKobButtonType m_type = btOther;
    QMenu* m_menu = nullptr;
    std::vector<std::pair<int, QString>> m_colours;
};

} // namespace beacon
