#pragma once
// A combo box that offers the records of a list and writes the chosen record's value into a bound
// field: each record with a field `ListFieldName` gives one item, its caption that field's display
// text and its value the record's field `ListFieldValue`. The value is kept in the item itself, so
// a record without the caption field cannot shift the values of the items after it. With UseNull a
// first item stands for "none" and writes NullValue. Values match the field as texts, or, with
// Rounded above 0, as numbers multiplied by e to the power Rounded and rounded (the half-hour
// time combos use 4). A drop-down list by default.
//
// The combo does not own the list; its owner keeps it while the combo is bound to it. The field
// binding ends with the combo (TFieldBinding).
#include "shell/controls/fieldbinding.h"

#include <QComboBox>

#include <functional>

namespace beacon {

class TSQLListObject;
class TSQLItemObject;

class TPelComboBox : public QComboBox, public TBoundControl
{
    Q_OBJECT
public:
    explicit TPelComboBox(QWidget* parent = nullptr);

    TSQLListObject* ListSource() const { return m_list; }
    void SetListSource(TSQLListObject* list);
    const QString& ListFieldName() const { return m_listFieldName; }
    void SetListFieldName(const QString& name);
    const QString& ListFieldValue() const { return m_listFieldValue; }
    void SetListFieldValue(const QString& name);
    TZelField* Field() const { return m_binding.Field(); }
    void SetField(TZelField* field);
    // The list, its caption and value fields and the bound field at once (one fill).
    void Bind(TSQLListObject* list, const QString& captionField, const QString& valueField, TZelField* field);

    bool UseNull = false;
    QString NullValue;
    // The text of the null item; NullValue is shown when it is empty.
    QString NullCaption;
    int Rounded = 0;

    // After the user picked an item (and its value is in the field).
    std::function<void()> OnChangeItem;
    // A typed text that is not among the items (editable combos): the handler may make a record
    // for it and return it; the combo then fills again.
    std::function<TSQLItemObject*(TPelComboBox& combo, const QString& text)> OnNewItem;

    // Fills the items from the list and selects the field's value.
    virtual void Refill();
    // Whether two value texts match under Rounded.
    bool ValuesMatch(const QString& itemValue, const QString& fieldValue) const;
    // An editable combo offers its typed text as a new item; otherwise nothing is pending.
    bool Commit() override;
    void SetBoundReadOnly(bool readOnly) override { setEnabled(!readOnly); }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Picked(int index);

    TSQLListObject* m_list = nullptr;
    QString m_listFieldName;
    QString m_listFieldValue;
    TFieldBinding m_binding;
    bool m_filling = false;
};

} // namespace beacon
