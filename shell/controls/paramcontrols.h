#pragma once
// Editors bound to one parameter value of a parameter-driven record instead of a plain field: a
// one-line edit, a memo, a date edit with a drop-down calendar and a code-list combo that takes new
// values. Each takes the value's field as its field (so the record's field changes show at once),
// follows the record's rights (disabled when the user may neither create the new record nor write
// the stored one; binding never enables) and shows the value's change history on Ctrl+G.
//
// Numbers and dates are shown and read in the Czech forms of the core's conversions. A text that
// does not read as the value's kind is refused in the control: the focus stays, the message is
// shown and the value is left as it was.
//
// The controls never own the value; the binding ends with the control and goes quiet when the
// value's field goes first (TFieldBinding).
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QLineEdit>

class QCalendarWidget;

namespace beacon {

class TQDMparamsItem;
class TQDMParametryList;

// The message of a date edit whose text is not a date.
extern const QString kBadDateFormat; // "Nesprávný formát data!"

// The rights rule of every parameter-bound control: a value of a record may be changed when the
// user may create the record (a new one) or write it (a stored one); a value without a record may.
bool MayChangeParamValue(const TQDMparamsItem& value);

// The change history of a value, newest first: per row the date of the change, " - [", the full
// name of the user who made it, "] ", the new value and CR LF.
QString ParamHistoryText(TQDMparamsItem& value);

// What the parameter-bound controls share: the bound value, the rights rule and Ctrl+G.
class TParamBinding
{
public:
    // The bound value while its field exists.
    TQDMparamsItem* Param() const;
    // Remembers the value; returns its value field for the control to bind.
    TZelField* Remember(TQDMparamsItem* value);
    // Applies the rights rule to the control (never enables it).
    void ApplyRights(QWidget& control) const;
    // Ctrl+G: shows the history in a message box; true when the key was taken.
    bool HandleKey(const QKeyEvent& event);

private:
    TQDMparamsItem* m_param = nullptr;
    TZelFieldRef m_field;
};

class TQDMEdit : public TTvEdit
{
    Q_OBJECT
public:
    explicit TQDMEdit(QWidget* parent = nullptr);

    TQDMparamsItem* Param() const { return m_param.Param(); }
    void SetParam(TQDMparamsItem* value);
    // A number parameter takes only a text that reads as a Czech number; otherwise as TTvEdit.
    bool Commit() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TParamBinding m_param;
};

// A memo over a long-text value; it follows later changes of the value.
class TQdmMemo : public TTvMemoEdit
{
    Q_OBJECT
public:
    explicit TQdmMemo(QWidget* parent = nullptr);

    TQDMparamsItem* Param() const { return m_param.Param(); }
    void SetParam(TQDMparamsItem* value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TParamBinding m_param;
};

// A date (and time) value as a text in the Czech short form, with a button that drops down a
// calendar. An empty value shows an empty edit and its calendar opens on today; an empty text
// empties the value; a text that is not a date is refused with kBadDateFormat.
class TQDMDateEdit : public QLineEdit, public TBoundControl
{
    Q_OBJECT
public:
    explicit TQDMDateEdit(QWidget* parent = nullptr);

    TZelField* Field() const { return m_binding.Field(); }
    void SetField(TZelField* field);
    TQDMparamsItem* params() const { return m_param.Param(); }
    void Setparams(TQDMparamsItem* value);
    // Whether the control holds a date.
    bool NotNULL() const { return m_notNull; }
    // For an end stored as the first day after a range (no longer part of it): the control shows
    // and takes the range's last day, and the value stays the day after it.
    void SetShowsLastDay(bool on);
    // The day the drop-down calendar opens on.
    QDate CalendarDate() const;
    // Opens the drop-down calendar (the button does).
    void DropDown();
    // The calendar closed on a day: the value takes that day (with its time of day kept).
    void DayPicked(QDate day);

    bool Commit() override;
    void SetBoundReadOnly(bool readOnly) override { setReadOnly(readOnly); }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show(const TZelField* field);
    QString ShownText(const TZelField& field) const;

    TFieldBinding m_binding;
    TParamBinding m_param;
    bool m_notNull = false;
    int m_dayAfter = 0; // days between the value and the date shown
    bool m_reporting = false;
    QCalendarWidget* m_calendar = nullptr;
};

// The values of a code-list parameter; a typed text that is not among them becomes a new value of
// the parameter's code list, written at once in a bracket of its own (when the user may change the
// value), and the value takes it. Insert makes a new value in the value dialog the window gives
// (OnEditValue): a user value of the parameter's code list, numbered after the last, written at
// once on OK and taken by the parameter; Storno drops it unwritten.
class TQDMComboBox : public TPelComboBox
{
    Q_OBJECT
public:
    explicit TQDMComboBox(QWidget* parent = nullptr);

    TQDMparamsItem* Param() const { return m_param.Param(); }
    void SetParam(TQDMparamsItem* value);
    // The typed text as a value of the list: an existing caption selects its value, another text
    // adds a value (false when that was refused; the message is shown).
    bool Commit() override;
    // Insert: a new value edited in OnEditValue. The user's right to change the value is checked
    // first and the value is written in a bracket of its own; true when a value was added. Nothing
    // without a dialog, or where the values are a pick list that takes none.
    bool AddValueInDialog();

    // The value dialog: shows the new value (in its edit), true when the user confirmed it and the
    // edit was ended. The record windows give every code-list control of theirs one.
    std::function<bool(TSQLItemObject& value)> OnEditValue;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TParamBinding m_param;
};

// A combo over the records of a parameter list (`Parametry`): each readable record that has a
// parameter named ListFieldName gives one item, that parameter's text, and picking it writes the
// record's ident into the bound value (with UseNull a first item writes NullValue). The ident is
// kept in the item, so a record without the parameter cannot shift the idents of the items after
// it. Bound to a parameter value as the code-list combo is (rights, Ctrl+G), but its items never
// come from a code list and it takes no typed text.
class TQDMApplsComboBox : public TQDMComboBox
{
    Q_OBJECT
public:
    explicit TQDMApplsComboBox(QWidget* parent = nullptr);

    TQDMParametryList* Parametry() const { return m_parametry; }
    // The records to offer (not owned); refills.
    void SetParametry(TQDMParametryList* list);
    // Named by the windows that use the combo; the combo does not read it.
    QString ShowedField;

    void Refill() override;

private:
    TQDMParametryList* m_parametry = nullptr;
};

} // namespace beacon
