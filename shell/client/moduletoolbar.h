#pragma once
// The module tool bar as the database defines it: rows of `appcfg` whose `skupar` is "mButton",
// each a button with a caption (`nazpar`) and an object type (`hodpar`) that chooses the action,
// the picture and whether the button drops down the saved queries of its type. Kept apart from
// the widgets so the mapping is read and tested without a window.
#include <QString>
#include <vector>

namespace beacon {

class TZelDBModel;

struct TModuleButton
{
    QString caption;
    int objectType = 0;
    // The object name of the main window's action, empty for a button without action.
    QString action;
    // The picture index in the module pictures, -1 for none.
    int image = -1;
    // Drops down a menu: the saved queries of the type (invoices put their two new-record actions first).
    bool dropDown = false;
    bool invoiceActions = false;
};

// The button of one row.
TModuleButton ModuleButtonOf(const QString& caption, const QString& objectType);

// The buttons in the order of "SELECT * FROM appcfg WHERE skupar='mButton' ORDER BY parord DESC";
// none when there are no such rows (the window then has no module tool bar).
std::vector<TModuleButton> LoadModuleButtons(TZelDBModel& connection);

} // namespace beacon
