#pragma once
// The reminder dialog "Upozornění na událost" and the texts of the reminder grids of the item and
// calendar dialogs.
//
// The dialog edits one reminder (TKobCalmsgItem): the user, the kind (code list 85), the lead
// (code list 86) and, read-only, the alarm time, which the reminder computes again as soon as the
// lead changes, so the time shown follows at once.
#include "linker/classregistry.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmitem.h"

#include <memory>

class QLineEdit;

namespace beacon {

class TKobCalmsgItem;
class TListCache;
class TQDMCisvalList;
class TQDMusrideList;
class TTvEdit;
class TZelDBModel;

namespace CalendarCodeList {
inline constexpr int ReminderKinds = 85;
inline constexpr int ReminderLeads = 86;
inline constexpr int Days = 94;
} // namespace CalendarCodeList

// A dictionary text of the calendar's windows (the default when the dictionary has none).
QString CalendarText(const char* key, const char* text);

// The users and the two code lists a reminder row is shown with, read once on the connection.
class TReminderTexts
{
public:
    TReminderTexts();
    ~TReminderTexts();
    // Reads what is not read yet; AbortError when the connection fails.
    void Load(TZelDBModel* connection);
    // The text of the reminder's column: `msgtyp` and `msgtim` the captions of their values (empty
    // when missing), `usride` the user's full name ("neznámý" for an unknown user), `calalr` the
    // alarm time, `ident` the ident, `finish` "ukončeno", "odloženo" or "čeká".
    QString CellText(const TKobCalmsgItem& reminder, const QString& column) const;
    TQDMusrideList* Users() const { return m_users.get(); }
    TQDMCisvalList* Kinds() const { return m_kinds; }
    TQDMCisvalList* Leads() const { return m_leads; }

private:
    std::unique_ptr<TQDMusrideList> m_users;
    std::unique_ptr<TListCache> m_own;
    TQDMCisvalList* m_kinds = nullptr;
    TQDMCisvalList* m_leads = nullptr;
};

class TFrmItemCalmsg : public TFrmItemButtons, public TKOBItemWindow
{
    Q_OBJECT
public:
    explicit TFrmItemCalmsg(QWidget* parent = nullptr);
    ~TFrmItemCalmsg() override;

    // Binds the reminder's user, kind, lead and alarm time.
    void SetItem(TSQLItemObject* item) override;

    // --- the linker's record window ----------------------------------------------------------
    void Create(TKOBWindow* owner) override;
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;
    void SetOkEnabled(bool enabled) override;

    TPelComboBox* eusride;
    TPelComboBox* emsgtyp;
    TPelComboBox* emsgtim;
    TTvEdit* ecalalr;

private:
    TReminderTexts m_texts;
    QPointer<QWidget> m_owner;
};

// Shows the reminder in the reminder dialog over the parent; true when it closed with OK.
bool EditReminder(TKobCalmsgItem& reminder, QWidget* parent);

} // namespace beacon
