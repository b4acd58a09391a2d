#pragma once
// The cash book's windows: the document dialog "Položka peněžního deníku" and the list window
// "Peněžní deník" with its menus Banka (statement imports), Tisk (receipt, list of documents,
// statement) and Převody (between the cash desk and the bank).
//
// The dialog shows the document's main values (with the worker of a worker's document), its
// details and its note on pages of their own beside the generic pages; its "Akce" menu finds the invoice the document pays ("Najít fakturu":
// the invoices no document pays yet, or the one the document names, in the invoices' list window
// to pick from) and prints the receipt.
#include "modules/organizations/records/organisations.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

class QAction;
class QMenu;

namespace beacon {

class TQDMpendenItem;
class TQDMpendenList;
class TPelComboBox;
class TSQLListObject;

class TFrmipenden : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmipenden(QWidget* parent = nullptr);
    ~TFrmipenden() override;

    TQDMpendenItem* Document() const;

    // "Najít fakturu": the invoice list window over the invoices the statement names, modally; the
    // picked invoice becomes `evifak`. A program without the invoices' windows says so.
    void actFindfakExecute();
    // "Tisk dokladu": the receipt of the document.
    void actDokladExecute();

    QWidget* tsPodrobnosti;
    QWidget* tsPoznamka;
    TPelComboBox* eevifir;
    QAction* actFindfak;
    QAction* actDoklad;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;

private:
    QWidget* m_main = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_note = nullptr;
    // The organisations the firm combo offers (`apvorg`), read once per dialog.
    std::unique_ptr<TSQLListObject> m_organisations;
    // The staff the worker combo of a worker's document offers (`apvkon`), read per record.
    std::unique_ptr<TSQLListObject> m_workers;
};

class TFrmlpenden : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlpenden(QWidget* parent = nullptr);
    ~TFrmlpenden() override;

    void SetList(TSQLListObject* list) override;
    // The organisation's name in the column "firma".
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    TQDMpendenList* Documents() const;

    // Banka > ČSOB: the statement file chosen ("*.txt") imported into the list.
    void actCSOBExecute();
    void actCSOB2Execute();
    // Tisk.
    void actTiskDokladExecute();
    void actSeznamExecute();
    void actDenikExecute();
    // Převody: the day ("datum prevodu") and the amount ("castka") asked, then both documents.
    void actPrevodNaBankuExecute();
    void actPrevodNaHotovostExecute();

    QMenu* mBanka;
    QMenu* mTisk;
    QMenu* mPrevody;
    QAction* actCSOB;
    QAction* actCSOB2;
    QAction* actTiskDoklad;
    QAction* actSeznam;
    QAction* actDenik;
    QAction* actPrevodNaBanku;
    QAction* actPrevodNaHotovost;

private:
    void Import(int format);
    void Transfer(int direction);
    TOrganisationNames m_names;
};

// TFrmipenden and TFrmlpenden for the object linker; a second call does nothing.
void RegisterCashBookForms();

} // namespace beacon
