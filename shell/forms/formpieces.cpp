/*
 * Makes push buttons carrying a component name, lays out a page as a grid over a row of buttons,
 * and fills an event-grid header's value from a parameter of the record in a list row.
 */
#include "shell/forms/formpieces.h"

#include "paramrecords/paramrecord.h"
#include "shell/controls/gridheaders.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace beacon {

QPushButton* NamedButton(QWidget* parent, const QString& text, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QVBoxLayout* GridPage(QWidget* page, QWidget* grid, const std::vector<QPushButton*>& buttons)
{
    auto* layout = new QVBoxLayout(page);
    // Stretch factor 1 gives the grid all the height the button row does not take.
    layout->addWidget(grid, 1);
    auto* row = new QHBoxLayout;
    for (QPushButton* button : buttons)
        row->addWidget(button);
    // The trailing stretch keeps the buttons packed at the left.
    row->addStretch(1);
    layout->addLayout(row);
    return layout;
}

void CellText(TSQLListObject& list, int row, TTvGrdHdr& header)
{
    // Rows count from 1, so row 1 reads item 0; any row outside the list leaves the header's value
    // untouched.
    if (row < 1 || row > list.Count())
        return;
    auto* record = dynamic_cast<TQDMParametryItem*>(list.GetItem(row - 1));
    TQDMparamsItem* param = record ? record->FindParam(header.FieldName()) : nullptr;
    // A record that is not a parameter record, or lacks the parameter, gives empty text: a text
    // header is cleared and a number header gets 0.
    const QString text = param ? param->GetText() : QString();
    if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header))
        textual->Value = text;
    else if (auto* number = dynamic_cast<TTvGrdIntHdr*>(&header))
        number->Value = text.toInt();
}

} // namespace beacon
