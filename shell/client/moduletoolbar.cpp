/*
 * Builds the module tool bar's buttons from the appcfg rows. ModuleButtonOf maps one row's object
 * type to an action name, a picture index and whether the button drops down, and LoadModuleButtons
 * applies it to each row in order.
 */
#include "shell/client/moduletoolbar.h"

#include "db/dbmodel.h"
#include "db/fields.h"

namespace beacon {

TModuleButton ModuleButtonOf(const QString& caption, const QString& objectType)
{
    struct Mapping
    {
        int type;
        const char* action;
        int image;
        bool dropDown;
    };
    static const Mapping kMappings[] = {
        {4, "actEvizak", 1, true},      {40, "actPenden", 6, true},  {50, "actEvifak", 3, true},
        {70, "actEviorg", 2, true},     {90, "actPosta", 0, true},   {100, "actDHIM", 3, true},
        {110, "actZakfin", 1, true},    {200, "actEmploye", 3, false}, {220, "actMontaze", 5, false},
        {1000, "actCalendars", 4, false},
    };
    TModuleButton button;
    button.caption = caption;
    bool isNumber = false;
    // A type that does not parse counts as 0 and matches nothing. " 50 " parses to 50 and gets
    // "actEvifak", picture 3, a drop-down and the invoice actions.
    button.objectType = objectType.trimmed().toInt(&isNumber);
    if (!isNumber)
        button.objectType = 0;
    // A number missing from the table, such as 60, keeps the defaults: no action and picture -1.
    for (const Mapping& mapping : kMappings) {
        if (isNumber && mapping.type == button.objectType) {
            button.action = QString::fromLatin1(mapping.action);
            button.image = mapping.image;
            button.dropDown = mapping.dropDown;
            button.invoiceActions = mapping.type == 50;
        }
    }
    return button;
}

std::vector<TModuleButton> LoadModuleButtons(TZelDBModel& connection)
{
    TZelSelector selector(&connection);
    // Rows with a higher parord come first.
    selector.SQL << QStringLiteral("SELECT * FROM appcfg WHERE skupar='mButton' ORDER BY parord DESC");
    selector.Execute();
    std::vector<TModuleButton> buttons;
    for (int i = 0; i < selector.Rows.Count(); ++i) {
        const TZelFields& row = *selector.Rows.GetRow(i);
        // The caption comes from "nazpar" and the type text from "hodpar", read through
        // TextOrEmpty.
        buttons.push_back(ModuleButtonOf(TextOrEmpty(row, QStringLiteral("nazpar")),
                                         TextOrEmpty(row, QStringLiteral("hodpar"))));
    }
    return buttons;
}

} // namespace beacon
