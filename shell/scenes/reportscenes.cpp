// The scenes of the report window, the spreadsheet import and the stored-file dialog: a report of
// orders with the firm's logo on its first page, the import window with columns mapped from a
// workbook's header, the mapping-row dialog and the dialog of a file shared by three records.
// Nothing here opens a database: the windows get records made in memory.
#include "shell/scenes/scenes.h"

#include "paramrecords/paramrecord.h"
#include "records/storedfiles.h"
#include "reportpreview.h"
#include "reporttemplate.h"
#include "shell/controls/boundcontrols.h"
#include "shell/forms/frmistorag.h"
#include "shell/forms/frmlimport.h"
#include "shell/forms/frmreport.h"
#include "shell/forms/paramimport.h"

#include <QLabel>
#include <QPainter>

namespace beacon {

namespace {

// The report template. Each "[name]" is filled from a variable the window sets with SetVariable,
// and the picture's var="logo" matches the name given to SetPicture. The lines and bands end at x
// = 180. If the margins are in millimetres, that is A4's 210 less two margins of 15, so the lines
// span the printable width.
const char* kOrdersTemplate = R"(<report version="1">
  <page size="A4" margins="15"/>
  <font family="DejaVu Sans" size="9"/>
  <band name="title" height="30">
    <text x="0" y="0" w="120" h="9" bold="1" font-size="14">[#title]</text>
    <text x="0" y="10" w="120" h="5">[nazfir], [adresa]</text>
    <text x="0" y="15" w="120" h="5">IČO [ico], DIČ [dic]</text>
    <picture x="140" y="0" w="40" h="24" var="logo"/>
    <line x1="0" y1="28" x2="180" y2="28" width="0.4"/>
  </band>
  <band name="header" height="7" keep-with-next="1">
    <rect x="0" y="0" w="180" h="7" fill="#e6e6e6"/>
    <text x="1" y="1" w="25" h="5" bold="1">Číslo</text>
    <text x="27" y="1" w="95" h="5" bold="1">Zakázka</text>
    <text x="123" y="1" w="30" h="5" bold="1">Termín</text>
    <text x="154" y="1" w="25" h="5" bold="1" align="right">Cena Kč</text>
  </band>
  <band name="row" height="6">
    <text x="1" y="0.5" w="25" h="5">[cislo]</text>
    <text x="27" y="0.5" w="95" h="5">[popis]</text>
    <text x="123" y="0.5" w="30" h="5">[termin]</text>
    <text x="154" y="0.5" w="25" h="5" align="right">[cena]</text>
    <line x1="0" y1="6" x2="180" y2="6" width="0.1" color="#999999"/>
  </band>
  <band name="soucet" auto="summary" height="10">
    <text x="100" y="3" w="54" h="5" bold="1">Celkem</text>
    <text x="154" y="3" w="25" h="5" bold="1" align="right">[celkem]</text>
  </band>
  <band name="pata" auto="page-footer" height="6">
    <text x="0" y="0" w="180" h="5" align="center">Strana [#page] z [#pages]</text>
  </band>
</report>)";

// One order row. The fields are UTF-8 text that goes straight into the report. The price is
// preformatted text, so no total is computed from it.
struct Order
{
    const char* number;
    const char* name;
    const char* due;
    const char* price;
};

// The prices add up to the total the window sets: 184 500 + 92 310 + 56 800 + 12 750 + 418 900 +
// 38 400 = 803 660. Changing a row here means changing that fixed total too.
const Order kOrders[] = {
    {"Z-2024-017", "Oprava střechy skladu, Žďár nad Sázavou", "15.04.2024", "184 500,00"},
    {"Z-2024-018", "Elektroinstalace kanceláří v 2. patře", "30.04.2024", "92 310,00"},
    {"Z-2024-021", "Výměna oken — Pekárna U Dvořáků", "12.05.2024", "56 800,00"},
    {"Z-2024-022", "Revize hromosvodů (5 objektů)", "20.05.2024", "12 750,00"},
    {"Z-2024-025", "Zateplení fasády, Havlíčkův Brod", "30.06.2024", "418 900,00"},
    {"Z-2024-026", "Úprava zahrady a závlaha", "15.07.2024", "38 400,00"},
};

// Draws the logo in memory. The image is 240×144, the same 5:3 ratio as the template's 40×24
// picture box, so it fills the box. The circle has radius 40 around x = 60, so it spans x 20 to
// 100, and the text rectangle starts at 105 to stay clear of it.
QImage Logo()
{
    QImage image(240, 144, QImage::Format_RGB32);
    image.fill(QColor(20, 70, 140));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 190, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(60, 72), 40, 40);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"), 26, QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRect(105, 40, 130, 64), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("BDS"));
    return image;
}

// The template must be set before any band is added. The shared variables and the logo are set
// before the title band that shows them. Inside the loop, each order's four variables are set just
// before its "row" band is added, so every row gets that order's values.
std::unique_ptr<QWidget> ReportWindow()
{
    auto form = std::make_unique<TFormReport>();
    form->resize(900, 620);
    form->Report().setTemplate(report::ReportTemplate::parse(QByteArray(kOrdersTemplate), QStringLiteral("zakazky.ar")));
    form->Report().setTitle(QStringLiteral("Přehled zakázek"));
    form->setWindowTitle(QStringLiteral("Přehled zakázek"));
    form->SetVariable(QStringLiteral("nazfir"), QStringLiteral("Beacon Demo s.r.o."));
    form->SetVariable(QStringLiteral("adresa"), QStringLiteral("Masarykovo nám. 12, 591 01 Žďár nad Sázavou"));
    form->SetVariable(QStringLiteral("ico"), QStringLiteral("27081234"));
    form->SetVariable(QStringLiteral("dic"), QStringLiteral("CZ27081234"));
    form->SetPicture(QStringLiteral("logo"), Logo());
    form->AddBand(QStringLiteral("title"));
    form->AddBand(QStringLiteral("header"));
    for (const Order& order : kOrders) {
        form->SetVariable(QStringLiteral("cislo"), QString::fromUtf8(order.number));
        form->SetVariable(QStringLiteral("popis"), QString::fromUtf8(order.name));
        form->SetVariable(QStringLiteral("termin"), QString::fromUtf8(order.due));
        form->SetVariable(QStringLiteral("cena"), QString::fromUtf8(order.price));
        form->AddBand(QStringLiteral("row"));
    }
    // The total is set after the rows, and no AddBand names the "soucet" band. The template marks
    // that band auto="summary".
    form->SetVariable(QStringLiteral("celkem"), QStringLiteral("803 660,00"));
    // Runs after every band has been added.
    form->FitToWidth();
    return form;
}

// The import window over mapping rows made in memory (an import over a database makes them from
// the record type's parameters).
class TImportScene : public TFrmLImport
{
public:
    // Builds six mapping rows, each holding target field, caption, source and source type. The
    // four rows with srctyp "1" carry a column number in srcfld. The two with "0" carry text
    // ("nová", "import 2024") instead.
    TImportScene()
    {
        m_file.GetFields().AddField(QStringLiteral("srcfil"), zft_string,
                                    QStringLiteral("/home/jana/Dokumenty/zakazky-2024.xlsx"));
        const char* rows[][4] = {{"cislo", "Číslo zakázky", "0", "1"},
                                 {"popis", "Popis", "1", "1"},
                                 {"termin", "Termín", "3", "1"},
                                 {"stav", "Stav", "nová", "0"},
                                 {"cena", "Cena Kč", "2", "1"},
                                 {"pozn", "Poznámka", "import 2024", "0"}};
        for (const auto& row : rows) {
            auto item = std::make_unique<TKOBImprowItem>();
            item->FieldByName(QStringLiteral("trgfld"))->SetText(QString::fromUtf8(row[0]));
            item->FieldByName(QStringLiteral("trgcap"))->SetText(QString::fromUtf8(row[1]));
            item->FieldByName(QStringLiteral("srcfld"))->SetText(QString::fromUtf8(row[2]));
            item->FieldByName(QStringLiteral("srctyp"))->SetText(QString::fromUtf8(row[3]));
            m_rows.AdoptItem(std::move(item));
        }
        resize(640, 360);
        // The editor gets a field of m_file, so "srcfil" must already have been added above.
        // Before that, FieldByName would have nothing to return.
        esrcfil->SetField(m_file.FieldByName(QStringLiteral("srcfil")));
        // The grid gets its rows before SetActiveRow picks one of them.
        SetList(&m_rows);
        GrdMain->SetActiveRow(4);
        // Shows the state after a load: a result line and an enabled apply action. The count is
        // only text.
        lResult->setText(QStringLiteral("Načteno řádků: 128"));
        actApply->setEnabled(true);
    }

private:
    // The window is handed pointers into m_file and m_rows, so both are kept as members and live
    // exactly as long as the window.
    TSQLItemObject m_file;
    TKOBImprowList m_rows;
};

// The mapping-row dialog of a text parameter taking a column of the sheet.
class TImportItemScene : public TFrmItemImport
{
public:
    // m_import takes *m_list in its initializer. This works because m_list is declared before
    // m_import and is therefore built first. The columns are numbered 0 to 4 in order, so srcfld
    // "4" selects "Poznámka".
    TImportItemScene() : m_list(NewSQLObject<TQDMParametryList>()), m_import(*m_list)
    {
        const char* columns[] = {"Číslo", "Popis", "Cena", "Termín", "Poznámka"};
        int number = 0;
        for (const char* name : columns) {
            auto column = std::make_unique<TKOBImpsrcItem>();
            column->FieldByName(QStringLiteral("colnum"))->SetAsInteger(number++);
            column->FieldByName(QStringLiteral("colnam"))->SetText(QString::fromUtf8(name));
            m_import.GetSourceColumns().AdoptItem(std::move(column));
        }
        m_row.FieldByName(QStringLiteral("trgfld"))->SetText(QStringLiteral("pozn"));
        m_row.FieldByName(QStringLiteral("trgcap"))->SetText(QStringLiteral("Poznámka"));
        m_row.FieldByName(QStringLiteral("srcfld"))->SetText(QStringLiteral("4"));
        m_row.FieldByName(QStringLiteral("srctyp"))->SetAsInteger(TKOBImprowItem::SheetColumn);
        // The row's fields are hooked and editing is begun before SetImportRow hands the row to
        // the dialog.
        m_row.HookFields();
        m_row.BeginEdit();
        SetImportRow(&m_row, m_import);
        resize(420, 240);
    }

private:
    // The order of these members must stay as it is: m_import is initialised from *m_list.
    std::unique_ptr<TQDMParametryList> m_list;
    TKOBImportItem m_import;
    TKOBImprowItem m_row;
};

// The dialog of a contract attached to three orders.
class TStoredFileScene : public TFrmIStorag
{
public:
    // Builds a stored file's record from five fields and opens it for editing before the dialog
    // gets it. ShowUsing(3) shows it as used by three records. The date field is added without a
    // value and then given its text through SetText.
    TStoredFileScene()
    {
        TZelFields& fields = m_file.GetFields();
        fields.AddField(QStringLiteral("filena"), zft_string, QStringLiteral("Smlouva o dílo 2024-017.pdf"));
        fields.AddField(QStringLiteral("fileve"), zft_integer, QStringLiteral("248"));
        fields.AddField(QStringLiteral("fileda"), zft_datetime)->SetText(QStringLiteral("05.03.2024 10:42:00"));
        fields.AddField(QStringLiteral("descpt"), zft_string,
                        QStringLiteral("Podepsaná smlouva včetně příloh:\n  1. rozpočet\n  2. harmonogram prací"));
        fields.AddField(QStringLiteral("stodat"), zft_integer, QStringLiteral("41"));
        m_file.HookFields();
        m_file.BeginEdit();
        SetItem(&m_file);
        ShowUsing(3);
        resize(460, 340);
    }

private:
    TQDMstoragItem m_file;
};

} // namespace

// Each lambda delays building until the scenes program asks for the scene. A lambda returning
// std::unique_ptr<TImportScene> still fits the std::function because the pointer converts to
// std::unique_ptr<QWidget>. All names are lower case with "-", as Add requires, and registering
// one of them twice would throw.
void RegisterReportScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("shell-report-window"), [] { return ReportWindow(); });
    registry.Add(QStringLiteral("shell-import-window"), [] { return std::make_unique<TImportScene>(); });
    registry.Add(QStringLiteral("shell-import-item"), [] { return std::make_unique<TImportItemScene>(); });
    registry.Add(QStringLiteral("shell-stored-file"), [] { return std::make_unique<TStoredFileScene>(); });
}

} // namespace beacon
