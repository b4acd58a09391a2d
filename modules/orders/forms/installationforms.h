#pragma once
// The windows of installations and complaints:
//
//   TFrmievizakBlank    an order with its customer ("Zakázka"): the customer combo with its
//                       address, "přidat..." and "upravit..."
//   TFrmievizakDenik    adds the diary page "Vý&kaz" and the cash page "&Výdaje/příjmy" (advances
//                       paid out and the settlement received, with their totals and the receipt
//                       of an entry)
//   TFrmievizakMontaz   the installation ("Montáž"): address, dates, prices and the two work texts
//                       side by side
//   TFrmiEvimon         a diary row ("Montážní deník"); "přidat..." picks the worker in the
//                       organisation tree
//   TFrmlRQMmontaz      the list "Montáže"
//
// Diary rows and cash entries are made and edited in memory and stored with the order. The worker
// picked in the tree is the employee of the chosen node: a folder or anything that is not a stored
// contact picks nothing and the previous worker stays.
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

namespace beacon {

class TQDMApplsComboBox;
class TQDMeviorgList;
class TQDMevikonList;
class TKOBEvizakBlankItem;
class TRQMEvizakDenikItem;
class TRQMEvimonItem;
class TRQMTreeItem;

class TFrmievizakBlank : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmievizakBlank(const QString& name = QStringLiteral("FrmievizakBlank"), QWidget* parent = nullptr);
    ~TFrmievizakBlank() override;
    void SetItem(TSQLItemObject* item) override;
    TKOBEvizakBlankItem* BlankOrder() const;
    // The customer's details follow every change of `evifir` (a pick, a typed name, a new one).
    void FieldChanged(TZelField& field) override;
    void RefreshCustomer();
    // "přidat...": a new organisation, chosen once stored; "upravit...": the chosen one.
    void actAddCustomerExecute();
    void actEditCustomerExecute();

    TQDMApplsComboBox* eevifir;
    QPushButton* bAddCustomer;
    QPushButton* bEditCustomer;
    QLabel* ladresa;
    QLabel* ladrpsc;
    QLabel* ladrmes;
    QLabel* lfirico;
    QLabel* lfirdic;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}
    // The main page's layout, where derived windows add their rows.
    QLayout* MainLayout() const;
    void ReloadCustomers();

private:
    std::unique_ptr<TQDMeviorgList> m_customers;
};

class TFrmievizakDenik : public TFrmievizakBlank
{
    Q_OBJECT
public:
    explicit TFrmievizakDenik(const QString& name = QStringLiteral("FrmievizakDenik"), QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    void ShowSheet(QWidget* sheet) override;
    TRQMEvizakDenikItem* DiaryOrder() const;
    void RefreshDiary();
    void RefreshCash();

    void actAddRowExecute();
    void actEditRowExecute();
    void actRemoveRowExecute();
    void actAdvanceExecute();
    void actSettleExecute();
    void actEditEntryExecute();
    // "tisk dokladu": the receipt of the current cash entry (the worker's receipt), modal.
    void actReceiptExecute();
    // Asks for the colour of an installation with cash entries, then the record window's OK.
    void actDiaryOKExecute();

    QWidget* tsDiary;
    QWidget* tsCash;
    QTableWidget* GrdDiary;
    QTableWidget* GrdCash;
    QLabel* lcelpri;
    QLabel* lcelvyd;

private:
    void NewEntry(bool advance);
};

class TFrmievizakMontaz : public TFrmievizakDenik
{
    Q_OBJECT
public:
    explicit TFrmievizakMontaz(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;

private:
    QWidget* m_fields = nullptr;
};

class TFrmiEvimon : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiEvimon(QWidget* parent = nullptr);
    ~TFrmiEvimon() override;
    void SetItem(TSQLItemObject* item) override;
    // "přidat...": the organisation tree as a picker; a stored contact of the chosen node becomes
    // the worker.
    void actPickWorkerExecute();
    // How the tree is shown (tests replace it): the node chosen with "Vybrat", or nullptr.
    std::function<TRQMTreeItem*(QWidget* parent, TRQMTreeItem& root)> PickNode;

    TQDMApplsComboBox* eevikon;
    QPushButton* bPickWorker;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}

private:
    void ReloadWorkers();
    std::unique_ptr<TQDMevikonList> m_workers;
    QWidget* m_fields = nullptr;
};

class TFrmlRQMmontaz : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlRQMmontaz(QWidget* parent = nullptr);
    // The customer's name for `evifir`.
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
};

class TFormReport;

// The installation sheet ("ml.ar"): the order with the own firm ("t" + parameter) and the customer
// ("f"), a band per diary row with the worker's parameters under "k" (his name: "kjmepri"), four
// empty rows and the work texts.
void FillInstallationSheet(TFormReport& report, TRQMEvizakDenikItem& order);
// The settlement ("ML-vyuctovani.AR"): the materials received entry by entry and the
// recapitulation of ComputeSettlement, numbers in the program's own text form.
void FillSettlementReport(TFormReport& report, TRQMEvizakDenikItem& order);
// Both in a modal report window.
void CreateInstallationSheet(TRQMEvizakDenikItem& order);
void CreateSettlementReport(TRQMEvizakDenikItem& order);

// The windows of installations, complaints and diary rows in the class registry (a second call does
// nothing).
void RegisterInstallationForms();

} // namespace beacon
