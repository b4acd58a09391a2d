#pragma once
// The window side of translation: the texts of a window's named widgets and actions as the
// translation files know them (a component name and a property: "Caption" for the text of labels,
// buttons, check boxes, group boxes and actions, "Hint" for tool tips, the window's caption on its
// own) and putting translated texts back. Grid headers take part by their component names.
#include "xml/translation.h"

#include <QString>

class QWidget;

namespace beacon {

class TTvGrdHdrList;

// Every text of the window and of its named children (the window's caption included).
TFormTexts CollectFormTexts(QWidget& window, const QString& formName, const std::vector<TTvGrdHdrList*>& grids = {});
// Puts the (translated) texts back where CollectFormTexts found them.
void ApplyFormTexts(QWidget& window, const TFormTexts& texts, const std::vector<TTvGrdHdrList*>& grids = {});

} // namespace beacon
