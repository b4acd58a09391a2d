#include "modules/orders/forms/formparts.h"

#include "paramrecords/paramrecord.h"
#include "shell/forms/frmiparams.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace beacon {

QWidget* ParamField(TQDMParametryItem& record, const QString& name, QWidget* parent)
{
    TQDMparamsItem* parameter = record.FindParam(name);
    // FindParam gives null when the record's type has no such parameter. In that case a bare label
    // takes its place, so the layout still gets a widget and the "e" + name object name can still
    // be found.
    QWidget* control = parameter ? NewParamControl(*parameter, parent) : new QLabel(parent);
    control->setObjectName(QStringLiteral("e") + name);
    return control;
}

QString ParamText(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

QTableWidget* ReadOnlyGrid(QWidget* parent, const QStringList& captions, const char* name)
{
    // The grid starts with no rows, and it gets one column per caption: three captions give
    // columns 0 to 2. Callers set the row count when they fill it.
    auto* grid = new QTableWidget(0, static_cast<int>(captions.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // Only column 0 takes up the spare width. The diary and cash grids switch this back to
    // Interactive and stretch a different column instead.
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return grid;
}

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text, bool number)
{
    // Every call makes a new item, and the grid takes ownership of it. Refilling a row therefore
    // needs no cleanup here.
    auto* cell = new QTableWidgetItem(text);
    if (number)
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(row, column, cell);
}

} // namespace beacon
