#pragma once
// "O programu": who is logged in, for which organisation, where the client keeps its database,
// settings and folders, and the program version. An MDI child, opened maximised; each opening is
// a window of its own, freed when it closes.
#include "shell/forms/frmitem.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace beacon {

class TLNVGlobal;

// The information lines of the window, in their order.
QStringList AboutLines(TLNVGlobal& global);

class TFrmiabout : public TFrmItem
{
    Q_OBJECT
public:
    explicit TFrmiabout(QWidget* parent = nullptr);
    // Given the global object: user, organisation and the information lines.
    void SetItem(TSQLItemObject* item) override;
    void Button1Click();

    QLabel* lTitle;
    QLineEdit* euser;
    QLineEdit* ecompany;
    QPlainTextEdit* est;
    QLabel* lWeb;
    QPushButton* Button1;
};

} // namespace beacon
