#pragma once
// The calendar dialog "Kalendář": the calendar's name, feed address, identifier, data source and
// description, its security (who may read, write, delete and create in it) and its default
// reminders, which new items of the calendar copy.
#include "calendar/dialogs/frmicalmsg.h"
#include "shell/forms/frmiparams.h"

namespace beacon {

class TKobCalmsgItem;
class TKobEvicalItem;
class TQDMComboBox;
class TQDMEdit;
class TQdmMemo;

class TFrmiEvical : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiEvical(QWidget* parent = nullptr);

    TKobEvicalItem* GetCalendar() const;
    void SetItem(TSQLItemObject* item) override;
    void ShowSheet(QWidget* sheet) override;
    void ShowReminders();
    TKobCalmsgItem* ActiveReminder() const;

    void actAddCalmsgExecute();
    void actEdiCalmsgExecute();
    void actDelCalmsgExecute();

    QWidget* tsZpravy;
    TQDMEdit* enazkal;
    TQDMEdit* eimpurl;
    TQDMEdit* ecalgid;
    TQDMComboBox* etypimp;
    TQdmMemo* edescpt;
    TTvEventGrid* GrdCalmsg;
    TTvGrdHdrList HdrCalmsg;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;

private:
    TReminderTexts m_texts;
};

} // namespace beacon
