#pragma once
// The windows of organisations and their contacts: the contact dialog "Kontakt", the short
// organisation dialog "Firma" (the name only, for an organisation made from inside another window),
// the full organisation dialog "Organizace" with its contacts, map location, pictures,
// correspondence, files, tasks and security, and the organisation list.
//
// The contacts and the correspondence grids show the organisation's child lists (loaded on first
// use with the current user's read rights); adding and editing go through the object linker and
// are saved on OK, removing marks the row removed until the organisation is saved.
//
// The logo and the signature are stored files of kinds 5 and 6. A chosen file is read as a picture
// before it replaces the stored one: a file that is no picture is refused with a message and the
// stored picture stays.
#include "shell/controls/eventgrid.h"
#include "shell/controls/gridheaders.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

class QFormLayout;
class QLabel;
class QLineEdit;

namespace beacon {

class TQDMEdit;
class TQdmMemo;
class TQDMComboBox;
class TQDMeviorgItem;
class TGPSBrowser;

// A record window with the actions "přidat...", "odebrat" and "upravit..." and no handlers of its
// own: the base of the contact dialog.
class TFrmiparamsZaktsk : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiparamsZaktsk(const QString& name = QStringLiteral("FrmiparamsZaktsk"), QSize designSize = QSize(480, 380),
                               QWidget* parent = nullptr);
    QAction* actAdd;
    QAction* actDel;
    QAction* actEdit;

protected:
    // Module dialogs bring their own editors.
    void FillMainSheet(TQDMParametryItem&) override {}
};

class TFrmiEvikon : public TFrmiparamsZaktsk
{
    Q_OBJECT
public:
    explicit TFrmiEvikon(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;

    TQDMEdit* ejmepri;
    TQDMComboBox* etypkon;
    TQDMEdit* efirema;
    TQDMEdit* efirtel;
    TQDMEdit* efirmob;
    TQDMEdit* esoumob;
    TQdmMemo* epoznam;
};

class TFrmiEviorg_basic : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiEviorg_basic(const QString& name = QStringLiteral("FrmiEviorg_basic"), QSize designSize = QSize(460, 200),
                               QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    TQDMeviorgItem* Organisation() const;

    TQDMEdit* enazfir;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}
    // The form of the main page: the full dialog adds its rows to it.
    QFormLayout* m_mainForm;
    bool m_fullDialog = false;
};

class TFrmieviorg : public TFrmiEviorg_basic
{
    Q_OBJECT
public:
    explicit TFrmieviorg(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    void ShowSheet(QWidget* sheet) override;

    // Contacts: a new one through the linker (saved on OK), the one in the active row edited
    // (saved on OK) or removed; the grid follows each.
    void actAddKonExecute();
    void ActEditKonExecute();
    void actDelKonExecute();
    void RefreshContacts();
    // Correspondence: a new row of the organisation (label 8) when the user may create one,
    // the active row edited (saved on OK) or removed.
    void actAddEviposExecute();
    void actEditEviposExecute();
    void actDelEviposExecute();
    void RefreshCorrespondence();
    // The map browser goes to the location text.
    void actGPSFindExecute();
    // A JPEG chosen on disk becomes the logo (kind 5) or signature (kind 6); a file that is no
    // picture is refused.
    void actLogoExecute();
    void actSignatureExecute();
    void LoadPictures();
    // The prints of the record.
    void actPrnKontaktyExecute();
    void actPrnObalkaExecute();

    QWidget* tsKontakty;
    QWidget* tsGPS;
    QWidget* tsGrafika;
    QWidget* tsKorespondence;
    TQDMComboBox* etypfir;
    TQDMEdit* eadresa;
    TQDMEdit* eadrmes;
    TQDMEdit* eadrpsc;
    TQDMComboBox* elokokr;
    TQDMComboBox* elokkrj;
    TQDMEdit* eznafir;
    TQDMEdit* efirico;
    TQDMEdit* efirdic;
    TQDMEdit* efirfax;
    TQDMEdit* euctcis;
    TQDMComboBox* euctban;
    TQDMComboBox* epladph;
    TTvEventGrid* GrdKon;
    TTvGrdHdrList HdrKon;
    TTvEventGrid* GrdPos;
    TTvGrdHdrList HdrPos;
    TQDMEdit* egpsloc;
    QLabel* lGpsHint;
    QLabel* iLogo;
    QLabel* iSignature;
    TQdmMemo* efaktzl;
    QAction* actPrnKontakty;
    QAction* actPrnObalka;
    // Made when the map page is first shown (it carries the web engine).
    TGPSBrowser* GPSBrowser = nullptr;

protected:
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;

private:
    void ChangePicture(int kind);
    // The row's record of a child list (row counted from 1), or nullptr.
    static TQDMParametryItem* RowRecord(TSQLListObject& list, int row);
};

// The organisation window the list opens: the full dialog on the page shown before.
class TFrmieviorg_files : public TFrmieviorg
{
    Q_OBJECT
public:
    explicit TFrmieviorg_files(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
};

class TFrmleviorg : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmleviorg(QWidget* parent = nullptr);
    void BindList(TQDMParametryList* list) override;
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    // The prints of the record in the active row, shown as child windows.
    void actObalkaPodlouhlaExecute();
    void actPrnFirmaExecute();

    QMenu* mTisk;
    QAction* actObalkaPodlouhla;
    QAction* actPrnFirma;
};

// The classes above (and the correspondence windows) under their names for the object linker.
void RegisterOrganizationForms();

} // namespace beacon
