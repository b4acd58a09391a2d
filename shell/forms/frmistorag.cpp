/*
 * Shows one stored-file record in a dialog. The edits for its name, size in KB (read-only) and
 * date and the description memo are bound to the record's fields. A label counts the attachments
 * that share the file's contents, and a drop-down "Soubor..." button offers opening the file or
 * saving a copy. SetItem binds everything through the base dialog, then fills the count. Both menu
 * actions fetch the bound record through GetItem, do nothing when none is bound, and hand the file
 * work to OpenStoredFile or SaveStoredFileCopy inside RunShowingError, so a failure is shown and
 * the dialog stays open.
 */
#include "shell/forms/frmistorag.h"

#include "base/errors.h"
#include "base/uiservices.h"
#include "base/utilities.h"
#include "records/storedfiles.h"
#include "shell/controls/boundcontrols.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

const QString kFileUsingCaption = QStringLiteral("Tento soubor je použit %dx");

TFrmIStorag::TFrmIStorag(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmIStorag"), QSize(460, 340), parent)
    , efilena(new TTvEdit(pDesktop))
    , efileve(new TTvEdit(pDesktop))
    , eFileda(new TTvEdit(pDesktop))
    , edescpt(new TTvSynMemoEdit(pDesktop))
    , lUsing(new QLabel(kFileUsingCaption, pDesktop))
    , bSoubor(new TDDButton(QStringLiteral("Soubor..."), pDesktop))
    , pmSoubor(new QMenu(this))
{
    setWindowTitle(QStringLiteral("Soubor"));
    // Only the buttons are hidden here; the actions and shortcuts created by the base class are
    // left as they are.
    bUp->hide();
    bDown->hide();
    efilena->setObjectName(QStringLiteral("efilena"));
    efileve->setObjectName(QStringLiteral("efileve"));
    // SetItem sets read-only again after binding, so the size stays uneditable whatever state the
    // binding leaves.
    efileve->setReadOnly(true);
    efileve->setMaximumWidth(90);
    eFileda->setObjectName(QStringLiteral("eFileda"));
    eFileda->setMaximumWidth(160);
    edescpt->setObjectName(QStringLiteral("edescpt"));
    lUsing->setObjectName(QStringLiteral("lUsing"));
    // The caption with its "%d" is kept aside, so every later count is put into the original text
    // and not into the text that shows the previous count.
    m_usingCaption = lUsing->text();
    bSoubor->setObjectName(QStringLiteral("bSoubor"));
    pmSoubor->setObjectName(QStringLiteral("pmSoubor"));
    actOpen = pmSoubor->addAction(QStringLiteral("Otevřít"), this, &TFrmIStorag::actOpenExecute);
    actSaveCopy = pmSoubor->addAction(QStringLiteral("Uložit kopii..."), this, &TFrmIStorag::actSaveCopyExecute);
    // The menu's two actions are reached only through the drop-down of bSoubor; they have no
    // shortcuts.
    bSoubor->SetDropDownMenu(pmSoubor);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Název souboru:"), efilena);
    auto* size = new QHBoxLayout;
    size->addWidget(efileve);
    size->addWidget(new QLabel(QStringLiteral("KB"), pDesktop));
    size->addStretch(1);
    form->addRow(QStringLiteral("Velikost:"), size);
    form->addRow(QStringLiteral("Datum:"), eFileda);
    auto* caption = new QLabel(QStringLiteral("  Popis"), pDesktop);
    caption->setObjectName(QStringLiteral("lPopis"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Mid);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lUsing, 1);
    bottom->addWidget(bSoubor);
    auto* layout = new QVBoxLayout(pDesktop);
    layout->addLayout(form);
    layout->addWidget(caption);
    layout->addWidget(edescpt, 1);
    layout->addLayout(bottom);
}

TQDMstoragItem* TFrmIStorag::GetItem() const
{
    // Null when nothing is bound or the bound record is not a stored file; every caller checks for
    // it.
    return dynamic_cast<TQDMstoragItem*>(Item());
}

void TFrmIStorag::SetItem(TSQLItemObject* item)
{
    // The base runs first: it stores the record, listens to its field changes, clears
    // OnCloseNotify and resets the stored result to Cancel.
    TFrmItemButtons::SetItem(item);
    TQDMstoragItem* file = GetItem();
    if (!file)
        return;
    efilena->SetField(file->FieldByName(QStringLiteral("filena")));
    efileve->SetField(file->FieldByName(QStringLiteral("fileve")));
    edescpt->SetField(file->FieldByName(QStringLiteral("descpt")));
    eFileda->SetField(file->FieldByName(QStringLiteral("fileda")));
    efileve->setReadOnly(true);
    // A file without a connection shows 0. If counting throws, the error is shown, ShowUsing is
    // not reached and the label keeps its previous text.
    RunShowingError([&] { ShowUsing(file->Connection() ? file->GetDataRefCount() : 0); });
}

void TFrmIStorag::ShowUsing(int count)
{
    // The copy is needed because QString::replace changes the string in place. For example, a
    // count of 3 gives "Tento soubor je použit 3x". Every "%d" is replaced and any other % sign
    // stays.
    QString text = m_usingCaption;
    lUsing->setText(text.replace(QStringLiteral("%d"), QString::number(count)));
}

void TFrmIStorag::actOpenExecute()
{
    if (TQDMstoragItem* file = GetItem()) {
        RunShowingError([&] { OpenStoredFile(*file); });
    }
}

void TFrmIStorag::actSaveCopyExecute()
{
    if (TQDMstoragItem* file = GetItem()) {
        RunShowingError([&] { SaveStoredFileCopy(*file); });
    }
}

QString OpenStoredFile(TQDMstoragItem& file)
{
    // SaveToLocalCopy writes the copy and gives its path, which is then handed to the desktop to
    // open.
    const QString path = file.SaveToLocalCopy();
    Ui().OpenPath(path);
    return path;
}

QString SaveStoredFileCopy(TQDMstoragItem& file)
{
    FileDialogRequest request;
    // The stored name is only proposed as the dialog's file name, passed through SafeBaseName
    // first.
    request.fileName = SafeBaseName(TextOrEmpty(file, QStringLiteral("filena")));
    request.filterCaption = QStringLiteral("*.*");
    request.filterMask = QStringLiteral("*.*");
    const QString path = Ui().SelectSaveFile(request);
    // An empty path means the dialog was cancelled: nothing is written and an empty string is
    // returned.
    return path.isEmpty() ? QString() : file.SaveToFile(path);
}

} // namespace beacon
