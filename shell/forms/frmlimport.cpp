/*
 * Implements the import window and its mapping-row dialog. TFrmLImport shows the mapping rows of a
 * TKOBImportItem in the inherited list grid, with the file edit bound to the item's srcfil field.
 * Every action returns at once until SetImport has bound an item. "vybrat" picks the workbook and
 * reads its columns. "upravit" opens TFrmItemImport on the row under the cursor. "Importovat"
 * reads the rows and enables "Uložit" only when it read at least one. "Uložit" stores them and
 * disables itself again. Both long steps run through RunStep, which drives the wait window and
 * reports a cancel or failure as -1. TFrmItemImport binds one mapping row, choosing between a
 * fixed value and a sheet column through srctyp.
 */
#include "shell/forms/frmlimport.h"

#include "base/errors.h"
#include "base/uiservices.h"
#include "paramrecords/paramrecord.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/paramimport.h"
#include "shell/jobs/waitwindow.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace beacon {

// --- the import window ---------------------------------------------------------------------------

TFrmLImport::TFrmLImport(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLImport"), QSize(560, 360), parent)
{
    setWindowTitle(QStringLiteral("Import"));
    // Shown modally by its opener, which keeps it.
    SetFreesOnClose(false);
    esrcfil = new TTvEdit(this);
    esrcfil->setObjectName(QStringLiteral("esrcfil"));
    lResult = new QLabel(this);
    lResult->setObjectName(QStringLiteral("lResult"));
    actImport = AddFormAction("actImport", QStringLiteral("Importovat"), QKeySequence(), Qt::WindowShortcut);
    actApply = AddFormAction("actApply", QStringLiteral("Uložit"), QKeySequence(), Qt::WindowShortcut);
    // "Uložit" stays disabled until an "Importovat" succeeds with at least one row.
    actApply->setEnabled(false);
    connect(actImport, &QAction::triggered, this, &TFrmLImport::actImportExecute);
    connect(actApply, &QAction::triggered, this, &TFrmLImport::actApplyExecute);
    // "vybrat" chooses the workbook here, not a row.
    disconnect(actSelect, nullptr, this, nullptr);
    connect(actSelect, &QAction::triggered, this, &TFrmLImport::actVybratExecute);
    // With every merged menu hidden, FillContextMenu finds none visible, so the grid's context
    // menu stays empty and ShowGridMenu shows nothing.
    for (QMenu* menu : MergedMenus())
        menu->menuAction()->setVisible(false);

    const auto button = [this](QAction* action, const QString& text) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        // Each button follows its action's enabled state, both now and on every later change.
        connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
        b->setEnabled(action->isEnabled());
        return b;
    };
    bVybrat = button(actSelect, actSelect->text());
    // actEdit is connected in TFrmListObject to the virtual actEditExecute, so this button opens
    // the mapping-row dialog.
    bEdit = button(actEdit, QStringLiteral("upravit"));
    bImport = button(actImport, actImport->text());
    bApply = button(actApply, actApply->text());

    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 6, 6, 6);
    top->addWidget(new QLabel(QStringLiteral("Importní soubor:"), this));
    top->addWidget(esrcfil, 1);
    top->addWidget(bVybrat);
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(4, 0, 6, 6);
    buttons->addWidget(bEdit);
    buttons->addSpacing(12);
    buttons->addWidget(bImport);
    buttons->addWidget(bApply);
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    // The base TFrmList built this vertical layout with only the grid. The grid is taken out and
    // put back beside the button column, under the file row and above the result label.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->removeWidget(GrdMain);
    body->addWidget(GrdMain, 1);
    body->addLayout(buttons);
    box->addLayout(top);
    box->addLayout(body, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 0, 6, 6);
    bottom->addWidget(lResult, 1);
    box->addLayout(bottom);
}

void TFrmLImport::InitList()
{
    // The three columns show the target field, its caption and the source of each mapping row.
    AddColumn(QStringLiteral("trgfld"), QStringLiteral("trgfld"), zft_string, 80, wsFixed);
    AddColumn(QStringLiteral("trgcap"), QStringLiteral("trgcap"), zft_string, 80, wsSpace);
    AddColumn(QStringLiteral("srcfld"), QStringLiteral("srcfld"), zft_string, 80, wsSpace);
}

void TFrmLImport::SetImport(TKOBImportItem* import)
{
    m_import = import;
    // A null import unbinds the edit and gives the grid no list, so RowCount is 0.
    esrcfil->SetField(import ? import->FieldByName(QStringLiteral("srcfil")) : nullptr);
    SetList(import ? &import->GetMappingRows() : nullptr);
}

void TFrmLImport::RefreshRows()
{
    TFrmListObject::RefreshRows();
}

void TFrmLImport::actVybratExecute()
{
    if (!m_import)
        return;
    FileDialogRequest request;
    request.filterCaption = QStringLiteral("*.xls, *.xlsx");
    request.filterMask = QStringLiteral("*.xls *.xlsx");
    const QString path = Ui().SelectOpenFile(request);
    // An empty path means the dialog was cancelled; srcfil is left unchanged.
    if (path.isEmpty())
        return;
    // The path is written before reading and stays even when reading the columns fails; the
    // failure is shown and lResult keeps its old text.
    m_import->FieldByName(QStringLiteral("srcfil"))->SetText(path);
    RunShowingError([&] {
        m_import->ReadSourceColumns();
        lResult->setText(QStringLiteral("Sloupců v listu: %1").arg(m_import->GetSourceColumns().Count()));
    });
    RefreshRows();
}

void TFrmLImport::actEditExecute()
{
    // ItemOfRow gives null when no row is active, and the cast gives null for an item that is not
    // a mapping row.
    auto* row = dynamic_cast<TKOBImprowItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!row || !m_import)
        return;
    // The edit begins here, so the dialog's Storno can undo it and OK can end it. The row is only
    // changed in memory; nothing is saved.
    row->BeginEdit();
    TFrmItemImport dialog;
    dialog.SetImportRow(row, *m_import);
    ExecModal(dialog, this);
    RefreshRows();
}

int TFrmLImport::RunStep(const QString& caption, const std::function<int(const ImportProgress&)>& step)
{
    // The hold and the cancel offer live for the whole step, until RunStep returns.
    WaitWindowHold hold;
    WaitCancelOffer offer;
    // Progress is counted in thousandths, to match the permille the step reports.
    WaitProgress(0, 1000, caption);
    QElapsedTimer shown;
    shown.start();
    const ImportProgress progress = [&](int rows, int permille) {
        // The window is told a few times a second, not after every row.
        if (shown.elapsed() >= 40) {
            WaitProgress(permille, 1000, QStringLiteral("%1 (řádků: %2)").arg(caption).arg(rows));
            shown.restart();
        }
        KeepAnswering();
        // Returning false asks the step to stop; it then ends with ImportCancelled.
        return !offer.Cancelled();
    };
    try {
        const int count = step(progress);
        // The same call follows each of the three outcomes.
        WaitProgress(1, 0, QString());
        return count;
    } catch (const ImportCancelled&) {
        WaitProgress(1, 0, QString());
        lResult->setText(kImportCancelled);
    } catch (const AbortError& e) {
        WaitProgress(1, 0, QString());
        // After an AbortError the label says nothing was imported and the message is shown; any
        // other exception passes up without the wait window being reset here.
        lResult->setText(kImportNothingImported);
        ShowError(e.message());
    }
    return -1;
}

void TFrmLImport::actImportExecute()
{
    if (!m_import)
        return;
    // A path typed into the edit reaches srcfil before Import reads it.
    esrcfil->Commit();
    // The button is disabled first, so a cancelled or failed import leaves "Uložit" disabled.
    actApply->setEnabled(false);
    const int count = RunStep(QStringLiteral("Načítám řádky"), [this](const ImportProgress& progress) {
        return m_import->Import(progress);
    });
    if (count >= 0) {
        lResult->setText(QStringLiteral("Načteno řádků: %1").arg(count));
        // Reading 0 rows reports success but keeps "Uložit" disabled.
        actApply->setEnabled(count > 0);
    }
}

void TFrmLImport::actApplyExecute()
{
    if (!m_import)
        return;
    // Disabled whatever the outcome, "Uložit" is enabled again only by the next successful
    // "Importovat".
    actApply->setEnabled(false);
    const int count = RunStep(QStringLiteral("Ukládám záznamy"), [this](const ImportProgress& progress) {
        return m_import->SaveImported(progress);
    });
    if (count >= 0) {
        // The count adds up over every successful save made in this window.
        m_saved += count;
        lResult->setText(QStringLiteral("Uloženo záznamů: %1").arg(count));
    }
}

// --- the mapping-row dialog ----------------------------------------------------------------------

TFrmItemImport::TFrmItemImport(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmItemImport"), QSize(420, 240), parent)
{
    setWindowTitle(QStringLiteral("Importní položka"));
    bUp->hide();
    bDown->hide();
    auto* group = new QGroupBox(pDesktop);
    group->setObjectName(QStringLiteral("esrctyp"));
    rFixed = new QRadioButton(QStringLiteral("fixní hodnota"), group);
    rColumn = new QRadioButton(QStringLiteral("importní sloupec"), group);
    esrctyp = new QButtonGroup(this);
    // Each button's id is a source kind, so idClicked passes the kind itself to SourceTypeChosen.
    esrctyp->addButton(rFixed, TKOBImprowItem::FixedValue);
    esrctyp->addButton(rColumn, TKOBImprowItem::SheetColumn);
    connect(esrctyp, &QButtonGroup::idClicked, this, &TFrmItemImport::SourceTypeChosen);
    auto* radios = new QHBoxLayout(group);
    radios->addWidget(rFixed);
    radios->addWidget(rColumn);
    radios->addStretch(1);
    // The two value editors are stacked in one column; ShowValueEditor shows only one of them.
    ehodnot1 = new TPelComboBox(pDesktop);
    ehodnot1->setObjectName(QStringLiteral("ehodnot1"));
    ehodnot2 = new TTvEdit(pDesktop);
    ehodnot2->setObjectName(QStringLiteral("ehodnot2"));
    eImport = new TPelComboBox(pDesktop);
    eImport->setObjectName(QStringLiteral("eImport"));
    auto* values = new QVBoxLayout;
    values->setContentsMargins(0, 0, 0, 0);
    values->addWidget(ehodnot1);
    values->addWidget(ehodnot2);
    auto* form = new QFormLayout(pDesktop);
    form->addRow(group);
    form->addRow(QStringLiteral("Hodnota:"), values);
    form->addRow(QStringLiteral("Sloupec:"), eImport);
}

void TFrmItemImport::SetImportRow(TKOBImprowItem* row, TKOBImportItem& import)
{
    // SetItem runs first, so the row is listened to and the result reset even when binding stops
    // here on a null row.
    SetItem(row);
    if (!row)
        return;
    setWindowTitle(QStringLiteral("Importní položka: %1").arg(TextOrEmpty(*row, QStringLiteral("trgcap"))));
    eImport->SetListSource(&import.GetSourceColumns());
    eImport->SetListFieldName(QStringLiteral("colnam"));
    eImport->SetListFieldValue(QStringLiteral("colnum"));
    // The column combo lists the sheet's columns by colnam and stores colnum into srcfld. The
    // value editors are bound to this same field, and ShowValueEditor enables only the one that
    // suits the source kind.
    eImport->SetField(row->FieldByName(QStringLiteral("srcfld")));
    // Any kind other than SheetColumn, including 0 when srctyp is empty, checks "fixní hodnota".
    // setChecked does not emit idClicked, so srctyp is not rewritten here.
    const int kind = IntegerOrZero(*row, QStringLiteral("srctyp"));
    (kind == TKOBImprowItem::SheetColumn ? rColumn : rFixed)->setChecked(true);
    ShowValueEditor();
}

void TFrmItemImport::ShowValueEditor()
{
    auto* row = dynamic_cast<TKOBImprowItem*>(Item());
    if (!row)
        return;
    const TParamDefinition* definition = row->Definition();
    TZelField* value = row->FieldByName(QStringLiteral("srcfld"));
    const bool fixed = IntegerOrZero(*row, QStringLiteral("srctyp")) == TKOBImprowItem::FixedValue;
    // A parameter offers a list only when its definition exists and has Values.
    const bool hasList = definition && definition->Values;
    if (hasList) {
        ehodnot1->SetListSource(definition->Values->Rows());
        ehodnot1->SetListFieldName(QStringLiteral("ciscap"));
        // A fixed value goes through the parameter's own conversion, which reads a caption.
        ehodnot1->SetListFieldValue(QStringLiteral("ciscap"));
        ehodnot1->SetField(value);
        // The unused editor is unbound, so only one value editor writes srcfld.
        ehodnot2->SetField(nullptr);
    } else {
        ehodnot1->SetField(nullptr);
        ehodnot2->SetField(value);
    }
    ehodnot1->setVisible(hasList);
    ehodnot2->setVisible(!hasList);
    QWidget* editor = hasList ? static_cast<QWidget*>(ehodnot1) : static_cast<QWidget*>(ehodnot2);
    // In a fixed-value row only the value editor is enabled; in a sheet-column row only the column
    // combo is.
    editor->setEnabled(fixed);
    eImport->setEnabled(!fixed);
    editor->raise();
    if (fixed)
        editor->setFocus();
}

void TFrmItemImport::SourceTypeChosen(int index)
{
    auto* row = dynamic_cast<TKOBImprowItem*>(Item());
    if (!row)
        return;
    // The kind is written before the editors are switched, because ShowValueEditor reads it back
    // from srctyp.
    row->FieldByName(QStringLiteral("srctyp"))->SetAsInteger(index);
    ShowValueEditor();
}

} // namespace beacon
