// The base forms: one form shown as an MDI child and as a modal dialog, its placement kept in the
// settings file, its texts translated (and the texts a translation file lacks recorded in it), and
// the record dialog's OK, Storno and validation.
#include "shell/forms/frmitem.h"

#include "inifile.h"
#include "records/recordbase.h"
#include "shell/controls/boundcontrols.h"
#include "shell/forms/formplacement.h"
#include "shell/testing/errorwindows.h"
#include "qstringprint.h"
#include "testing/testcontext.h"
#include "testfiles.h"

#include <QLabel>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace beacon {
namespace {

using coretest::TestContext;

// A record whose name may not be empty.
class TNamedItem : public TSQLItemObject
{
public:
    TNamedItem()
    {
        GetFields().AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Alfa"));
        HookFields();
    }
    void ValidateField(TZelField& field) override
    {
        if (field.Name() == QLatin1String("nazev") && field.IsEmpty())
            throw AbortError(QStringLiteral("Vyplňte název"));
    }
};

// A record dialog with one bound edit and a label.
class TFrmNamed : public TFrmItemButtons
{
public:
    // The name "FrmNamed" is the key for this form's saved data. The tests below find its
    // placement under section "FORM-FrmNamed" of the settings file and its texts in
    // "FrmNamed.xml". 320×200 is the design size that an MDI child gets when no placement has been
    // saved.
    TFrmNamed() : TFrmItemButtons(QStringLiteral("FrmNamed"), QSize(320, 200))
    {
        setWindowTitle(QStringLiteral("Záznam"));
        // The object names of the label and the edit are the keys in the translation file, where
        // they appear in lower case ("lnazev", as in the translation test).
        label = new QLabel(QStringLiteral("Název:"), pDesktop);
        label->setObjectName(QStringLiteral("lNazev"));
        edit = new TTvEdit(pDesktop);
        edit->setObjectName(QStringLiteral("eNazev"));
        edit->move(80, 10);
    }
    // The base class takes the item first. The edit is then bound to the item's "nazev" field, so
    // typing in the edit writes into that field.
    void SetItem(TSQLItemObject* item) override
    {
        TFrmItemButtons::SetItem(item);
        edit->SetField(item->FieldByName(QStringLiteral("nazev")));
    }
    QLabel* label;
    TTvEdit* edit;
};

// Each test gets a fresh temporary folder as program folder and a context installed for its
// lifetime. Members are destroyed in reverse order, so the scope is removed before the context and
// the folder go.
struct FormsFixture : ::testing::Test
{
    QTemporaryDir folder;
    TestContext context;
    AppContextScope scope{&context};
    void SetUp() override
    {
        // An assertion in SetUp stops the test, so no test runs without its own folder.
        ASSERT_TRUE(folder.isValid());
        // The settings file and the language folder are taken from this context, so each test
        // reads and writes its own files and no state is carried between tests.
        context.programDir = folder.path() + u'/';
    }
    QString Ini() { return context.GetIniFileName(); }
};

// Runs the action once the modal dialog of the form is up; a dialog the action left open fails
// the test and is closed, so no test waits in it.
void WhenShown(TFrmCustom& form, std::function<void()> action)
{
    // ExecModal creates and shows the host window only inside its own event loop, after WhenShown
    // has returned. So the check re-posts itself with a zero delay until the window is visible.
    // The form is the timer's context, so a pending call is dropped if the form is destroyed
    // first.
    QTimer::singleShot(0, &form, [&form, action] {
        if (!form.HostWindow() || !form.HostWindow()->isVisible()) {
            WhenShown(form, action);
            return;
        }
        action();
        // A watchdog five seconds after the action. It closes a dialog the action forgot, so
        // ExecModal returns instead of blocking the test run.
        QTimer::singleShot(5000, &form, [&form] {
            if (form.HostWindow() && form.HostWindow()->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                form.CloseWindow(TModalResult::Cancel);
            }
        });
    });
}

TEST_F(FormsFixture, ARecordDialogModalOkWritesTheEditAndEndsTheEdit)
{
    TNamedItem item;
    // The record is put in edit mode before the dialog, so OK has an edit to end and Storno has
    // one to undo.
    item.BeginEdit();
    TFrmNamed form;
    form.SetItem(&item);
    WhenShown(form, [&] {
        form.edit->setText(QStringLiteral("Beta"));
        form.actOK->trigger(); // Ctrl+Enter: the focus is still in the edit
    });
    // ExecModal blocks until the dialog closes. The WhenShown action runs inside its loop.
    EXPECT_EQ(ExecModal(form), TModalResult::Ok);
    EXPECT_EQ(item.FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("Beta"));
    // A null snapshot after OK means the edit was committed, not left pending.
    EXPECT_EQ(item.Snapshot(), nullptr) << "OK ends the edit";
    // After the modal run the form has no parent, so the test's local object still owns it.
    EXPECT_EQ(form.parent(), nullptr) << "the opener keeps the dialog";
}

TEST_F(FormsFixture, AFailedValidationStaysOpenWithTheNoteAndStornoUndoes)
{
    // Error windows are captured instead of shown. This lets the validation message be checked
    // after the dialog has closed.
    shelltest::ErrorWindowsScope errors;
    TNamedItem item;
    item.BeginEdit();
    TFrmNamed form;
    form.SetItem(&item);
    WhenShown(form, [&] {
        form.edit->setText(QString());
        // An emptied name makes ValidateField throw. The dialog keeps its edits, and the stored
        // result stays Cancel until a close happens.
        form.bOK->click();
        EXPECT_TRUE(form.HostWindow()->isVisible()) << "the dialog stays with its edits";
        EXPECT_EQ(form.StoredResult(), TModalResult::Cancel);
        // Escape closes with Cancel, and the field goes back to "Alfa".
        QTest::keyClick(form.edit, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecModal(form), TModalResult::Cancel);
    EXPECT_EQ(errors.last.text, QStringLiteral("Vyplňte název\r\n\r\nNejedná se o kritickou chybu!"));
    EXPECT_EQ(errors.last.mode, 1);
    EXPECT_EQ(errors.last.owner, &form);
    EXPECT_EQ(item.FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("Alfa"));
}

TEST_F(FormsFixture, TheSameFormShowsInTheMdiAreaAndKeepsItsPlacement)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    TNamedItem item;
    auto* form = new TFrmNamed;
    form->SetItem(&item);
    // The form is heap-allocated because the MDI subwindow becomes its host. One subwindow holding
    // this form is expected.
    QMdiSubWindow* child = ShowInMdi(area, form);
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(child->widget(), form);
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Záznam"));
    EXPECT_EQ(child->size(), QSize(320, 200)) << "a window never placed has its design size";
    // The geometry is set before Storno, so closing saves left 40, top 30, width 500, height 300
    // under "FORM-FrmNamed".
    child->setGeometry(40, 30, 500, 300);
    form->bCancel->click();
    EXPECT_FALSE(child->isVisible());

    const IniFile ini(Ini());
    EXPECT_EQ(ini.readInteger(QStringLiteral("FORM-FrmNamed"), QStringLiteral("Left"), -1), 40);
    EXPECT_EQ(ini.readInteger(QStringLiteral("FORM-FrmNamed"), QStringLiteral("Width"), -1), 500);
    EXPECT_FALSE(ini.readBool(QStringLiteral("FORM-FrmNamed"), QStringLiteral("State"), true));

    TFrmNamed second;
    second.SetItem(&item);
    // Prepare reads the saved placement without showing the window. A second instance therefore
    // reports the first one's geometry and its non-maximized state.
    second.Prepare();
    EXPECT_EQ(second.PlacedGeometry(), QRect(40, 30, 500, 300));
    EXPECT_FALSE(second.StartsMaximized());
}

TEST_F(FormsFixture, StateIsReadWhateverItsCaseAndAPlacementOffTheScreenComesBack)
{
    // The section and keys are written in mixed case. state=1 must still be read as maximized, and
    // the off-screen position must be read as written.
    testfiles::WriteBytes(Ini(), "[form-frmnamed]\nLEFT=5000\ntop=-300\nWidth=400\nHeight=250\nstate=1\n");
    TFrmNamed form;
    form.Prepare();
    EXPECT_TRUE(form.StartsMaximized());
    EXPECT_EQ(form.PlacedGeometry(), QRect(5000, -300, 400, 250));
    // The window keeps its size and is moved inside the area. x = min(5000, 1280 − 400) = 880 and
    // y = max(−300, 0) = 0, giving (880, 0, 400, 250).
    EXPECT_EQ(ClampToArea(form.PlacedGeometry(), QRect(0, 0, 1280, 800)), QRect(880, 0, 400, 250));
    // A window larger than the area is cut down to the area: 3000×900 becomes 1280×800 at the
    // origin.
    EXPECT_EQ(ClampToArea(QRect(10, 10, 3000, 900), QRect(0, 0, 1280, 800)), QRect(0, 0, 1280, 800));
}

TEST_F(FormsFixture, TextsComeFromTheWindowsFileAndMissingOnesAreRecordedInIt)
{
    // With translation on, the texts come from the language folder plus "en/" plus the form's name
    // plus ".xml".
    context.settings["translate"] = QStringLiteral("true");
    context.settings["translate_lng"] = QStringLiteral("en/");
    const QString file = context.GetLanguageDir() + QStringLiteral("en/FrmNamed.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    // The root caption is the window title, and each child element is keyed by a control's
    // lower-case object name. Only the label and Storno are listed here.
    testfiles::WriteBytes(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<translate><caption>Record</caption>"
                               "<lnazev><caption>Name:</caption></lnazev><bcancel><caption>Cancel</caption>"
                               "</bcancel></translate>\n");
    TFrmNamed form;
    form.Prepare();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Record"));
    EXPECT_EQ(form.label->text(), QStringLiteral("Name:"));
    EXPECT_EQ(form.bCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.bOK->text(), QStringLiteral("OK")) << "a text the file lacks stays as designed";
    const QString saved = QString::fromUtf8(testfiles::ReadBytesOrEmpty(file));
    // Reading the file back shows that the form appended the keys it lacked, such as <bup> and
    // <bok>, while the translated entries are kept.
    EXPECT_TRUE(saved.contains(QStringLiteral("<bup>"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<bok>"))) << "the keys the file lacked are recorded";
}

TEST_F(FormsFixture, WriteModeStoresTheTextsWhenTheWindowIsShown)
{
    // In "write" mode the file sits in the language folder itself, with no language subfolder. It
    // is written when the window is shown, not by Prepare.
    context.settings["translate"] = QStringLiteral("write");
    ASSERT_TRUE(QDir().mkpath(context.GetLanguageDir()));
    TNamedItem item;
    item.BeginEdit();
    TFrmNamed form;
    form.SetItem(&item);
    WhenShown(form, [&] { form.bCancel->click(); });
    ExecModal(form);
    const QString saved = QString::fromUtf8(testfiles::ReadBytesOrEmpty(context.GetLanguageDir() +
                                                                        QStringLiteral("FrmNamed.xml")));
    // The stored texts are the designed ones: the title, the label and the cancel button's
    // "Storno". The file also carries the translate="true" attribute.
    EXPECT_TRUE(saved.contains(QStringLiteral("Záznam"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Název:")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Storno")));
    EXPECT_TRUE(saved.contains(QStringLiteral("translate=\"true\"")));
}

} // namespace
} // namespace beacon
