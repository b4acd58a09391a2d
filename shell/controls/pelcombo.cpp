/*
 * Fills a combo from the records of a list: each record that has the caption field gives one item,
 * with the caption's text shown and the value field's text as its data. The item whose data
 * matches the bound field's display text is selected. A user pick writes the item's data into the
 * field, and Commit hands an unknown typed text to OnNewItem. Refill runs after every setter and
 * after each change of the bound field.
 */
#include "shell/controls/pelcombo.h"

#include "records/recordbase.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>

namespace beacon {

TPelComboBox::TPelComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // activated fires only on user picks, so the setCurrentIndex call in Refill writes nothing
    // back.
    connect(this, &QComboBox::activated, this, &TPelComboBox::Picked);
}

void TPelComboBox::SetListSource(TSQLListObject* list)
{
    m_list = list;
    Refill();
}

void TPelComboBox::SetListFieldName(const QString& name)
{
    m_listFieldName = name;
    Refill();
}

void TPelComboBox::SetListFieldValue(const QString& name)
{
    m_listFieldValue = name;
    Refill();
}

void TPelComboBox::SetField(TZelField* field)
{
    // Each change of the field refills, so the shown item follows the field.
    m_binding.Bind(field, [this](TZelField&) { Refill(); });
    Refill();
}

void TPelComboBox::Bind(TSQLListObject* list, const QString& captionField, const QString& valueField, TZelField* field)
{
    m_list = list;
    m_listFieldName = captionField;
    m_listFieldValue = valueField;
    // Setting the members directly leaves a single refill, the one in SetField, instead of one per
    // setter.
    SetField(field);
}

bool TPelComboBox::ValuesMatch(const QString& itemValue, const QString& fieldValue) const
{
    // With Rounded above 0, texts that both read as numbers are compared after scaling and
    // rounding; any other pair is compared as text.
    if (Rounded <= 0)
        return itemValue == fieldValue;
    bool itemOk = false;
    bool fieldOk = false;
    // Values are display texts: Czech decimal commas.
    const double item = QString(itemValue).replace(u',', u'.').toDouble(&itemOk);
    const double field = QString(fieldValue).replace(u',', u'.').toDouble(&fieldOk);
    if (!itemOk || !fieldOk)
        return itemValue == fieldValue;
    const double scale = std::exp(static_cast<double>(Rounded));
    return std::llround(item * scale) == std::llround(field * scale);
}

void TPelComboBox::Refill()
{
    TZelField* field = m_binding.Field();
    // Until the list, both field names and the field are set, the combo keeps its old items.
    if (m_listFieldName.isEmpty() || m_listFieldValue.isEmpty() || !m_list || !field)
        return;
    const QSignalBlocker blocker(this);
    m_filling = true;
    clear();
    int selected = -1;
    if (UseNull) {
        addItem(NullCaption.isEmpty() ? NullValue : NullCaption, NullValue);
        // The null item stays selected when nothing matches; without UseNull, -1 leaves nothing
        // shown.
        selected = 0;
    }
    const QString wanted = field->GetDisplayText();
    for (int i = 0; i < m_list->Count(); ++i) {
        const TSQLItemObject* record = m_list->GetItem(i);
        const TZelField* caption = record->FieldByName(m_listFieldName);
        if (!caption)
            continue;
        const QString value = DisplayTextOrEmpty(record->FieldByName(m_listFieldValue));
        addItem(caption->GetDisplayText(), value);
        if (ValuesMatch(value, wanted))
            selected = count() - 1;
    }
    setCurrentIndex(selected);
    m_filling = false;
}

void TPelComboBox::Picked(int index)
{
    TZelField* field = m_binding.Field();
    // Calls during a refill and index -1 are ignored.
    if (m_filling || index < 0 || !field)
        return;
    field->SetText(itemData(index).toString());
    if (OnChangeItem)
        OnChangeItem();
}

bool TPelComboBox::Commit()
{
    if (!isEditable() || !lineEdit())
        return true;
    const QString typed = lineEdit()->text().trimmed();
    // A text that matches an item case-insensitively is taken as it is. Commit returns true
    // whatever OnNewItem does.
    if (typed.isEmpty() || findText(typed, Qt::MatchFixedString) >= 0)
        return true;
    if (OnNewItem && OnNewItem(*this, typed))
        Refill();
    return true;
}

void TPelComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Leaving the combo commits the typed text.
    Commit();
}

} // namespace beacon
