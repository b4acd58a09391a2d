// The scenes of the base forms: a list window maximised in the MDI area with its menu merged into
// the main window's, sorted by two columns; a record dialog with every kind of bound control; and
// an empty list, which shows its header row only.
#include "shell/scenes/scenes.h"

#include "records/recordbase.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmitem.h"
#include "shell/forms/frmlist.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

namespace beacon {

namespace {

// One fixture organisation; since is a dd.mm.yyyy text and turnover is stored with a decimal
// comma.
struct Organisation
{
    const char* name;
    const char* town;
    int employees;
    double turnover;
    const char* since;
};

const Organisation kOrganisations[] = {
    {"Strojírny Žďár a.s.", "Žďár nad Sázavou", 412, 1285.75, "12.03.1996"},
    {"Pekárna U Dvořáků s.r.o.", "Třebíč", 37, 48.2, "01.07.2004"},
    {"Účetní kancelář Nováková", "Jihlava", 5, 6.95, "15.01.2011"},
    {"Řemeslné dílny Čechy", "Pelhřimov", 23, 17.4, "03.09.2015"},
    {"Elektro Šťastný v.o.s.", "Havlíčkův Brod", 58, 92.0, "20.05.2008"},
    {"Zahradnictví Růžička", "Velké Meziříčí", 9, 11.125, "28.02.2019"},
    {"Doprava Kovář s.r.o.", "Humpolec", 64, 151.3, "07.11.2001"},
};

std::unique_ptr<TSQLListObject> OrganisationList(bool filled)
{
    auto list = std::make_unique<TSQLListObject>();
    // The empty scene's list gets neither fields nor items.
    if (!filled)
        return list;
    // Pre-increment gives idents 101 to 107 in array order, so ident 103 is the third
    // organisation.
    int ident = 100;
    for (const Organisation& o : kOrganisations) {
        auto item = std::make_unique<TSQLItemObject>();
        TZelFields& fields = item->GetFields();
        fields.AddField(QStringLiteral("ident"), zft_integer, QString::number(++ident));
        fields.AddField(QStringLiteral("nazev"), zft_string, QString::fromUtf8(o.name));
        fields.AddField(QStringLiteral("mesto"), zft_string, QString::fromUtf8(o.town));
        fields.AddField(QStringLiteral("pocet"), zft_integer, QString::number(o.employees));
        // QString::number writes a point, which is swapped for a comma: 1285.75 becomes "1285,75"
        // and 92.0 becomes "92".
        fields.AddField(QStringLiteral("obrat"), zft_float, QString::number(o.turnover).replace(u'.', u','));
        fields.AddField(QStringLiteral("od"), zft_date)->SetText(QString::fromUtf8(o.since));
        // The list takes ownership of each item.
        list->AdoptItem(std::move(item));
    }
    return list;
}

class TFrmOrganisations : public TFrmListObject
{
public:
    TFrmOrganisations() : TFrmListObject(QStringLiteral("FrmOrganisations"), QSize(640, 360))
    {
        setWindowTitle(QStringLiteral("Organizace"));
    }
    // Name, town and employee count are sortable; turnover and date are not.
    void InitList() override
    {
        AddColumn(QStringLiteral("nazev"), QStringLiteral("Název organizace"), zft_string, 0, wsSpace)->Sorted = true;
        AddColumn(QStringLiteral("mesto"), QStringLiteral("Město"), zft_string, 150, wsFixed)->Sorted = true;
        AddColumn(QStringLiteral("pocet"), QStringLiteral("Zaměstnanců"), zft_integer, 90, wsFixed)->Sorted = true;
        AddColumn(QStringLiteral("obrat"), QStringLiteral("Obrat (mil. Kč)"), zft_float, 110, wsFixed);
        AddColumn(QStringLiteral("od"), QStringLiteral("Zákazníkem od"), zft_date, 0, wsFixed);
    }
};

// The main window with the list window maximised in its MDI area; it keeps the list it shows.
class TListScene : public QMainWindow
{
public:
    // The list is built before the form and owned by the scene, so the list the form shows lives
    // as long as the main window.
    explicit TListScene(bool filled) : m_list(OrganisationList(filled))
    {
        resize(960, 420);
        setWindowTitle(QStringLiteral("Office Beacon"));
        auto* area = new QMdiArea(this);
        setCentralWidget(area);
        menuBar()->addMenu(QStringLiteral("Systém"));
        menuBar()->addMenu(QStringLiteral("Číselníky"));
        auto* form = new TFrmOrganisations;
        form->SetList(m_list.get());
        // The form's menus land between the two leading and the two trailing menus, since the bar
        // keeps addMenu order.
        for (QMenu* menu : form->MergedMenus())
            menuBar()->addMenu(menu);
        menuBar()->addMenu(QStringLiteral("Okno"));
        menuBar()->addMenu(QStringLiteral("Nápověda"));
        QMdiSubWindow* child = ShowInMdi(*area, form);
        child->showMaximized();
        // Only the filled list is sorted and given an active row: a plain header click on column
        // 1, then two Ctrl-clicks on column 2, make up the two-column sort.
        if (filled) {
            form->GrdMain->HeaderClicked(1, Qt::NoModifier);
            form->GrdMain->HeaderClicked(2, Qt::ControlModifier);
            form->GrdMain->HeaderClicked(2, Qt::ControlModifier);
            form->GrdMain->SetActiveRow(3);
        }
    }

private:
    std::unique_ptr<TSQLListObject> m_list;
};

// A contact's record dialog with an edit, a memo, a check box that is neither value (grey), a
// weekday bit box and a combo over a list with a null item.
class TItemScene : public TFrmItemButtons
{
public:
    // A filled organisation list that the combo offers by name while storing the ident.
    TItemScene() : TFrmItemButtons(QStringLiteral("FrmContact"), QSize(604, 379)), m_people(OrganisationList(true))
    {
        setWindowTitle(QStringLiteral("Kontakt"));
        TZelFields& fields = m_item.GetFields();
        fields.AddField(QStringLiteral("jmeno"), zft_string, QStringLiteral("Ing. Jiří Dvořák"));
        fields.AddField(QStringLiteral("organizace"), zft_integer, QStringLiteral("103"));
        fields.AddField(QStringLiteral("aktivni"), zft_string, QStringLiteral("2"));
        // 21 is binary 10101: bits 0, 2 and 4 are set, so the first, third and fifth day boxes
        // show checked.
        fields.AddField(QStringLiteral("dny"), zft_integer, QStringLiteral("21"));
        fields.AddField(QStringLiteral("poznamka"), zft_memo,
                        QStringLiteral("Volat dopoledne, odpoledne bývá na stavbách.\nPreferuje e-mail."));
        m_item.HookFields();
        auto* layout = new QFormLayout(pDesktop);
        auto* name = new TTvEdit(pDesktop);
        auto* organisation = new TPelComboBox(pDesktop);
        // The null item shows its own caption and stands for 0; the field's 103 is a listed ident,
        // so the combo shows the third organisation.
        organisation->UseNull = true;
        organisation->NullCaption = QStringLiteral("není");
        organisation->NullValue = QStringLiteral("0");
        organisation->SetListSource(m_people.get());
        organisation->SetListFieldName(QStringLiteral("nazev"));
        organisation->SetListFieldValue(QStringLiteral("ident"));
        auto* active = new TTVCheckBox(QStringLiteral("aktivní kontakt"), pDesktop);
        auto* days = new QWidget(pDesktop);
        auto* dayRow = new QHBoxLayout(days);
        dayRow->setContentsMargins(0, 0, 0, 0);
        const QString dayNames[] = {QStringLiteral("po"), QStringLiteral("út"), QStringLiteral("st"),
                                    QStringLiteral("čt"), QStringLiteral("pá")};
        // Five boxes share one integer field, each bound to its own bit 0 to 4.
        for (int bit = 0; bit < 5; ++bit) {
            auto* day = new TTvBitCheckBox(dayNames[bit], days);
            day->Bit = bit;
            day->SetField(m_item.FieldByName(QStringLiteral("dny")));
            dayRow->addWidget(day);
        }
        dayRow->addStretch(1);
        auto* note = new TTvMemoEdit(pDesktop);
        layout->addRow(QStringLiteral("Jméno:"), name);
        layout->addRow(QStringLiteral("Organizace:"), organisation);
        layout->addRow(QString(), active);
        layout->addRow(QStringLiteral("Zastihnete:"), days);
        layout->addRow(QStringLiteral("Poznámka:"), note);
        m_item.BeginEdit();
        SetItem(&m_item);
        name->SetField(m_item.FieldByName(QStringLiteral("jmeno")));
        organisation->SetField(m_item.FieldByName(QStringLiteral("organizace")));
        active->SetField(m_item.FieldByName(QStringLiteral("aktivni")));
        note->SetField(m_item.FieldByName(QStringLiteral("poznamka")));
        resize(604, 379);
    }

private:
    std::unique_ptr<TSQLListObject> m_people;
    // Held by value and handed to SetItem by address, so the record lives as long as the scene
    // object.
    TSQLItemObject m_item;
};

} // namespace

void RegisterFormScenes(SceneRegistry& registry)
{
    // The filled and empty list scenes differ only in the constructor flag.
    registry.Add(QStringLiteral("shell-list-form"), [] { return std::make_unique<TListScene>(true); });
    registry.Add(QStringLiteral("shell-list-form-empty"), [] { return std::make_unique<TListScene>(false); });
    registry.Add(QStringLiteral("shell-item-form"), [] { return std::make_unique<TItemScene>(); });
}

} // namespace beacon
