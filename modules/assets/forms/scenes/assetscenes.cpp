// The scenes of the register of small assets on a database of their own (embedded Firebird made
// from the shipped schema): a few cards of two suppliers. The card, its revision variant, the list
// and the revision print.
#include "shell/scenes/scenes.h"

#include "base/formatsettings.h"
#include "modules/assets/forms/assetforms.h"
#include "modules/assets/records/assets.h"
#include "modules/organizations/records/organisations.h"
#include "shell/forms/frmreport.h"
#include "testing/scenedatabase.h"

namespace beacon {

namespace {

// One row of scene data. `supplier` is an index into the organisation idents stored first, not an
// ident; the dates are ISO text and the price is text.
struct Card {
    const char* product;
    const char* serial;
    const char* bought;
    const char* price;
    int supplier;
    const char* nextRevision;
};

// The scene's database, attached to a window; its constructor stores a user, two organisations and
// four cards.
struct AssetsData : coretest::SceneDatabase
{
    std::unique_ptr<TQDMevihimList> list = NewSQLObject<TQDMevihimList>();

    AssetsData()
    {
        context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        // Leaves exactly one user, ident 7.
        model->ExecScriptText(QStringLiteral(
            "DELETE FROM usride;\n"
            "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"));
        // Organisation idents in storing order, so Card::supplier 0 means the first organisation.
        std::vector<int> suppliers;
        const char* const organisations[][4] = {
            {"Nářadí Horák s.r.o.", "Průmyslová 8", "591 01", "Žďár nad Sázavou"},
            {"Kancelářská technika Čech", "Nádražní 1204", "602 00", "Brno"},
        };
        for (const auto& o : organisations) {
            auto organisation = NewRecordOn<TQDMeviorgItem>(*model);
            organisation->BeginEdit();
            organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QString::fromUtf8(o[0]));
            organisation->ParamByName(QStringLiteral("adresa"))->SetText(QString::fromUtf8(o[1]));
            organisation->ParamByName(QStringLiteral("adrpsc"))->SetText(QString::fromUtf8(o[2]));
            organisation->ParamByName(QStringLiteral("adrmes"))->SetText(QString::fromUtf8(o[3]));
            // The registration number grows with the count already stored: 27081230, then
            // 27081231.
            organisation->ParamByName(QStringLiteral("firico"))->SetText(QStringLiteral("2708123%1").arg(suppliers.size()));
            organisation->EndEdit();
            SaveInBracket(*model, *organisation);
            // The ident is read after the save.
            suppliers.push_back(organisation->Ident());
        }
        const Card cards[] = {
            {"Vrtačka stojanová", "VS-2291", "2023-02-14", "18990", 0, "2024-08-20"},
            {"Kopírka A3", "KX-77102", "2022-09-01", "42500", 1, "2024-04-15"},
            {"Svářečka invertorová", "SV-5521", "2023-11-20", "23400", 0, "2024-06-30"},
            {"Notebook 15\"", "NB-88A1", "2024-01-08", "27990", 1, "2025-01-08"},
        };
        list->SetModel(model.get());
        for (const Card& c : cards) {
            // The static_cast rests on TQDMevihimList making TQDMevihimItem its item class.
            auto* card = static_cast<TQDMevihimItem*>(list->NewItem());
            card->SetModel(model.get());
            card->SetNew(true);
            // InitNew sets the purchase date to today; the date set from `bought` below replaces
            // it.
            card->InitNew();
            card->BeginEdit();
            const auto day = [](const char* text) {
                return FormatSettings::FromQDate(QDate::fromString(QLatin1String(text), Qt::ISODate));
            };
            card->ParamByName(QStringLiteral("nazvyr"))->SetText(QString::fromUtf8(c.product));
            card->ParamByName(QStringLiteral("vyrcis"))->SetText(QString::fromUtf8(c.serial));
            card->ParamByName(QStringLiteral("datpor"))->GetValueField()->SetAsDate(day(c.bought));
            card->ParamByName(QStringLiteral("cenvyr"))->SetText(QLatin1String(c.price));
            card->ParamByName(QStringLiteral("eviorg"))->GetValueField()->SetAsInteger(suppliers[c.supplier]);
            card->ParamByName(QStringLiteral("datkon"))->GetValueField()->SetAsDate(day(c.nextRevision));
            // The cost centre is the supplier index plus one, so 1 or 2.
            card->ParamByName(QStringLiteral("stredi"))->GetValueField()->SetAsInteger(c.supplier + 1);
            card->EndEdit();
            SaveInBracket(*model, *card);
        }
    }
    ~AssetsData() override
    {
        list.reset();
    }
};

AssetsData& Attach(QWidget& window)
{
    return coretest::AttachSceneData<AssetsData>(window);
}

// Opens the second card ("Kopírka A3", second supplier) for editing before handing it to the
// window; both card scenes use this, with a different window class.
template <class Window>
std::unique_ptr<QWidget> CardWindow()
{
    auto dialog = std::make_unique<Window>();
    AssetsData& data = Attach(*dialog);
    TQDMParametryItem& card = *data.list->Card(1);
    card.BeginEdit();
    dialog->resize(604, 560);
    dialog->SetItem(&card);
    return dialog;
}

std::unique_ptr<QWidget> AssetList()
{
    auto window = std::make_unique<TFrmlEvihimList>();
    AssetsData& data = Attach(*window);
    window->resize(900, 300);
    window->SetList(data.list.get());
    return window;
}

// FillRevisionReport sorts the shared list by next revision. The rows come out as Kopírka A3
// (2024-04-15), Svářečka (2024-06-30), Vrtačka (2024-08-20), Notebook (2025-01-08).
std::unique_ptr<QWidget> RevisionPrint()
{
    auto form = std::make_unique<TFormReport>();
    AssetsData& data = Attach(*form);
    form->resize(900, 620);
    FillRevisionReport(*form, *data.list);
    form->FitToWidth();
    return form;
}

} // namespace

// The two card scenes differ only in the window class; the list and the print use the same data.
void RegisterAssetScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("assets-card"), [] { return CardWindow<TFrmiEvihimItem>(); });
    registry.Add(QStringLiteral("assets-revision-card"), [] { return CardWindow<TFrmiQDMEvihimItem>(); });
    registry.Add(QStringLiteral("assets-list"), AssetList);
    registry.Add(QStringLiteral("assets-revision-print"), RevisionPrint);
}

} // namespace beacon
