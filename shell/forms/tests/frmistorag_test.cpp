// The stored-file dialog on a real database: how many attachments share the contents, Storno and
// OK on the description, and opening or saving a copy under a name that came from outside.
#include "shell/forms/frmistorag.h"

#include "shell/controls/boundcontrols.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testfiles.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QLabel>
#include <QPushButton>

namespace beacon {
namespace {

using paramtest::TZakazkItem;
using paramtest::TZakazkList;

struct StoredFileDialogTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    // Scratch folder that becomes the application directory below, so every copy the dialog writes
    // lands in a throwaway place.
    std::unique_ptr<QTemporaryDir> dir = testfiles::ScratchDir(QStringLiteral("stored-file"));
    std::unique_ptr<TZakazkItem> record;
    TQDMstoragItem* file = nullptr;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // appDir is built from the scratch path plus a trailing slash.
        m_context.appDir = dir->path() + u'/';
        // One document attached to three orders; the name came with an e-mail.
        Exec(QStringLiteral(
            "INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'a');\n"
            "INSERT INTO zakazk VALUES (2, 40, 7, 40, 0, 'b');\n"
            "INSERT INTO zakazk VALUES (3, 40, 7, 40, 0, 'c');\n"
            "INSERT INTO stodat VALUES (1, 'x', 'obsah smlouvy');\n"
            "INSERT INTO storag VALUES (1, 1, '../../.bashrc', '2024-03-05 10:00:00', 1, 1, 5, 1, 'Smlouva', 40);\n"
            "INSERT INTO storag VALUES (2, 1, 'smlouva.txt', '2024-03-05 10:00:00', 1, 1, 5, 2, NULL, 40);\n"
            "INSERT INTO storag VALUES (3, 1, 'smlouva.txt', '2024-03-05 10:00:00', 1, 1, 5, 3, NULL, 40);\n"));
        // The assert stops the test before GetFile(0) when the order does not come back with
        // exactly one file.
        record = StoredOrder(1);
        ASSERT_EQ(record->GetFiles().Count(), 1);
        // file points into record's file list, so it is used only while record lives, and its
        // changes reach the database only through SaveInBracket on record.
        file = record->GetFiles().GetFile(0);
    }
};

TEST_F(StoredFileDialogTest, ShowsTheFileAndHowManyAttachmentsShareItsContents)
{
    // Each test puts the file in edit before the dialog gets it, and closes the dialog with Storno
    // or OK.
    file->BeginEdit();
    TFrmIStorag dialog;
    dialog.SetItem(file);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Soubor"));
    // A single stored file has no Nahoru or Dolů.
    EXPECT_TRUE(dialog.bUp->isHidden());
    EXPECT_TRUE(dialog.bDown->isHidden());
    // The name is shown exactly as stored, path parts included; only copies and typed names are
    // rewritten.
    EXPECT_EQ(dialog.efilena->text(), QStringLiteral("../../.bashrc"));
    EXPECT_EQ(dialog.efileve->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.efileve->isReadOnly());
    EXPECT_EQ(dialog.edescpt->toPlainText(), QStringLiteral("Smlouva"));
    // 3 is the number of storag rows pointing at the same contents, the one for this order
    // included.
    EXPECT_EQ(dialog.lUsing->text(), QStringLiteral("Tento soubor je použit 3x"));
    dialog.actCancelExecute();
}

TEST_F(StoredFileDialogTest, StornoKeepsTheDescriptionAndOkChangesItForTheRecordToSave)
{
    // Storno runs first, so OK starts again from the original 'Smlouva'.
    for (const bool ok : {false, true}) {
        file->BeginEdit();
        TFrmIStorag dialog;
        dialog.SetItem(file);
        dialog.edescpt->setPlainText(QStringLiteral("Dodatek č. 2"));
        // Commit puts the typed text into the bound field before the dialog acts on it.
        dialog.edescpt->Commit();
        if (ok)
            dialog.actOKExecute();
        else
            dialog.actCancelExecute();
        // OK changes only the in-memory record; nothing is written until the order is saved.
        EXPECT_EQ(TextOrEmpty(*file, QStringLiteral("descpt")), ok ? QStringLiteral("Dodatek č. 2") : QStringLiteral("Smlouva"));
    }
    SaveInBracket(*m_model, *record);
    // Only the description accepted with OK reaches the database.
    EXPECT_EQ(Committed(QStringLiteral("SELECT descpt FROM storag WHERE ident = 1")), QStringList{"Dodatek č. 2"});
}

TEST_F(StoredFileDialogTest, OpeningAndSavingACopyUseTheSafeFormOfTheName)
{
    file->BeginEdit();
    TFrmIStorag dialog;
    dialog.SetItem(file);
    // Opening writes the contents to a file and passes its path to the scripted UI, which keeps it
    // in paths.
    dialog.actOpen->trigger();
    ASSERT_EQ(ui->paths.size(), 1);
    const QFileInfo opened(ui->paths[0]);
    // In the folder of copies, under the safe name ("bashrc (2)" beside a copy opened before).
    EXPECT_TRUE(opened.fileName().startsWith(QStringLiteral("bashrc"))) << opened.fileName().toStdString();
    // The copy stays in the folder of copies whatever path parts the stored name holds.
    EXPECT_EQ(opened.absolutePath(), QFileInfo(LocalCopyFolder()).absoluteFilePath());
    EXPECT_EQ(testfiles::ReadBytes(opened.filePath()), QByteArray("obsah smlouvy"));
    QFile::remove(opened.filePath());

    // The save dialog proposes the safe name; an existing file is never overwritten.
    testfiles::WriteBytes(dir->filePath(QStringLiteral("kopie.txt")), "jiný soubor");
    ui->fileToSave = dir->filePath(QStringLiteral("kopie.txt"));
    dialog.actSaveCopy->trigger();
    ASSERT_EQ(ui->fileDialogs.size(), 1u);
    // The proposed name drops the path parts and the leading dot.
    EXPECT_EQ(ui->fileDialogs[0].second.fileName, QStringLiteral("bashrc"));
    EXPECT_EQ(testfiles::ReadBytes(dir->filePath(QStringLiteral("kopie.txt"))), QByteArray("jiný soubor"));
    // The chosen name is taken, so the copy gets ' (2)' before the extension.
    EXPECT_EQ(testfiles::ReadBytes(dir->filePath(QStringLiteral("kopie (2).txt"))), QByteArray("obsah smlouvy"));
    // An empty fileToSave means the save dialog is cancelled, which must not show an error window.
    ui->fileToSave.clear();
    dialog.actSaveCopy->trigger();
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    dialog.actCancelExecute();
}

TEST_F(StoredFileDialogTest, ATypedNameIsStoredAsASafeName)
{
    // Slashes, backslashes and the colon come out as underscores and control characters are
    // dropped, while spaces and diacritics stay; a lone '/' becomes '_', not an empty name.
    const struct
    {
        QString typed;
        QString stored;
    } cases[] = {
        {QStringLiteral("nabídka 2024.pdf"), QStringLiteral("nabídka 2024.pdf")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("_.._.bashrc")},
        {QStringLiteral("C:\\Windows\\win.ini"), QStringLiteral("C__Windows_win.ini")},
        {QStringLiteral("smlouva\r\n\x1b[31m.txt"), QStringLiteral("smlouva[31m.txt")},
        {QStringLiteral("/"), QStringLiteral("_")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case opens a new edit and dialog on the same file, starting from the name stored by
        // the case before.
        file->BeginEdit();
        TFrmIStorag dialog;
        dialog.SetItem(file);
        dialog.efilena->setText(c.typed);
        dialog.efilena->Commit();
        dialog.actOKExecute();
        // Saving after each case lets the SELECT see that case's name.
        SaveInBracket(*m_model, *record);
        EXPECT_EQ(Committed(QStringLiteral("SELECT filena FROM storag WHERE ident=1")), QStringList{c.stored});
        EXPECT_EQ(TextOrEmpty(*file, QStringLiteral("filena")), c.stored) << "the dialog's record keeps what was stored";
    }
}

} // namespace
} // namespace beacon
