#pragma once
// Buttons and tool-bar items of the windows: a button that drops down a menu, its variant that
// first offers to save the record the menu works on, a menu entry that stands for an object type
// and one of its saved queries, and a tool button of an object type.
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace beacon {

class TQDMParametryItem;

// A left press on the enabled button pops its menu up under the button's lower left corner.
class TDDButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TDDButton(QWidget* parent = nullptr);
    explicit TDDButton(const QString& text, QWidget* parent = nullptr);

    QMenu* DropDownMenu() const { return m_menu; }
    // The button does not own the menu; a menu that goes is dropped.
    void SetDropDownMenu(QMenu* menu) { m_menu = menu; }
    // Pops the menu up (the press does this).
    void DropDown();
    // A button with a click action of its own as well as a menu: only a press on the arrow at its
    // right edge drops the menu, a press elsewhere clicks the button.
    void SetSplit(bool split);
    bool Split() const { return m_split; }
    // The width of the arrow part of a split button.
    static constexpr int kArrowWidth = 16;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Whether the press may drop the menu (the saving variant asks first).
    virtual bool MayDropDown() { return true; }

private:
    QPointer<QMenu> m_menu;
    bool m_split = false;
};

// What a saving action says to a user without the right to write.
extern const QString kWriteRightRefused; // "Nemáte dostatečná oprávnění pro zápis údajů"

// The question before the menu of a record with unsaved changes.
extern const QString kSaveFirstQuestion; // "Nejdříve se musí data uložit?\r\nPřejete si uložit změny nyní?"

// With CheckSave on and a record with unsaved changes, the press first asks whether to save: No
// drops nothing; Yes saves the record in a bracket (when the user may write it, or create it when
// it is new) and then drops the menu. A refused right or a failed save is shown and drops nothing.
class TQDIButton : public TDDButton
{
    Q_OBJECT
public:
    using TDDButton::TDDButton;

    TQDMParametryItem* params = nullptr;
    bool CheckSave = false;

protected:
    bool MayDropDown() override;
};

// A menu entry for an object type and, optionally, one of its saved queries (by ident: the list
// of saved queries may be read again while the menu lives).
class TOBMenuItem : public QAction
{
    Q_OBJECT
public:
    TOBMenuItem(const QString& text, int objectType, int savedQuery, QObject* parent = nullptr)
        : QAction(text, parent), m_objectType(objectType), m_savedQuery(savedQuery)
    {
    }
    int ObjectType() const { return m_objectType; }
    // The ident of the saved query; 0 for none.
    int SavedQuery() const { return m_savedQuery; }

private:
    int m_objectType;
    int m_savedQuery;
};

// A tool button of an object type: visible while an action is linked to it; removing the action
// hides it and leaves it without a click.
class TOBToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TOBToolButton(QWidget* parent = nullptr);
    int typobj = 0;
    void SetAction(QAction* action);
};

} // namespace beacon
