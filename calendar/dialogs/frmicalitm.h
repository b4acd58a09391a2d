#pragma once
// The event dialog "Úloha" of calendar items, the scope dialog "Provedení změn" and the editing of
// one occurrence of an item (EditOccurrence in calendardialogs.h).
//
// The dialog shows the item's start and end each split into a date and a time of day (code list
// 31, half hours), kept in four fields of its own; a change of either part joins the two into the
// item's parameter. The item rounds its start to the half hour and keeps its length, then calls
// the dialog back, which splits the item's values again, so the editors always show what the item
// holds. Times are wall-clock times (a 9:00 stays 9:00 across a change of daylight saving).
//
// OK refuses an end before the start, a weekly repetition without a day and a repetition whose
// period is below 1, with a message, before the item's own validation; nothing is stored then.
#include "calendar/dialogs/frmicalmsg.h"
#include "db/fields.h"
#include "shell/forms/frmiparams.h"

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace beacon {

class TGPSBrowser;
class TKobCalitmItem;
class TKobCalmsgItem;
class TKobEvicalCreateList;
class TQDMApplsComboBox;
class TQDMComboBox;
class TQDMDateEdit;
class TQDMEdit;
class TQdmMemo;
class TTvBitCheckBox;

// The print of an item (with or without the map pictures) belongs to the calendar's prints: the
// program installs it; without it the two print actions are hidden.
using TCalendarItemPrint = std::function<void(TKobCalitmItem& item, bool withMap, QWidget* parent)>;
void SetCalendarItemPrint(TCalendarItemPrint print);

// The text of the item's length: "%s hodin" under a day, "%d den, %s hodin", "%d dny, %s hodin",
// "%d dnů, %s hodin" (translated), the hours being the rest rounded to the half hour.
QString DurationText(qint64 lengthSeconds);

class TFrmiCalitm : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiCalitm(QWidget* parent = nullptr);
    ~TFrmiCalitm() override;

    TKobCalitmItem* GetCalitm() const;
    void SetItem(TSQLItemObject* item) override;
    void FieldChanged(TZelField& field) override;
    void ShowSheet(QWidget* sheet) override;
    TModalResult FormClose() override;

    void SplitDates();
    void ShowDuration();
    void ShowPeriodPage();
    void ShowReminders();
    // The place's coordinates from the map page.
    void StoreGPS(double x, double y, const QString& text);
    // The checks of OK beyond the item's own; the message, or an empty text when the item may go.
    QString CheckEntries();
    // The calendars the user may create items in, loaded on first use.
    TKobEvicalCreateList& GetCreateCalendars();
    // A task of a business record (after SetItem): its subject fixed and no recurrence page; one
    // that follows a date of its record keeps its dates and times too.
    void ShowAsRecordTask(bool followsDate);

    void actAddCalmsgExecute();
    void actEdiCalmsgExecute();
    void actDelCalmsgExecute();
    void actGPSLOCExecute();
    void actPrnTaskExecute();
    void actPrnTaskOutMapExecute();
    TKobCalmsgItem* ActiveReminder() const;

    QWidget* tsMapa;
    QWidget* tsOpakovani;
    QWidget* tsZpravy;
    TQDMApplsComboBox* eCalendar;
    TQDMEdit* esubjec;
    TQDMEdit* ewheris;
    TQDMComboBox* estazan;
    TQdmMemo* edescpt;
    TQDMDateEdit* edplatod;
    TPelComboBox* etplatod;
    TQDMDateEdit* edplatdo;
    TPelComboBox* etplatdo;
    QLabel* eDurati;
    TGPSBrowser* GPS = nullptr; // made when the map page is first shown
    TQDMComboBox* ereptyp;
    TQDMEdit* erepper;
    TQDMDateEdit* erepend;
    TQDMComboBox* etyppla;
    QStackedWidget* nperiods;
    std::vector<TTvBitCheckBox*> DayBoxes;   // pondělí .. neděle
    std::vector<TTvBitCheckBox*> MonthBoxes; // bits 10, 11
    TTvEventGrid* GrdCalmsg;
    TTvGrdHdrList HdrCalmsg;
    QAction* actAddCalmsg;
    QAction* actEdiCalmsg;
    QAction* actDelCalmsg;
    QAction* actGPSLOC;
    QAction* actPrnTask;
    QAction* actPrnTaskOutMap;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;

private:
    void SplitDate(const char* param, TZelField& datePart, TZelField& timePart);
    void JoinDate(const char* param, TZelField& datePart, TZelField& timePart);
    void DateTimePartChanged(TZelField& field);
    void OkRequested();

    TZelFields m_parts;
    bool m_joining = true;
    std::unique_ptr<TKobEvicalCreateList> m_createCalendars;
    TReminderTexts m_texts;
    std::unique_ptr<TListCache> m_own;
    QVBoxLayout* m_mapLayout = nullptr;
};

// "Provedení změn": where a change of a repeating item applies.
class TFrmiCalitmChose : public TFrmItem
{
    Q_OBJECT
public:
    explicit TFrmiCalitmChose(QWidget* parent = nullptr);
    // The scope chosen (OccurrenceScope): 0 until a button is pressed.
    int Result() const { return m_result; }
    void Choose(int scope);

    QLabel* lCaption;
    QPushButton* bAll;
    QPushButton* bLater;
    QPushButton* bThis;
    QPushButton* bCancel;

private:
    int m_result = 0;
};

} // namespace beacon
