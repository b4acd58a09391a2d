#pragma once
// The windows of invoices: the line dialog "Položka faktury", the invoice window "Faktura" (main
// page with the customer, lines with the totals, payments in the cash book, the menu "Další
// funkce..."), the list "Fakturace" and the after-save actions "Pokračování na faktuře".
//
// Lines are edited without saving: they are written with the invoice. Payments are cash-book
// documents linked to the invoice; adding one prefills it from the invoice and saves it on OK.
// "Poslat emailem" makes a correspondence e-mail with the invoice's PDF and shows it in its window;
// "Odeslat" stores it for the mail service to send, Storno drops it.
#include "modules/organizations/records/organisations.h"
#include "shell/controls/eventgrid.h"
#include "shell/controls/gridheaders.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace beacon {

class TFormReport;
class TQDMApplsComboBox;
class TQDMComboBox;
class TQDMDateEdit;
class TQDMEdit;
class TQdmMemo;
class TQDMeviorgList;
class TQDMevifakItem;
class TQDMfakpolItem;
class TQDMpendenItem;
enum class PaymentPrefill;

class TFrmifakpol : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmifakpol(QWidget* parent = nullptr);
    // Binds the editors; without VAT breakdown of the owning record the rate, the net price and
    // the VAT are hidden with their labels. The item text takes the focus.
    void SetItem(TSQLItemObject* item) override;

    TQdmMemo* enazpol;
    TQDMEdit* emnozst;
    TQDMComboBox* ejedpol;
    TQDMEdit* ecenjed;
    TQDMComboBox* eprodph;
    TQDMEdit* ecenbez;
    TQDMEdit* ehoddph;
    TQDMEdit* ecendph;
    QLabel* lprodph;
    QLabel* lpercent;
    QLabel* lcenbez;
    QLabel* lhoddph;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}
};

class TFrmievifak : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmievifak(QWidget* parent = nullptr);
    ~TFrmievifak() override;
    void SetItem(TSQLItemObject* item) override;
    // A new customer refreshes the customer's address fields; the VAT breakdown follows the totals.
    void FieldChanged(TZelField& field) override;
    void ShowSheet(QWidget* sheet) override;

    TQDMevifakItem* Invoice() const;
    // Customer: a new organisation (kind 7) in its window, saved on OK and chosen; the chosen one
    // edited in its window.
    void actAddOdbeExecute();
    void actEditOdbeExecute();
    void RefreshCustomer();
    // Lines: added and edited in the line dialog (not saved), removed; the grid follows.
    void actAddFakpolExecute();
    void actEditFakpolExecute();
    void actDelFakpolExecute();
    // The grid of lines and the VAT breakdown.
    void RefreshLines();
    void RefreshVatBreakdown();
    // Payments page: the invoice's cash-book documents in a list of parameter records with its
    // buttons ("přidat", "upravit", "odstranit", "vybrat...", "zvýraznění...", "další..."), bound
    // whenever the page is shown. "přidat" makes a new document prefilled with the due date
    // (saved on OK) and puts the cursor on it.
    void actAddPaymentExecute();
    void RefreshPayments();
    // "Další funkce...".
    void actPendenAddEditExecute();
    void actPendenExecute();
    void actPenden2Execute();
    void actTiskFakturaExecute();
    void actTiskFakturaPDFExecute();

    TQDMApplsComboBox* eodbeid;
    QPushButton* bAddOdbe;
    QPushButton* bEditOdbe;
    QLabel* ladresa;
    QLabel* ladrpsc;
    QLabel* ladrmes;
    QLabel* lfirico;
    QLabel* lfirdic;
    TQDMEdit* ecisfak;
    TQDMEdit* ekonsym;
    TQDMEdit* evarsym;
    TQDMDateEdit* edanpln;
    TQDMDateEdit* edatvys;
    TQDMDateEdit* edatspl;
    TQDMComboBox* euhrada;
    TQDMComboBox* edrufak;
    QWidget* tsPolozky;
    TTvEventGrid* GrdFakpol;
    TTvGrdHdrList HdrFakpol;
    TQDMEdit* ecenbez;
    TQDMEdit* ecencel;
    // The VAT breakdown: a row of rate, base and VAT for every rate the lines carry.
    QWidget* pnlRozpis;
    TQDMComboBox* eusedph;
    QWidget* tsPenden;
    TFrmlParams* Payments;
    QAction* actPendenAddEdit;
    QAction* actPenden;
    QAction* actPenden2;
    QAction* actTiskFaktura;
    QAction* actTiskFakturaPDF;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;

private:
    // Picks one of the documents in a list window; links it to the invoice and saves it.
    void LinkChosenPayment(TSQLListObject& documents);
    std::unique_ptr<TQDMeviorgList> m_customers;
};

class TFrmlevifak : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlevifak(QWidget* parent = nullptr);
    void BindList(TQDMParametryList* list) override;
    // The customer's name for `odbeid`, the amount with " Kč".
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    TQDMevifakItem* ActiveInvoice() const;
    // The first payment of the active invoice, or a new one prefilled from it; saved on OK.
    void actAddpendenExecute();
    // The print of the active invoice as a child window.
    void ActFakturaExecute();
    // The after-save actions of the active invoice, modally.
    void actOtherActionsExecute();

    QAction* actAddpenden;
    QAction* actFaktura;
    QAction* actOtherActions;

private:
    TOrganisationNames m_customerNames;
};

// What comes after an invoice is stored. The main window opens it (by its registered name) once a
// new issued invoice is stored; the list opens it for the invoice in the active row.
class TFrmIDoEvifak : public TFrmCustom, public TKOBItemWindow
{
    Q_OBJECT
public:
    explicit TFrmIDoEvifak(QWidget* parent = nullptr);
    explicit TFrmIDoEvifak(TQDMevifakItem& invoice, QWidget* parent = nullptr);
    ~TFrmIDoEvifak() override;

    // --- the linker's record window: the invoice it goes on with -------------------------------
    void Create(TKOBWindow* owner) override;
    void SetItem(TSQLItemObject* item) override;
    void SetOkEnabled(bool) override {}
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;

    TQDMevifakItem& Invoice() const;
    // The invoice's report, made on first use and kept with the window.
    TFormReport& Report();
    void actPreviewExecute();
    void actPrintExecute();
    // Asks where, writes the PDF, attaches it to the invoice (saved) and opens it.
    void actPdfExecute();
    // The PDF in a private temporary folder, a correspondence e-mail with it shown in its window:
    // "Odeslat" stores it for the mail service, Storno drops it.
    void actEmailExecute();
    void actPaymentExecute();

    QLabel* lHeading;
    QPushButton* bPreview;
    QPushButton* bPrint;
    QPushButton* bPdf;
    QPushButton* bEmail;
    QPushButton* bPayment;
    QPushButton* bClose;

private:
    TQDMevifakItem* m_invoice = nullptr;
    std::unique_ptr<TFormReport> m_report;
    QPointer<QWidget> m_owner;
};

// The first payment document of the invoice shown in its window, or a new one prefilled (variant)
// when there is none; saved on OK.
void EditInvoicePayment(TQDMevifakItem& invoice, PaymentPrefill variant, TKOBWindow* parent);
// A new payment document of the invoice prefilled (variant) and shown in its window; saved on OK.
// The document, or nullptr when it was not stored.
TQDMpendenItem* AddPaymentDocument(TQDMevifakItem& invoice, PaymentPrefill variant, TKOBWindow* parent);
// The invoice PDF written to the path and attached to the invoice (saved in one bracket).
void SaveInvoicePdf(TQDMevifakItem& invoice, TFormReport& report, const QString& path);
// The correspondence e-mail of the invoice with its PDF (the PDF attached to the invoice too). Shown
// in its window, it is stored when the window ends with "Odeslat" and dropped on Storno; not shown,
// it is stored at once. Its ident, 0 when it was not stored.
int SendInvoiceByEmail(TQDMevifakItem& invoice, TFormReport& report, bool showWindow);

// The windows above under their names for the object linker (the after-save actions as
// "TFrmIDoEvifak", which the main window opens after a new issued invoice).
void RegisterInvoiceForms();

} // namespace beacon
