// The error window: texts and buttons by mode, the report through the browser, secrets kept out
// of what it shows and sends.
#include "shell/errors/errorwindow.h"

#include "shell/errors/errorreport.h"
#include "shell/testing/errorwindows.h"
#include "testing/recordingui.h"
#include "testing/testcontext.h"
#include "qstringprint.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <thread>

namespace beacon {
namespace {

using coretest::UiServicesScope;
using coretest::TestContext;

TEST(ErrorWindow, ItsTextsAndButtons)
{
    TFrmError window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Chyba"));
    EXPECT_EQ(window.bContinue->text(), QStringLiteral("pokračovat"));
    EXPECT_EQ(window.bTerminate->text(), QStringLiteral("ukončit program"));
    EXPECT_EQ(window.bSend->text(), QStringLiteral("nahlásit chybu"));
    // Continue is the default button, so Enter closes the window without ending the program.
    EXPECT_TRUE(window.bContinue->isDefault());
    EXPECT_TRUE(window.eError->isReadOnly());
    EXPECT_EQ(window.eImg->size(), QSize(100, 90));
}

TEST(ErrorWindow, TheModeDecidesThePictureAndWhetherTheProgramCanBeEnded)
{
    TFrmError window;
    // Mode 1 is non-critical and disables ending the program; mode 0 below is critical and enables
    // it.
    window.SetMode(1);
    EXPECT_FALSE(window.bTerminate->isEnabled());
    const QImage nonCritical = window.eImg->pixmap().toImage();
    window.SetMode(0);
    EXPECT_TRUE(window.bTerminate->isEnabled());
    const QImage critical = window.eImg->pixmap().toImage();
    EXPECT_FALSE(critical.isNull());
    EXPECT_NE(critical, nonCritical) << "each mode has its own picture";
    window.SetMode(1);
    // Going back to mode 1 gives the same picture again, so each switch replaces the picture and
    // does not alter it.
    EXPECT_EQ(window.eImg->pixmap().toImage(), nonCritical);
}

TEST(ErrorWindow, TheTextShownHoldsNoPasswordOrSecretSetting)
{
    TestContext context;
    AppContextScope contextScope(&context);
    // Password settings from the context are masked on top of the pattern-based masking, even
    // where they stand in plain prose.
    context.settings["connection-passwd"] = QStringLiteral("masterkey");
    context.settings["usr-passwd"] = QStringLiteral("Heslo2024");
    TFrmError window;
    window.SetMessage(QStringLiteral("Připojení selhalo: Password=tajne;Server=db\r\n"
                                     "uživatel se přihlásil heslem Heslo2024, databáze heslem masterkey"));
    const QString shown = window.Message();
    for (const char* secret : {"tajne", "Heslo2024", "masterkey"})
        EXPECT_FALSE(shown.contains(QLatin1String(secret))) << secret << " in " << shown.toStdString();
    // The key stays, its value becomes stars, and the CRLF is shown as LF.
    EXPECT_TRUE(shown.contains(QStringLiteral("Připojení selhalo: Password=****;Server=db\n")));
    // The address is decoded before the search, so a secret that was percent-encoded would still
    // be found.
    EXPECT_FALSE(QUrl::fromPercentEncoding(window.ReportUrl().toUtf8()).contains(QStringLiteral("Heslo2024")));
}

TEST(ErrorWindow, ContinueClosesAndTerminateAsksTheProgramToEnd)
{
    // The scope records terminate requests, opened addresses and messages instead of acting on
    // them.
    UiServicesScope<> ui;
    TFrmError window;
    window.SetMode(0);
    window.show();
    QTest::mouseClick(window.bTerminate, Qt::LeftButton);
    EXPECT_EQ(ui->terminateRequests, 1);
    // Terminate only asks the program to end and does not close the window, so Continue below
    // still has to hide it.
    EXPECT_TRUE(window.isVisible()) << "the window stays until the event loop ends";
    QTest::mouseClick(window.bContinue, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(ErrorWindow, TheReportOpensTheAddressWithTheTwoLinesAndTheEmail)
{
    TestContext context;
    AppContextScope contextScope(&context);
    // The e-mail setting fills the emsgmai key of the report.
    context.settings["email"] = QStringLiteral("jan.novak@firma.cz");
    UiServicesScope<> ui;
    TFrmError window;
    // A CRLF between two lines, and SQL with '%' and '&', which must pass encoding unchanged.
    window.SetMessage(QStringLiteral("Chyba v SQL\r\nSELECT * FROM evizak WHERE nazev LIKE '%a&b%'"));
    window.SetMode(1);
    window.show();
    QTest::mouseClick(window.bSend, Qt::LeftButton);
    // Sending closes the window as well as opening the address.
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(ui->opened.size(), 1);
    const QString url = ui->opened.first();
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://www.officebeacon.cz/cz/cz_intmsg-form.asp?emsgtxt=")));
    // The two lines are joined by %0A in the raw address.
    EXPECT_TRUE(url.contains(QStringLiteral("SQL%0ASELECT")));
    const QUrlQuery query{QUrl(url)};
    EXPECT_EQ(query.queryItemValue(QStringLiteral("emsgtxt"), QUrl::FullyDecoded),
              QStringLiteral("zde uveďte za jakých okolností chyba vznikla!Chyba v SQL\n"
                             "SELECT * FROM evizak WHERE nazev LIKE '%a&b%'"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("emsgmai"), QUrl::FullyDecoded), QStringLiteral("jan.novak@firma.cz"));
    // When the browser takes the address, no message is shown.
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST(ErrorWindow, TheDictionaryMayNameAnotherFormButNoOtherScheme)
{
    TestContext context;
    AppContextScope contextScope(&context);
    // The dictionary replaces both the description and the template; its two %s take the text and
    // then the e-mail.
    context.dictionary["error_desc"] = QStringLiteral("Popis: ");
    context.dictionary["error_url"] = QStringLiteral("https://podpora.firma.cz/hlaseni?text=%s&mail=%s");
    TFrmError window;
    window.SetMessage(QStringLiteral("x"));
    // The ": " of the description is encoded as %3A%20, and the e-mail is empty because the
    // context has no e-mail setting.
    EXPECT_EQ(window.ReportUrl(), QStringLiteral("https://podpora.firma.cz/hlaseni?text=Popis%3A%20x&mail="));
    // The template is changed after SetMessage, and ReportUrl picks the change up, so the
    // dictionary is read on each call.
    context.dictionary["error_url"] = QStringLiteral("javascript:alert(%s%s)");
    // A non-web scheme falls back to the default form, compared up to its '?'.
    EXPECT_TRUE(window.ReportUrl().startsWith(DefaultErrorReportUrl().left(DefaultErrorReportUrl().indexOf(u'?')))) ;
}

TEST(ErrorWindow, WhenNoBrowserTakesTheReportTheAddressIsShown)
{
    UiServicesScope<> ui;
    // When opening fails, the address goes into a single message instead.
    ui->openSucceeds = false;
    TFrmError window;
    window.SetMessage(QStringLiteral("x"));
    // Calling the slot directly works without showing the window.
    window.bSendClick();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages.first().contains(QStringLiteral("https://www.officebeacon.cz/cz/cz_intmsg-form.asp?emsgtxt=")));
}

TEST(ErrorWindow, TheOpenersSetTextModeAndOwner)
{
    // The scope records the text, mode and owner of each window shown, and how many were shown.
    shelltest::ErrorWindowsScope shown;
    ShowErrorMessage(QStringLiteral("Zadejte název kalendáře"));
    EXPECT_EQ(shown.last.text, QStringLiteral("Zadejte název kalendáře"));
    // A plain error message is non-critical and has no owner.
    EXPECT_EQ(shown.last.mode, 1);
    EXPECT_EQ(shown.last.owner, nullptr);

    QWidget dialog;
    ShowNonCriticalError(&dialog, QStringLiteral("Vyplňte datum"));
    // The non-critical opener adds two CRLFs and a note to the text, and uses the widget it was
    // given as the owner.
    EXPECT_EQ(shown.last.text, QStringLiteral("Vyplňte datum\r\n\r\nNejedná se o kritickou chybu!"));
    EXPECT_EQ(shown.last.mode, 1);
    EXPECT_EQ(shown.last.owner, &dialog);
}

TEST(ErrorWindow, AnErrorFromAWorkerThreadIsShownByTheGuiThread)
{
    shelltest::ErrorWindowsScope shown;
    // After join the call has returned on the worker; the window is queued for the GUI thread and
    // not shown yet.
    std::thread worker([] { ShowErrorMessage(QStringLiteral("Import selhal")); });
    worker.join();
    EXPECT_EQ(shown.count, 0);
    // Only processing the events runs the queued call, so the window is shown here and not before.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.last.text, QStringLiteral("Import selhal"));
}

} // namespace
} // namespace beacon
