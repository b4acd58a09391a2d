#pragma once
// The windows of work reports: the report dialog "Výkaz práce", the list of reports with the
// records of the current one below it (and its print), and the filter by worker and days that
// the main window's action "Výkaz práce" opens first.
//
// The dialog edits one report: its linked records (Delete removes the one under the cursor), its
// workers (picking a user in "určeno pro:" adds one; the first also names the work and its unit),
// what was done, how much, for what price (shown only with the prices right), and when, each time
// as a day and a time of day from code list 31. Records come to a report from the windows of the
// records themselves (NewWorkReportForRecords) or here, an order found by its number or by the
// number of a product joined to it ("přidat").
#include "shell/forms/frmitem.h"
#include "shell/forms/frmlist.h"
#include "linker/classregistry.h"

#include <QHash>

#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace beacon {

class TFormReport;
class TQDMPaymenItem;
class TQDMPaymenList;
class TQDMusrideList;
class TTvEdit;
class TPelComboBox;
enum class TWorkReportSearch;

class TFrmipaymen : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmipaymen(QWidget* parent = nullptr);
    ~TFrmipaymen() override;

    TQDMPaymenItem* Report() const;
    void SetItem(TSQLItemObject* item) override;
    // The start or the end changed: the day and time controls follow.
    void FieldChanged(TZelField& field) override;

    // A user picked in "určeno pro:" becomes a worker; the combo returns to its empty item.
    void AddWorker(int user);
    // "přidat": the order the typed order (or product) number finds becomes a link; a number that
    // finds nothing says so and adds nothing.
    void AddOrder(TWorkReportSearch search);
    void RefreshLinks();
    void RefreshWorkers();
    // The day and time controls of the start (or end) into the report; OK does it for both, so
    // the report stores the times the window shows (an end not known yet shows the start).
    void StoreTime(bool start);

    QLineEdit* eciszak;
    QLineEdit* eciskom;
    QPushButton* btnZakazka;
    QPushButton* btnProdukt;
    QTableWidget* GrdZakazky;
    QTableWidget* GrdUsers;
    QComboBox* cUsride;
    TTvEdit* enazpol;
    TTvEdit* emnopol;
    TPelComboBox* ejedpol;
    TTvEdit* ejedcen;
    TTvEdit* ecelcen;
    QDateEdit* dplatod;
    QDateEdit* dplatdo;
    QComboBox* tplatod;
    QComboBox* tplatdo;
    std::vector<QWidget*> PriceControls;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowTimes();
    std::unique_ptr<TQDMusrideList> m_users;
    std::unique_ptr<TSQLListObject> m_units;
    bool m_showing = false;
};

// The list of reports with the records of the current report.
class TFrmlpaymen : public TFrmListObject, public TKOBListWindow
{
    Q_OBJECT
public:
    explicit TFrmlpaymen(QWidget* parent = nullptr);

    void SetList(TSQLListObject* list) override;
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;
    void InitList() override;
    QString GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item) override;
    void actEditExecute() override;

    TQDMPaymenItem* CurrentReport() const;
    // The records of the current report in the lower grid.
    void RefreshLinks();
    // "Výkaz": the current report in its dialog, stored on OK.
    void actVykazExecute();
    // "Zakázka": the record of the current lower row in its own window, stored on OK.
    void actZakazkaExecute();
    // "Tisk" / "Seznam": the print of the list.
    void actPrintExecute();

    QTableWidget* GrdLinks;
    QAction* actVykaz;
    QAction* actZakazka;
    QAction* actPrint;

private:
    // Captions of the units (code list 25) and of the object types (code list 7).
    QHash<int, QString> m_units;
    QHash<int, QString> m_types;
};

// The filter of the main window's "Výkaz práce": worker (empty for everyone), from and to, bound to
// the global object's `prnusr`, `prn_od` and `prn_do`.
class TFrmChoseUsride : public TFrmItemButtons, public TKOBItemWindow
{
    Q_OBJECT
public:
    explicit TFrmChoseUsride(QWidget* parent = nullptr);
    ~TFrmChoseUsride() override;
    void SetItem(TSQLItemObject* item) override;
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;
    void SetOkEnabled(bool enabled) override;

    TPelComboBox* cUsride;
    QDateEdit* dOd;
    QDateEdit* dDo;

private:
    std::unique_ptr<TSQLListObject> m_users;
};

// Shows the report in the dialog; on OK saves it (row, links, workers) in one bracket. A failed save
// is rolled back and shown; false then, as for Storno.
bool EditWorkReport(TQDMPaymenItem& report, QWidget* parent);
// A new report linked to the records (of one object type) in the dialog, saved on OK.
bool NewWorkReportForRecords(TZelDBModel& connection, const std::vector<int>& idents, int objectType, QWidget* parent);
// Fills the report window with the print of the list ("vykaz.ar").
void FillWorkReportPrint(TFormReport& report, TQDMPaymenList& list);

// Registers TFrmlpaymen and TFrmChoseUsride under their names (the main window finds them so).
void RegisterWorkReportFormClasses();

} // namespace beacon
