#pragma once
// The windows of invoices: the line dialog "Položka faktury", the invoice window "Faktura" (main
// page with the customer, lines with the totals, payments in the cash book, the menu "Další
// funkce..."), the list "Fakturace" and the after-save actions "Pokračování na faktuře".
//
// Lines are edited without saving: they are written with the invoice. Payments are cash-book
// documents linked to the invoice; adding one prefills it from the invoice and saves it on OK.
// "Poslat emailem" makes a correspondence e-mail with the invoice's PDF, saved at once for the
// mail service to send, and shows it in its window.
#include "shell/controls/eventgrid.h"
#include "shell/controls/gridheaders.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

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
    // Stores; a new issued invoice then gets its after-save actions (AfterNewIssuedSaved).
    void StoreItem(TSQLItemObject& item) override;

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
    // Payments page: a new document prefilled with the due dates (saved on OK), the active one
    // edited (saved on OK), the active one unlinked from the invoice (saved).
    void actAddPaymentExecute();
    void actEditPaymentExecute();
    void actDelPaymentExecute();
    void RefreshPayments();
    // "Další funkce...".
    void actPendenAddEditExecute();
    void actPendenExecute();
    void actPenden2Execute();
    void actTiskFakturaExecute();
    void actTiskFakturaPDFExecute();

    // What follows the first save of an issued invoice: by default the after-save actions window.
    static std::function<void(TQDMevifakItem&, QWidget*)>& AfterNewIssuedSaved();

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
    TTvEventGrid* GrdPenden;
    TTvGrdHdrList HdrPenden;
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
    std::map<int, QString> m_customerNames;
    bool m_namesRead = false;
};

class TFrmIDoEvifak : public TFrmCustom
{
    Q_OBJECT
public:
    explicit TFrmIDoEvifak(TQDMevifakItem& invoice, QWidget* parent = nullptr);
    ~TFrmIDoEvifak() override;

    // The invoice's report, made on first use and kept with the window.
    TFormReport& Report();
    void actPreviewExecute();
    void actPrintExecute();
    // Asks where, writes the PDF, attaches it to the invoice (saved) and opens it.
    void actPdfExecute();
    // The PDF in a private temporary folder, a correspondence e-mail with it saved for the mail
    // service, shown in its window.
    void actEmailExecute();
    void actPaymentExecute();

    QPushButton* bPreview;
    QPushButton* bPrint;
    QPushButton* bPdf;
    QPushButton* bEmail;
    QPushButton* bPayment;
    QPushButton* bClose;

private:
    TQDMevifakItem& m_invoice;
    std::unique_ptr<TFormReport> m_report;
};

// The first payment document of the invoice shown in its window, or a new one prefilled (variant)
// when there is none; saved on OK.
void EditInvoicePayment(TQDMevifakItem& invoice, PaymentPrefill variant, TKOBWindow* parent);
// A new payment document of the invoice prefilled (variant) and shown in its window; saved on OK.
// The document, or nullptr when it was not stored.
TQDMpendenItem* AddPaymentDocument(TQDMevifakItem& invoice, PaymentPrefill variant, TKOBWindow* parent);
// The invoice PDF written to the path and attached to the invoice (saved in one bracket).
void SaveInvoicePdf(TQDMevifakItem& invoice, TFormReport& report, const QString& path);
// The correspondence e-mail of the invoice with its PDF, saved in one bracket; its ident.
int SendInvoiceByEmail(TQDMevifakItem& invoice, TFormReport& report, bool showWindow);

// The windows above under their names for the object linker.
void RegisterInvoiceForms();

} // namespace beacon
