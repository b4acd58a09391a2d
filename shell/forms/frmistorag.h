#pragma once
// The dialog "Soubor" of a file attached to a record (opened with "Podrobnosti..." on the record
// dialog's files page): its name, size, date and description, and how many attachments share
// its contents. OK ends the edit and Storno undoes it; the record dialog saves the file with the
// record. The "Soubor..." button opens the file with the desktop's program for it or saves a copy
// where the user chooses; both write under the safe form of the stored name (a name that came from
// outside never picks the folder or overwrites another file).
#include "shell/controls/dropdownbuttons.h"
#include "shell/forms/frmitem.h"

class QLabel;

namespace beacon {

class TQDMstoragItem;
class TTvEdit;
class TTvSynMemoEdit;

// Opens the file with the desktop's program for it, from a local copy in the user's folder of
// copies; returns the copy's path. AbortError when the copy cannot be written.
QString OpenStoredFile(TQDMstoragItem& file);
// Asks where to save a copy (the stored name proposed, as a safe file name) and writes it there,
// never over another file; returns the path written, empty when the user cancelled.
QString SaveStoredFileCopy(TQDMstoragItem& file);

// The label's design caption: the number of attachments sharing the contents replaces "%d".
extern const QString kFileUsingCaption; // "Tento soubor je použit %dx"

class TFrmIStorag : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmIStorag(QWidget* parent = nullptr);

    TQDMstoragItem* GetItem() const;
    // Binds the file (the caller has put it in edit state) and counts the attachments sharing its
    // contents (none counted for a file without a connection).
    void SetItem(TSQLItemObject* item) override;
    // The label with the count in place of "%d" of its caption (as text: a translated caption
    // with other % signs stays as it is).
    void ShowUsing(int count);

    // "Otevřít": a local copy in the user's folder of copies, opened by the desktop.
    void actOpenExecute();
    // "Uložit kopii...": the save dialog proposes the stored name; the copy never overwrites.
    void actSaveCopyExecute();

    TTvEdit* efilena;
    TTvEdit* efileve;
    TTvEdit* eFileda;
    TTvSynMemoEdit* edescpt;
    QLabel* lUsing;
    TDDButton* bSoubor;
    QMenu* pmSoubor;
    QAction* actOpen;
    QAction* actSaveCopy;

private:
    QString m_usingCaption;
};

} // namespace beacon
