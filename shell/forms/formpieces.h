#pragma once
// Small pieces the module windows build their pages from: controls made with their component
// names (the tests and the window translations look them up by these), a page of a grid with its
// buttons under it, and the text of a record's parameter for a cell of an event grid.
#include <QPushButton>
#include <QString>

#include <vector>

class QVBoxLayout;

namespace beacon {

class TSQLListObject;
class TTvGrdHdr;

template <class Control>
Control* Named(QWidget* parent, const char* name)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QPushButton* NamedButton(QWidget* parent, const QString& text, const char* name);

// The page's layout: the grid filling it, its buttons in a row under it.
QVBoxLayout* GridPage(QWidget* page, QWidget* grid, const std::vector<QPushButton*>& buttons);

// The text (or whole number) of the parameter named by the header's field, of the record in the
// list's row (rows counted from 1); nothing outside the list.
void CellText(TSQLListObject& list, int row, TTvGrdHdr& header);

} // namespace beacon
