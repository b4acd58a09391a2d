/*
 * Binds Qt editors to fields through TFieldBinding: SetField shows the field's text and installs a
 * listener, and Commit writes the control's text back. Focus-out calls Commit unless the focus
 * goes to a button marked by MarkAsCancel. Refusals go through ReportLater, which pulls the focus
 * back and defers the message. Check boxes store on every click through the virtual
 * ShowValue/StoreState pair, which the bit variant overrides. CommitBoundControls and
 * SetBoundControlsReadOnly apply these to each bound control under a widget.
 */
#include "shell/controls/boundcontrols.h"

#include "base/uiservices.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>

namespace beacon {

const QString kBadFieldFormat = QStringLiteral("Nesprávný formát zápisu položky!");

void ReportLater(QWidget& control, bool& reporting, const QString& message)
{
    control.setFocus(Qt::OtherFocusReason);
    // The focus is pulled back on every refusal, but a message already queued is not queued again.
    if (reporting)
        return;
    reporting = true;
    // With the control as context, the lambda never runs once the control is gone. The flag clears
    // only after ShowMessage returns.
    QTimer::singleShot(0, &control, [&reporting, message] {
        Ui().ShowMessage(message);
        reporting = false;
    });
}

namespace {

const char* const kCancelsEdit = "cancelsEdit";

} // namespace

void MarkAsCancel(QWidget& button)
{
    button.setProperty(kCancelsEdit, true);
}

bool FocusLeavesForCancel()
{
    // The widget taking the focus has it already while the one losing it hears of the change.
    const QWidget* next = QApplication::focusWidget();
    return next && next->property(kCancelsEdit).toBool();
}

// --- TTvEdit -------------------------------------------------------------------------------------

TTvEdit::TTvEdit(QWidget* parent) : QLineEdit(parent) {}

void TTvEdit::SetField(TZelField* field)
{
    // A change of the field by code replaces whatever text is being typed.
    m_binding.Bind(field, [this](TZelField& changed) { setText(changed.GetDisplayText()); });
    setText(DisplayTextOrEmpty(field));
}

bool TTvEdit::Commit()
{
    TZelField* field = m_binding.Field();
    if (!field || isReadOnly())
        return true;
    // A text left as the field shows it is not written back: that would trim a value stored with
    // blanks at its ends (a password in a settings file) and mark it changed.
    if (text() != field->GetDisplayText())
        field->SetText(text().trimmed());
    // Validity is checked even when nothing was written, so a field that is already invalid is
    // refused on every commit.
    if (field->IsValid())
        return true;
    ReportRefusal(kBadFieldFormat);
    return false;
}

void TTvEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!FocusLeavesForCancel())
        Commit();
}

// --- TTvMemoEdit ---------------------------------------------------------------------------------

TTvMemoEdit::TTvMemoEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void TTvMemoEdit::SetField(TZelField* field)
{
    m_binding.Bind(field, [this](TZelField& changed) {
        if (FollowsField())
            setPlainText(changed.GetDisplayText());
    });
    setPlainText(DisplayTextOrEmpty(field));
}

bool TTvMemoEdit::Commit()
{
    // Unlike TTvEdit, the memo writes even an unchanged text and never refuses.
    if (TZelField* field = m_binding.Field(); field && !isReadOnly())
        field->SetText(toPlainText().trimmed());
    return true;
}

void TTvMemoEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    Commit();
}

TTvSynMemoEdit::TTvSynMemoEdit(QWidget* parent) : TTvMemoEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

// --- TTVCheckBox ---------------------------------------------------------------------------------

TTVCheckBox::TTVCheckBox(QWidget* parent) : QCheckBox(parent) {}

TTVCheckBox::TTVCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void TTVCheckBox::SetField(TZelField* field)
{
    m_binding.Bind(field, [this](TZelField& changed) { ShowValue(changed, false); });
    if (field)
        ShowValue(*field, true);
}

void TTVCheckBox::ShowValue(const TZelField& field, bool initial)
{
    const QString text = field.GetText();
    // The comparison is exact: with the defaults "1"/"0", a text such as "true" matches neither
    // value. It shows grey when bound, and on a later change the box keeps its last state.
    if (text == ValueTrue) {
        setCheckState(Qt::Checked);
    } else if (text == ValueFalse) {
        setCheckState(Qt::Unchecked);
    } else if (initial) {
        setTristate(true);
        setCheckState(Qt::PartiallyChecked);
    }
}

void TTVCheckBox::StoreState(TZelField& field, bool checked)
{
    field.SetText(checked ? ValueTrue : ValueFalse);
}

void TTVCheckBox::nextCheckState()
{
    // A click moves between checked and unchecked; grey only shows a value that is neither.
    const bool checked = checkState() != Qt::Checked;
    // With tristate off, later clicks never bring back grey.
    setTristate(false);
    setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    if (TZelField* field = m_binding.Field())
        StoreState(*field, checked);
}

// --- TTvBitCheckBox ------------------------------------------------------------------------------

int WithBit(int value, int bit, bool set)
{
    // Worked in unsigned, so a negative value or bit 31 is handled without signed overflow.
    // Example: value 5, bit 1 set gives 7; value 5, bit 2 cleared gives 1.
    const unsigned mask = 1u << bit;
    const unsigned bits = static_cast<unsigned>(value);
    return static_cast<int>(set ? bits | mask : bits & ~mask);
}

void TTvBitCheckBox::ShowValue(const TZelField& field, bool)
{
    // The initial flag is ignored, so this box never shows grey. Example: value 6 shows checked
    // for Bit 2 and unchecked for Bit 0.
    const bool set = (static_cast<unsigned>(IntegerOrZero(&field)) & (1u << Bit)) != 0;
    setCheckState(set ? Qt::Checked : Qt::Unchecked);
}

void TTvBitCheckBox::StoreState(TZelField& field, bool checked)
{
    // The current value is read and only the one bit is changed, so the other bits stay as stored.
    field.SetAsInteger(WithBit(IntegerOrZero(&field), Bit, checked));
}

// --- committing ----------------------------------------------------------------------------------

bool CommitBoundControls(QWidget& root)
{
    // findChildren searches the whole subtree. The first control that refuses stops the walk, so
    // the controls after it are not committed.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // TBoundControl is a second base beside the Qt widget, so only a dynamic_cast finds it.
        if (auto* control = dynamic_cast<TBoundControl*>(widget); control && !control->Commit())
            return false;
    }
    return true;
}

void SetBoundControlsReadOnly(QWidget& root, bool readOnly)
{
    // Each control shows read-only in its own way: edits and memos refuse typing, while check
    // boxes are disabled.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* control = dynamic_cast<TBoundControl*>(widget))
            control->SetBoundReadOnly(readOnly);
    }
}

} // namespace beacon
