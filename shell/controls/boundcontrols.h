#pragma once
// Editors bound to one field value each: a one-line edit, a memo that follows its field, a memo
// with a fixed-pitch font that takes its field's text once, a check box over two texts and a check
// box over one bit of an integer. Binding shows the field's text and makes the control the field's
// change listener, so a field changed by code shows at once; leaving the control (or Commit, which
// the OK of a record dialog calls) writes the trimmed text back. The binding ends with the control
// and never touches a field that is gone (TFieldBinding).
#include "shell/controls/fieldbinding.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace beacon {

// The message of an edit whose text its field does not take.
extern const QString kBadFieldFormat; // "Nesprávný formát zápisu položky!"

// Keeps the focus on the control and shows a refusal once the focus change that found it is over
// (a box opened inside the change would take the focus again and loop), and only once for one
// refusal: `reporting`, a flag the control keeps, stays set until the message is shown.
void ReportLater(QWidget& control, bool& reporting, const QString& message);

// Marks a button that abandons the edit of its window (a record dialog's Storno).
void MarkAsCancel(QWidget& button);
// Whether the focus is leaving a control for such a button: what was typed goes with the edit,
// so it is neither written to its field nor refused (a refusal would keep the focus and stop the
// click that cancels).
bool FocusLeavesForCancel();

class TTvEdit : public QLineEdit, public TBoundControl
{
    Q_OBJECT
public:
    explicit TTvEdit(QWidget* parent = nullptr);

    TZelField* Field() const { return m_binding.Field(); }
    void SetField(TZelField* field);
    // The text, trimmed, into the field, unless it is still the field's own text as shown. A text
    // the field does not take keeps the focus here and shows kBadFieldFormat (once the focus change
    // is over); false then.
    bool Commit() override;
    void SetBoundReadOnly(bool readOnly) override { setReadOnly(readOnly); }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    // ReportLater with the edit's own flag, so a refusal found by a derived edit and one found
    // here are shown once between them.
    void ReportRefusal(const QString& message) { ReportLater(*this, m_reporting, message); }

private:
    TFieldBinding m_binding;
    bool m_reporting = false;
};

class TTvMemoEdit : public QPlainTextEdit, public TBoundControl
{
    Q_OBJECT
public:
    explicit TTvMemoEdit(QWidget* parent = nullptr);

    TZelField* Field() const { return m_binding.Field(); }
    void SetField(TZelField* field);
    bool Commit() override;
    void SetBoundReadOnly(bool readOnly) override { setReadOnly(readOnly); }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    // Whether a later change of the field shows (the plain memo follows it).
    virtual bool FollowsField() const { return true; }

private:
    TFieldBinding m_binding;
};

// The memo of scripts and long texts: a fixed-pitch font; it shows the field's text when bound and
// does not follow later changes of the field.
class TTvSynMemoEdit : public TTvMemoEdit
{
    Q_OBJECT
public:
    explicit TTvSynMemoEdit(QWidget* parent = nullptr);

protected:
    bool FollowsField() const override { return false; }
};

class TTVCheckBox : public QCheckBox, public TBoundControl
{
    Q_OBJECT
public:
    explicit TTVCheckBox(QWidget* parent = nullptr);
    explicit TTVCheckBox(const QString& text, QWidget* parent = nullptr);

    QString ValueTrue = QStringLiteral("1");
    QString ValueFalse = QStringLiteral("0");

    TZelField* Field() const { return m_binding.Field(); }
    void SetField(TZelField* field);
    // The box writes on every click; nothing is pending.
    bool Commit() override { return true; }
    void SetBoundReadOnly(bool readOnly) override { setEnabled(!readOnly); }

protected:
    void nextCheckState() override;
    // Shows the field's value; initial: a text that is neither value shows grey (else it leaves
    // the state as it is).
    virtual void ShowValue(const TZelField& field, bool initial);
    // Stores the state the user chose.
    virtual void StoreState(TZelField& field, bool checked);

private:
    TFieldBinding m_binding;
};

// One bit of an integer field: checked when value AND (1 << Bit) is not 0; a click sets or clears
// that bit only.
class TTvBitCheckBox : public TTVCheckBox
{
    Q_OBJECT
public:
    using TTVCheckBox::TTVCheckBox;
    int Bit = 0;

protected:
    void ShowValue(const TZelField& field, bool initial) override;
    void StoreState(TZelField& field, bool checked) override;
};

// The value with bit `bit` set or cleared.
int WithBit(int value, int bit, bool set);

// Every bound control under the widget writes its text back; false when one refused it (the
// focus is then on that control).
bool CommitBoundControls(QWidget& root);
// Every bound control under the widget shows its value read-only (or editable again).
void SetBoundControlsReadOnly(QWidget& root, bool readOnly);

} // namespace beacon
