/*
 * Builds the contact dialog, the short and full organisation dialogs and the organisation list,
 * then registers them under their class names. Each constructor creates its controls with
 * component names, lays them out and hides or inserts pages. SetItem then binds each editor to the
 * record parameter named like it without the leading "e". Until SetItem has run, GetItem and
 * Organisation give nothing, so every action returns early. The two grids read the organisation's
 * contact and correspondence lists through OnGetCellData, with row counts set by the Refresh
 * methods after each change or page switch. Button and menu handlers run inside RunShowingError.
 */
#include "modules/organizations/forms/organisationforms.h"

#include "base/uiservices.h"
#include "linker/objectlinker.h"
#include "modules/organizations/forms/correspondenceforms.h"
#include "modules/organizations/forms/organisationprints.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"
#include "records/storedfiles.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/formpieces.h"
#include "shell/forms/frmreport.h"
#include "shell/gps/gpsbrowser.h"

#include <QAction>
#include <QBuffer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {


// The message actAddEviposExecute shows when a new correspondence row lacks the create right.
const QString kNoCreateRight = QStringLiteral("Nemáte oprávnění pro vkládání nových záznamů");

// Points the editor at the record parameter with the given Latin-1 name; BindCombo does the same
// for a combo box.
void BindEdit(TQDMEdit* edit, TQDMParametryItem& record, const char* name)
{
    edit->SetParam(record.ParamByName(QString::fromLatin1(name)));
}
void BindCombo(TQDMComboBox* combo, TQDMParametryItem& record, const char* name)
{
    combo->SetParam(record.ParamByName(QString::fromLatin1(name)));
}

// The picture of a stored file of the record, or a null image (a file that cannot be read as a
// picture is shown as none).
QImage StoredPicture(TQDMParametryItem& record, int kind)
{
    // An AbortError raised while the file is found or read gives a null image, so a broken stored
    // file only shows the placeholder.
    try {
        // No stored file of this kind means no picture.
        TQDMstoragItem* file = record.GetFiles().FindByType(kind);
        if (!file)
            return {};
        // The stored contents are written into a byte array in memory, so QImage can decode them
        // from there.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        file->WriteContentsTo(buffer);
        // Empty contents are treated as no picture and are not decoded.
        if (bytes.isEmpty())
            return {};
        // QImage::fromData returns a null image when the bytes are in no format Qt can read.
        return QImage::fromData(bytes);
    } catch (const AbortError&) {
        return {};
    }
}

// A null image clears the label and shows the "(bez obrázku)" placeholder. Any other image is
// scaled to fit the label with its aspect ratio kept: a 440×110 picture in the 220×110 label
// becomes 220×55.
void ShowPicture(QLabel* label, const QImage& image)
{
    if (image.isNull()) {
        label->setPixmap(QPixmap());
        label->setText(QStringLiteral("(bez obrázku)"));
        return;
    }
    label->setPixmap(QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

// --- TFrmiparamsZaktsk ---------------------------------------------------------------------------

TFrmiparamsZaktsk::TFrmiparamsZaktsk(const QString& name, QSize designSize, QWidget* parent)
    : TFrmiparamsSheets(name, designSize, parent)
{
    // The three actions are parented to the window and named for lookup; nothing here connects
    // them to handlers.
    setWindowTitle(QStringLiteral("Úkoly"));
    const auto action = [this](const char* name, const QString& text) {
        auto* made = new QAction(text, this);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    actAdd = action("actAdd", QStringLiteral("přidat..."));
    actDel = action("actDel", QStringLiteral("odebrat"));
    actEdit = action("actEdit", QStringLiteral("upravit..."));
}

// --- TFrmiEvikon ---------------------------------------------------------------------------------

TFrmiEvikon::TFrmiEvikon(QWidget* parent)
    : TFrmiparamsZaktsk(QStringLiteral("FrmiEvikon"), QSize(480, 380), parent)
    , ejmepri(Named<TQDMEdit>(tsMain, "ejmepri"))
    , etypkon(Named<TQDMComboBox>(tsMain, "etypkon"))
    , efirema(Named<TQDMEdit>(tsMain, "efirema"))
    , efirtel(Named<TQDMEdit>(tsMain, "efirtel"))
    , efirmob(Named<TQDMEdit>(tsMain, "efirmob"))
    , esoumob(Named<TQDMEdit>(tsMain, "esoumob"))
    , epoznam(Named<TQdmMemo>(tsMain, "epoznam"))
{
    // All seven editors go into one form on the main page; they are bound to the record only in
    // SetItem.
    setWindowTitle(QStringLiteral("Kontakt"));
    auto* form = new QFormLayout(tsMain);
    form->addRow(QStringLiteral("Jméno a příjmení:"), ejmepri);
    form->addRow(QStringLiteral("Typ kontaktu:"), etypkon);
    form->addRow(QStringLiteral("eMail:"), efirema);
    form->addRow(QStringLiteral("Tel.:"), efirtel);
    form->addRow(QStringLiteral("Mobil:"), efirmob);
    form->addRow(QStringLiteral("Soukromý mobil:"), esoumob);
    form->addRow(QStringLiteral("Poznámka:"), epoznam);
    // The contact dialog shows no files or security pages.
    PC->setTabVisible(PC->indexOf(tsFiles), false);
    PC->setTabVisible(PC->indexOf(tsSecurity), false);
}

void TFrmiEvikon::SetItem(TSQLItemObject* item)
{
    // The base SetItem runs first so that GetItem returns the new record before the editors are
    // bound.
    TFrmiparamsZaktsk::SetItem(item);
    TQDMParametryItem& record = *GetItem();
    BindEdit(ejmepri, record, "jmepri");
    BindCombo(etypkon, record, "typkon");
    BindEdit(efirema, record, "firema");
    BindEdit(efirtel, record, "firtel");
    BindEdit(efirmob, record, "firmob");
    BindEdit(esoumob, record, "soumob");
    epoznam->SetParam(record.ParamByName(QStringLiteral("poznam")));
    // The caption of the record is appended to "Kontakt - ".
    setWindowTitle(QStringLiteral("Kontakt - ") + record.GetCaption());
}

// --- TFrmiEviorg_basic ---------------------------------------------------------------------------

TFrmiEviorg_basic::TFrmiEviorg_basic(const QString& name, QSize designSize, QWidget* parent)
    : TFrmiparamsSheets(name, designSize, parent)
    , enazfir(Named<TQDMEdit>(tsMain, "enazfir"))
    , m_mainForm(new QFormLayout(tsMain))
{
    // The short dialog shows only the name; the files, security and tasks pages are hidden here
    // and shown again by the full dialog.
    setWindowTitle(QStringLiteral("Firma"));
    m_mainForm->addRow(QStringLiteral("Název firmy:"), enazfir);
    for (QWidget* page : {tsFiles, tsSecurity, tsUkoly})
        PC->setTabVisible(PC->indexOf(page), false);
}

void TFrmiEviorg_basic::SetItem(TSQLItemObject* item)
{
    // The base call may make the tasks page visible again, which is why it is hidden again below
    // unless m_fullDialog is set.
    TFrmiparamsSheets::SetItem(item);
    BindEdit(enazfir, *GetItem(), "nazfir");
    // The short dialog keeps its pages hidden; the base shows the tasks page where it may.
    if (!m_fullDialog)
        PC->setTabVisible(PC->indexOf(tsUkoly), false);
}

TQDMeviorgItem* TFrmiEviorg_basic::Organisation() const
{
    // Returns nullptr when no record is set or the record is not an organisation; every caller
    // checks for this.
    return dynamic_cast<TQDMeviorgItem*>(GetItem());
}

// --- TFrmieviorg ---------------------------------------------------------------------------------

TFrmieviorg::TFrmieviorg(QWidget* parent)
    : TFrmiEviorg_basic(QStringLiteral("Frmieviorg"), QSize(680, 470), parent)
    , tsKontakty(new QWidget)
    , tsGPS(new QWidget)
    , tsGrafika(new QWidget)
    , tsKorespondence(new QWidget)
    , etypfir(Named<TQDMComboBox>(tsMain, "etypfir"))
    , eadresa(Named<TQDMEdit>(tsMain, "eadresa"))
    , eadrmes(Named<TQDMEdit>(tsMain, "eadrmes"))
    , eadrpsc(Named<TQDMEdit>(tsMain, "eadrpsc"))
    , elokokr(Named<TQDMComboBox>(tsMain, "elokokr"))
    , elokkrj(Named<TQDMComboBox>(tsMain, "elokkrj"))
    , eznafir(Named<TQDMEdit>(tsMain, "eznafir"))
    , efirico(Named<TQDMEdit>(tsMain, "efirico"))
    , efirdic(Named<TQDMEdit>(tsMain, "efirdic"))
    , efirfax(Named<TQDMEdit>(tsMain, "efirfax"))
    , euctcis(Named<TQDMEdit>(tsMain, "euctcis"))
    , euctban(Named<TQDMComboBox>(tsMain, "euctban"))
    , epladph(Named<TQDMComboBox>(tsMain, "epladph"))
    , GrdKon(Named<TTvEventGrid>(tsKontakty, "GrdKon"))
    , GrdPos(Named<TTvEventGrid>(tsKorespondence, "GrdPos"))
    , egpsloc(Named<TQDMEdit>(tsGPS, "egpsloc"))
    , lGpsHint(new QLabel(QStringLiteral("text lokalizace může obsahovat město s ulicí nebo také GPS souřadnice"), tsGPS))
    , iLogo(Named<QLabel>(tsGrafika, "iLogo"))
    , iSignature(Named<QLabel>(tsGrafika, "iSignature"))
    , efaktzl(Named<TQdmMemo>(tsGrafika, "efaktzl"))
{
    // Set before any SetItem call, so the basic SetItem leaves the tasks page visible in this
    // dialog.
    m_fullDialog = true;
    setWindowTitle(QStringLiteral("Organizace"));
    // The pages are created without a parent and get names here; insertTab at the end of the
    // constructor makes them children of the tab widget.
    tsKontakty->setObjectName(QStringLiteral("tsKontakty"));
    tsGPS->setObjectName(QStringLiteral("tsGPS"));
    tsGrafika->setObjectName(QStringLiteral("tsGrafika"));
    tsKorespondence->setObjectName(QStringLiteral("tsKorespondence"));

    // Main page: the name (from the short dialog), then the rest in two columns where they pair.
    m_mainForm->addRow(QStringLiteral("Typ firmy:"), etypfir);
    // The rows follow the name row that the basic constructor added to the same form.
    m_mainForm->addRow(QStringLiteral("Adresa:"), eadresa);
    // The city takes stretch 3 against 1 for the postcode, so it gets three quarters of the spare
    // width.
    auto* town = new QHBoxLayout;
    town->addWidget(eadrmes, 3);
    town->addWidget(new QLabel(QStringLiteral("PSČ:"), tsMain));
    town->addWidget(eadrpsc, 1);
    m_mainForm->addRow(QStringLiteral("Město:"), town);
    auto* district = new QHBoxLayout;
    district->addWidget(elokokr, 1);
    district->addWidget(new QLabel(QStringLiteral("Kraj:"), tsMain));
    district->addWidget(elokkrj, 1);
    m_mainForm->addRow(QStringLiteral("Okres:"), district);
    m_mainForm->addRow(QStringLiteral("Značka:"), eznafir);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(efirico, 1);
    numbers->addWidget(new QLabel(QStringLiteral("DIČ:"), tsMain));
    numbers->addWidget(efirdic, 1);
    m_mainForm->addRow(QStringLiteral("IČO:"), numbers);
    m_mainForm->addRow(QStringLiteral("FAX:"), efirfax);
    auto* account = new QHBoxLayout;
    account->addWidget(euctcis, 1);
    account->addWidget(euctban, 1);
    m_mainForm->addRow(QStringLiteral("Číslo účtu:"), account);
    m_mainForm->addRow(QStringLiteral("Plátce DPH:"), epladph);

    // Contacts.
    HdrKon.SetReadOnly(true);
    // The first argument of each column is the contact parameter whose text CellText shows.
    AddGridColumn(HdrKon, QStringLiteral("jmepri"), QStringLiteral("Jméno"), zft_string, 100, wsSpace);
    AddGridColumn(HdrKon, QStringLiteral("firtel"), QStringLiteral("Telefon"), zft_string, 150, wsFixed);
    AddGridColumn(HdrKon, QStringLiteral("firema"), QStringLiteral("eMail"), zft_string, 150, wsFixed);
    // The header is a member of the window, so it lives as long as the grid that points at it.
    GrdKon->SetHeader(&HdrKon);
    QPushButton* addKon = NamedButton(tsKontakty, QStringLiteral("přidat..."), "bAddKon");
    QPushButton* editKon = NamedButton(tsKontakty, QStringLiteral("upravit..."), "bEditKon");
    QPushButton* delKon = NamedButton(tsKontakty, QStringLiteral("odebrat..."), "bDelKon");
    // Each button runs its action inside RunShowingError; double-clicking a row edits it like the
    // edit button does.
    connect(addKon, &QPushButton::clicked, this, [this] { RunShowingError([this] { actAddKonExecute(); }); });
    connect(editKon, &QPushButton::clicked, this, [this] { RunShowingError([this] { ActEditKonExecute(); }); });
    connect(delKon, &QPushButton::clicked, this, [this] { RunShowingError([this] { actDelKonExecute(); }); });
    GrdKon->OnDblClick = [this](int) { RunShowingError([this] { ActEditKonExecute(); }); };
    // Cells are filled only once the organisation reports its contacts loaded. RefreshContacts,
    // which calls GetContacts, sets the row count.
    GrdKon->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        if (TQDMeviorgItem* organisation = Organisation(); organisation && organisation->ContactsLoaded())
            CellText(organisation->GetContacts(), row, header);
    };
    // The grid page gets the grid and its three buttons.
    GridPage(tsKontakty, GrdKon, {addKon, editKon, delKon});

    // Map.
    auto* gps = new QVBoxLayout(tsGPS);
    auto* find = new QHBoxLayout;
    find->addWidget(new QLabel(QStringLiteral("Lokalizace:"), tsGPS));
    find->addWidget(egpsloc, 1);
    QPushButton* bFind = NamedButton(tsGPS, QStringLiteral("Najít"), "bGPSFind");
    connect(bFind, &QPushButton::clicked, this, [this] { RunShowingError([this] { actGPSFindExecute(); }); });
    find->addWidget(bFind);
    gps->addLayout(find);
    lGpsHint->setStyleSheet(QStringLiteral("color: gray"));
    gps->addWidget(lGpsHint);
    gps->addStretch(1);

    // Pictures.
    auto* graphics = new QVBoxLayout(tsGrafika);
    auto* pictures = new QHBoxLayout;
    // Both pictures are built by one loop from (label, button caption, button name, stored file
    // kind).
    for (auto [label, caption, name, kind] :
         {std::tuple{iLogo, QStringLiteral("Změnit Logo"), "bLogo", Organisation::FileLogo},
          std::tuple{iSignature, QStringLiteral("Změnit podpis"), "bSignature", Organisation::FileSignature}}) {
        auto* column = new QVBoxLayout;
        // ShowPicture scales to this fixed 220×110 size.
        label->setFixedSize(220, 110);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        column->addWidget(label);
        QPushButton* change = NamedButton(tsGrafika, caption, name);
        // A structured binding cannot be captured directly by a lambda before C++20, so kind is
        // copied into an init-capture.
        connect(change, &QPushButton::clicked, this, [this, kind = kind] { RunShowingError([this, kind] { ChangePicture(kind); }); });
        column->addWidget(change);
        pictures->addLayout(column);
    }
    pictures->addStretch(1);
    graphics->addLayout(pictures);
    graphics->addWidget(new QLabel(QStringLiteral("Doplňující text do faktury:"), tsGrafika));
    // The TypeWriter hint keeps the memo fixed-width even where the named font is not installed.
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setStyleHint(QFont::TypeWriter);
    efaktzl->setFont(fixed);
    graphics->addWidget(efaktzl, 1);

    // Correspondence.
    HdrPos.SetReadOnly(true);
    // Each column shows the correspondence parameter named first.
    AddGridColumn(HdrPos, QStringLiteral("datadd"), QStringLiteral("datum"), zft_string, 70, wsFixed);
    AddGridColumn(HdrPos, QStringLiteral("priode"), QStringLiteral("zpráva"), zft_string, 70, wsFixed);
    AddGridColumn(HdrPos, QStringLiteral("stitek"), QStringLiteral("štítek"), zft_string, 80, wsFixed);
    AddGridColumn(HdrPos, QStringLiteral("subjec"), QStringLiteral("předmět"), zft_string, 100, wsSpace);
    AddGridColumn(HdrPos, QStringLiteral("prijem"), QStringLiteral("příjemce/odesílatel"), zft_string, 100, wsSpace);
    GrdPos->SetHeader(&HdrPos);
    QPushButton* addPos = NamedButton(tsKorespondence, QStringLiteral("přidat..."), "bAddPos");
    QPushButton* editPos = NamedButton(tsKorespondence, QStringLiteral("upravit..."), "bEditPos");
    QPushButton* delPos = NamedButton(tsKorespondence, QStringLiteral("odebrat..."), "bDelPos");
    connect(addPos, &QPushButton::clicked, this, [this] { RunShowingError([this] { actAddEviposExecute(); }); });
    connect(editPos, &QPushButton::clicked, this, [this] { RunShowingError([this] { actEditEviposExecute(); }); });
    connect(delPos, &QPushButton::clicked, this, [this] { RunShowingError([this] { actDelEviposExecute(); }); });
    GrdPos->OnDblClick = [this](int) { RunShowingError([this] { actEditEviposExecute(); }); };
    // As with contacts, cells are filled only after the correspondence list is loaded.
    // RefreshCorrespondence sets the row count.
    GrdPos->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        if (TQDMeviorgItem* organisation = Organisation(); organisation && organisation->CorrespondenceLoaded())
            CellText(organisation->GetCorrespondence(), row, header);
    };
    GridPage(tsKorespondence, GrdPos, {addPos, editPos, delPos});

    // The main page stays at index 0, and the four new pages come right after it in this order.
    PC->insertTab(1, tsKontakty, QStringLiteral("&Kontakty"));
    PC->insertTab(2, tsGPS, QStringLiteral("&GPS"));
    PC->insertTab(3, tsGrafika, QStringLiteral("G&rafika"));
    PC->insertTab(4, tsKorespondence, QStringLiteral("Kores&pondence"));
    // Shows the pages that the basic constructor hid.
    for (QWidget* page : {tsFiles, tsSecurity, tsUkoly})
        PC->setTabVisible(PC->indexOf(page), true);

    // "Akce": the prints.
    bAkce->setText(QStringLiteral("Akce"));
    bAkce->CheckSave = false;
    bAkce->show();
    // The action menu is emptied, so it holds only the two prints added below.
    pmAkce->clear();
    actPrnKontakty = pmAkce->addAction(QStringLiteral("Tisk kontaktních údajů..."), this,
                                       [this] { RunShowingError([this] { actPrnKontaktyExecute(); }); });
    actPrnKontakty->setObjectName(QStringLiteral("actPrnKontakty"));
    actPrnObalka = pmAkce->addAction(QStringLiteral("Tisk podlouhlé obálky..."), this,
                                     [this] { RunShowingError([this] { actPrnObalkaExecute(); }); });
    actPrnObalka->setObjectName(QStringLiteral("actPrnObalka"));
}

std::vector<TTvGrdHdrList*> TFrmieviorg::TranslatedGrids() const
{
    // Adds the two grid headers of this dialog to the base list, so their column captions can be
    // translated too. The const_cast is needed because the method is const and the list holds
    // non-const pointers.
    std::vector<TTvGrdHdrList*> grids = TFrmiEviorg_basic::TranslatedGrids();
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrKon));
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrPos));
    return grids;
}

void TFrmieviorg::SetItem(TSQLItemObject* item)
{
    // The basic SetItem binds the name and handles the tasks page before the remaining editors are
    // bound.
    TFrmiEviorg_basic::SetItem(item);
    TQDMParametryItem& record = *GetItem();
    BindCombo(etypfir, record, "typfir");
    BindEdit(eadresa, record, "adresa");
    BindEdit(eadrmes, record, "adrmes");
    BindEdit(eadrpsc, record, "adrpsc");
    BindCombo(elokokr, record, "lokokr");
    BindCombo(elokkrj, record, "lokkrj");
    BindEdit(eznafir, record, "znafir");
    BindEdit(efirico, record, "firico");
    BindEdit(efirdic, record, "firdic");
    BindEdit(efirfax, record, "firfax");
    BindEdit(euctcis, record, "uctcis");
    BindCombo(euctban, record, "uctban");
    BindCombo(epladph, record, "pladph");
    BindEdit(egpsloc, record, "gpsloc");
    efaktzl->SetParam(record.ParamByName(QStringLiteral("faktzl")));
    // A new record has no caption yet, so its title is just "Organizace".
    setWindowTitle(record.IsNew() ? QStringLiteral("Organizace") : QStringLiteral("Organizace - ") + record.GetCaption());
    // The grids and the pictures are refreshed for the new record, whatever page is shown.
    RefreshContacts();
    RefreshCorrespondence();
    LoadPictures();
}

void TFrmieviorg::ShowSheet(QWidget* sheet)
{
    // Each page re-reads its data when it is shown, so changes made elsewhere appear.
    TFrmiEviorg_basic::ShowSheet(sheet);
    if (sheet == tsKontakty)
        RefreshContacts();
    else if (sheet == tsKorespondence)
        RefreshCorrespondence();
    else if (sheet == tsGrafika)
        LoadPictures();
    else if (sheet == tsGPS) {
        // The browser is made only on the first visit to the map page; later visits reuse it.
        if (!GPSBrowser) {
            GPSBrowser = new TGPSBrowser(tsGPS);
            GPSBrowser->setObjectName(QStringLiteral("GPSBrowser"));
            // The cast relies on the page's layout being the QVBoxLayout made in the constructor.
            auto* layout = static_cast<QVBoxLayout*>(tsGPS->layout());
            // Index 2 puts the browser after the search row and the hint. The trailing stretch is
            // then removed, so the browser takes the free height.
            layout->insertWidget(2, GPSBrowser, 1);
            layout->removeItem(layout->itemAt(layout->count() - 1));
        }
        // What the map reports becomes the location.
        GPSBrowser->OnGetGPS = [this](double, double, const QString& text) {
            if (TQDMParametryItem* record = GetItem())
                record->ParamByName(QStringLiteral("gpsloc"))->SetText(text);
        };
        // Each visit searches the map for the current location text.
        RunShowingError([this] { actGPSFindExecute(); });
    }
}

void TFrmieviorg::actGPSFindExecute()
{
    TQDMParametryItem* record = GetItem();
    // Does nothing until the map page has been shown once, because the browser does not exist
    // before that.
    if (record && GPSBrowser)
        GPSBrowser->Go(record->ParamByName(QStringLiteral("gpsloc"))->GetText());
}

TQDMParametryItem* TFrmieviorg::RowRecord(TSQLListObject& list, int row)
{
    // Grid rows count from 1 and list items from 0. With 3 items, row 3 gives item 2, while row 0
    // or row 4 give nullptr. An item that is not a parameter record also gives nullptr.
    return row >= 1 && row <= list.Count() ? dynamic_cast<TQDMParametryItem*>(list.GetItem(row - 1)) : nullptr;
}

void TFrmieviorg::RefreshContacts()
{
    TQDMeviorgItem* organisation = Organisation();
    // The row limit follows the list's count, or 0 without an organisation. Repaint then fills the
    // cells again through OnGetCellData.
    GrdKon->SetRowLimit(organisation ? organisation->GetContacts().Count() : 0);
    GrdKon->Repaint();
}

void TFrmieviorg::RefreshCorrespondence()
{
    TQDMeviorgItem* organisation = Organisation();
    GrdPos->SetRowLimit(organisation ? organisation->GetCorrespondence().Count() : 0);
    GrdPos->Repaint();
}

void TFrmieviorg::actAddKonExecute()
{
    TQDMeviorgItem* organisation = Organisation();
    if (!organisation)
        return;
    // A contact of a stored organisation is saved at once; one of a new organisation goes with it.
    Linker().NewRecord(organisation->GetContacts(), Contact::ObjectType, this, !organisation->IsNew());
    // Refreshed even when the dialog was cancelled, so the grid always matches the list.
    RefreshContacts();
}

void TFrmieviorg::ActEditKonExecute()
{
    TQDMeviorgItem* organisation = Organisation();
    if (!organisation)
        return;
    // Without an active row nothing is edited, but the grid is still refreshed.
    if (TQDMParametryItem* contact = RowRecord(organisation->GetContacts(), GrdKon->ActiveRow()))
        Linker().EditRecord(*contact, this, !organisation->IsNew() && !contact->IsNew());
    RefreshContacts();
}

void TFrmieviorg::actDelKonExecute()
{
    TQDMeviorgItem* organisation = Organisation();
    if (!organisation)
        return;
    if (TQDMParametryItem* contact = RowRecord(organisation->GetContacts(), GrdKon->ActiveRow()))
        contact->Remove();
    RefreshContacts();
}

void TFrmieviorg::actAddEviposExecute()
{
    TQDMeviorgItem* organisation = Organisation();
    if (!organisation)
        return;
    TQDMeviposList& letters = organisation->GetCorrespondence();
    // A row of the linker's class in the organisation's correspondence, made as a window makes one.
    std::unique_ptr<TSQLObject> made = Linker().GetItemClass(Correspondence::ObjectType).NewObject(nullptr);
    if (!dynamic_cast<TQDMParametryItem*>(made.get()))
        throw AbortError(QStringLiteral("Třída korespondence není třídou záznamu s parametry"));
    // Ownership moves from "made" into the list, which returns the adopted row.
    auto* letter = static_cast<TQDMParametryItem*>(
        letters.AdoptItem(std::unique_ptr<TSQLItemObject>(static_cast<TSQLItemObject*>(made.release()))));
    // The row uses the same connection as its list.
    letter->SetModel(letters.Connection());
    letter->InitNew();
    // The create right is that of a row nobody owns yet, in the group the row will have: the
    // owner is taken away before the edit begins (the rights read the owner the edit began with).
    TZelField* owner = letter->FieldByName(QStringLiteral("usride"));
    // The owner is kept to be put back later. toInt gives 0 for text that is not a number, and 0
    // is also used when there is no owner field.
    const int user = owner ? owner->GetText().toInt() : 0;
    if (owner)
        owner->SetAsInteger(0);
    // The edit begins while the owner is 0. The tie to the organisation and the label are then set
    // inside this edit.
    letter->BeginEdit();
    letter->ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(organisation->Ident());
    letter->ParamByName(QStringLiteral("stitek"))->GetValueField()->SetAsInteger(Correspondence::LabelHandled);
    // On a refused right, the row is taken out of the list again and a message is shown. Nothing
    // is stored.
    if (!letter->HasRight(QStringLiteral("iscrea"))) {
        letters.FreeItem(letter);
        Ui().ShowMessage(kNoCreateRight);
        RefreshCorrespondence();
        return;
    }
    // Once the right is granted, the saved owner is put back.
    if (owner)
        owner->SetAsInteger(user);
    // The row is marked new and typed as correspondence, so that the linker opens and stores it as
    // such.
    letter->SetNew(true);
    letter->SetObjectType(Correspondence::ObjectType);
    // OK stores the row of a stored organisation at once; that of a new organisation joins its
    // list and is stored with it (naming it then), or goes with it when it is cancelled.
    if (Linker().EditRecord(*letter, this, !organisation->IsNew()) != ModalResult::Ok && letters.IndexOf(letter) < 0)
        letters.FreeItem(letter);
    // Refreshed whether the dialog was confirmed or cancelled.
    RefreshCorrespondence();
}

void TFrmieviorg::actEditEviposExecute()
{
    TQDMeviorgItem* organisation = Organisation();
    if (!organisation)
        return;
    // A row waiting to be stored with a new organisation is stored with it.
    if (TQDMParametryItem* letter = RowRecord(organisation->GetCorrespondence(), GrdPos->ActiveRow()))
        Linker().EditRecord(*letter, this, !organisation->IsNew() && !letter->IsNew());
    RefreshCorrespondence();
}

void TFrmieviorg::actDelEviposExecute()
{
    TQDMeviorgItem* organisation = Organisation();
    if (!organisation)
        return;
    // The removal is made on the correspondence record itself.
    if (TQDMParametryItem* letter = RowRecord(organisation->GetCorrespondence(), GrdPos->ActiveRow()))
        letter->Remove();
    RefreshCorrespondence();
}

void TFrmieviorg::LoadPictures()
{
    // Without a record the labels keep what they show.
    TQDMParametryItem* record = GetItem();
    if (!record)
        return;
    // Each label shows its stored file, or the placeholder when the file is missing or unreadable.
    ShowPicture(iLogo, StoredPicture(*record, Organisation::FileLogo));
    ShowPicture(iSignature, StoredPicture(*record, Organisation::FileSignature));
}

void TFrmieviorg::actLogoExecute()
{
    ChangePicture(Organisation::FileLogo);
}

void TFrmieviorg::actSignatureExecute()
{
    ChangePicture(Organisation::FileSignature);
}

// Called from the picture buttons, whose RunShowingError wrapper shows the AbortError raised
// below. actLogoExecute and actSignatureExecute also lead here.
void TFrmieviorg::ChangePicture(int kind)
{
    TQDMParametryItem* record = GetItem();
    if (!record)
        return;
    FileDialogRequest request;
    // The open dialog offers only files matching *.jpg.
    request.filterCaption = QStringLiteral("*.jpg");
    request.filterMask = QStringLiteral("*.jpg");
    const QString path = Ui().SelectOpenFile(request);
    // An empty path means the dialog was cancelled; nothing changes.
    if (path.isEmpty())
        return;
    // The reports print it: only a picture may become the logo or the signature.
    QImageReader reader(path);
    // The whole file is decoded before anything is stored. On failure the reader's errorString
    // goes into the message and the stored picture stays.
    if (reader.read().isNull())
        throw AbortError(QStringLiteral("Soubor %1 není obrázek: %2").arg(path, reader.errorString()));
    // The chosen file replaces the stored one of this kind, and the labels are then read again
    // from storage.
    record->GetFiles().SetFile(kind, path);
    LoadPictures();
}

void TFrmieviorg::actPrnKontaktyExecute()
{
    // The contact sheet of the open organisation is shown as a modal report.
    if (TQDMeviorgItem* organisation = Organisation())
        PrintContactSheet(*organisation).release()->ShowModalReport();
}

void TFrmieviorg::actPrnObalkaExecute()
{
    if (TQDMeviorgItem* organisation = Organisation()) {
        // The long envelope report is owned here and previewed.
        std::unique_ptr<TFormReport> report = PrintLongEnvelope(*organisation);
        report->Preview();
    }
}

// --- TFrmieviorg_files ---------------------------------------------------------------------------

TFrmieviorg_files::TFrmieviorg_files(QWidget* parent) : TFrmieviorg(parent) {}

void TFrmieviorg_files::SetItem(TSQLItemObject* item)
{
    // After the record is bound, the page already on screen is shown again for it. For the map
    // page, that searches the new location.
    TFrmieviorg::SetItem(item);
    ShowSheet(PC->currentWidget());
}

// --- TFrmleviorg ---------------------------------------------------------------------------------

TFrmleviorg::TFrmleviorg(QWidget* parent) : TFrmlParams(QStringLiteral("Frmleviorg"), parent)
{
    setWindowTitle(QStringLiteral("Organizace"));
    // Every column except the ID is sortable.
    AddColumn(QStringLiteral("ident"), QStringLiteral("ID"), wsFixed, 40, zft_string);
    AddColumn(QStringLiteral("nazfir"), QStringLiteral("název"), wsSpace, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("adresa"), QStringLiteral("adresa"), wsSpace, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("adrmes"), QStringLiteral("město"), wsFixed, 120, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("typfir"), QStringLiteral("zařazení"), wsFixed, 60, zft_string)->Sorted = true;
    // The print menu is added to the list's main popup menu and holds the two prints of the active
    // row.
    mTisk = ppMain->addMenu(QStringLiteral("Tisk"));
    mTisk->setObjectName(QStringLiteral("mTisk"));
    actObalkaPodlouhla = mTisk->addAction(QStringLiteral("Adresa na podlouhlou obálku"), this,
                                          [this] { RunShowingError([this] { actObalkaPodlouhlaExecute(); }); });
    actObalkaPodlouhla->setObjectName(QStringLiteral("actObalkaPodlouhla"));
    actPrnFirma = mTisk->addAction(QStringLiteral("Kontaktní údaje"), this,
                                   [this] { RunShowingError([this] { actPrnFirmaExecute(); }); });
    actPrnFirma->setObjectName(QStringLiteral("actPrnFirma"));
}

void TFrmleviorg::BindList(TQDMParametryList* list)
{
    // Only passes the list to the base class.
    TFrmlParams::BindList(list);
}

void TFrmleviorg::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // The "ident" column shows the record's Ident as a number (42 gives "42"). For other names,
    // the text passed in is left as it is.
    if (record && name == QLatin1String("ident"))
        text = QString::number(record->Ident());
}

void TFrmleviorg::actObalkaPodlouhlaExecute()
{
    // Nothing is printed when no row is active or the active record is not an organisation.
    if (auto* organisation = dynamic_cast<TQDMeviorgItem*>(ActiveRecord()))
        PrintLongEnvelope(*organisation).release()->ShowReport();
}

void TFrmleviorg::actPrnFirmaExecute()
{
    // Nothing is printed when no row is active or the active record is not an organisation.
    if (auto* organisation = dynamic_cast<TQDMeviorgItem*>(ActiveRecord()))
        PrintContactSheet(*organisation).release()->ShowReport();
}

// --- registration --------------------------------------------------------------------------------

void RegisterOrganizationForms()
{
    // Each class is registered under a name equal to its class name. The list also includes the
    // correspondence windows from correspondenceforms.h.
    RegisterFormClass<TFrmiEviorg_basic>(QStringLiteral("TFrmiEviorg_basic"));
    RegisterFormClass<TFrmieviorg>(QStringLiteral("TFrmieviorg"));
    RegisterFormClass<TFrmieviorg_files>(QStringLiteral("TFrmieviorg_files"));
    RegisterFormClass<TFrmleviorg>(QStringLiteral("TFrmleviorg"));
    RegisterFormClass<TFrmiEvikon>(QStringLiteral("TFrmiEvikon"));
    RegisterFormClass<TFrmiEvipos>(QStringLiteral("TFrmiEvipos"));
    RegisterFormClass<TFrmlevipos>(QStringLiteral("TFrmlevipos"));
}

} // namespace beacon
