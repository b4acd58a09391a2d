// The desktop's user-interface services: the boxes answer with what the user pressed, programs
// start only by absolute path, only http(s) addresses and existing paths are handed on, and a
// request to end the program ends the main loop with its nested loops.
#include "shell/ui/qtuiservices.h"

#include "qstringprint.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

namespace beacon {
namespace {

// Acts on the next modal dialog as soon as it is open (polling the event loop); gives up after 5 s.
void OnNextDialog(std::function<void(QWidget* dialog)> act)
{
    // The timer has no parent and frees itself with deleteLater on either outcome; a tick every 10
    // ms and a limit of 500 ticks give the 5 s.
    auto* timer = new QTimer;
    // The count sits in a shared_ptr so that the lambda's copy keeps it alive across ticks.
    auto started = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, started, act] {
        // The visibility check waits until the dialog's own exec loop has shown it, so the act
        // runs inside that loop and can end it.
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible()) {
            // The timer stops before the act, because the act usually closes the dialog; a timer
            // still running would otherwise act on the next modal dialog too.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*started > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    // The timer is served by whatever event loop runs next, so each test arms it before the call
    // that opens the dialog.
    timer->start(10);
}

void PressButton(QWidget* dialog, QMessageBox::StandardButton which)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
}

TEST(QtUiServices, QuestionsAnswerWithThePressedButton)
{
    QtUiServices ui;
    struct Case
    {
        UiButtons buttons;
        QMessageBox::StandardButton pressed;
        UiAnswer expected;
    };
    const Case cases[] = {
        {UiButtons::YesNo, QMessageBox::Yes, UiAnswer::Yes},
        {UiButtons::YesNo, QMessageBox::No, UiAnswer::No},
        {UiButtons::YesNoCancel, QMessageBox::Cancel, UiAnswer::Cancel},
        {UiButtons::YesNoCancel, QMessageBox::No, UiAnswer::No},
    };
    // Each case arms its own watcher, because the previous one stopped after acting.
    for (const Case& c : cases) {
        QString text;
        QString caption;
        bool hasCancel = false;
        OnNextDialog([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            text = box ? box->text() : QString();
            caption = dialog->windowTitle();
            // button() gives nullptr for a button the box lacks, so this is true only for the
            // YesNoCancel cases.
            hasCancel = box && box->button(QMessageBox::Cancel);
            PressButton(dialog, c.pressed);
        });
        // Ask blocks in the box's modal loop, where the timer presses the button; the values
        // checked below were read by the act before the box closed.
        EXPECT_EQ(ui.Ask(QStringLiteral("Přejete si uložit změny nyní?"), c.buttons), c.expected);
        EXPECT_EQ(text, QStringLiteral("Přejete si uložit změny nyní?"));
        EXPECT_EQ(hasCancel, c.buttons == UiButtons::YesNoCancel);
        // Only a caption is required here; QtTranslations checks its exact text.
        EXPECT_FALSE(caption.isEmpty());
    }
}

TEST(QtUiServices, TheInputBoxGivesTheConfirmedTextOrNothing)
{
    QtUiServices ui;
    QString prompt;
    OnNextDialog([&](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        prompt = input->labelText();
        // The third argument of InputText is the box's starting text, and the second is its label.
        EXPECT_EQ(input->textValue(), QStringLiteral("hledané slovo"));
        input->setTextValue(QStringLiteral("Žďár"));
        input->accept();
    });
    EXPECT_EQ(ui.InputText(QStringLiteral("Označit řádky s hledaným slovem"), QStringLiteral("slovo"),
                           QStringLiteral("hledané slovo")),
              std::optional<QString>(QStringLiteral("Žďár")));
    EXPECT_EQ(prompt, QStringLiteral("slovo"));
    // A rejected box gives nullopt, even though the text field is empty and not null.
    OnNextDialog([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(ui.InputText(QStringLiteral("Nová skupina"), QStringLiteral("Zadejte název skupiny"), QString()), std::nullopt);
}

TEST(QtUiServices, MessagesCanBeCopied)
{
    QtUiServices ui;
    Qt::TextInteractionFlags flags;
    OnNextDialog([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // The flags are read before accept closes the box.
        flags = box->textInteractionFlags();
        box->accept();
    });
    ui.ShowMessage(QStringLiteral("Nelze otevřít soubor"));
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
}

TEST(QtUiServices, ProgramsStartOnlyByAbsolutePath)
{
    QtUiServices ui;
    // A bare name is refused because no search path is used, and "./obcm" is refused because it is
    // relative.
    EXPECT_FALSE(ui.StartProgram(QStringLiteral("true"), {})) << "no search path";
    EXPECT_FALSE(ui.StartProgram(QStringLiteral("./obcm"), {}));
    EXPECT_TRUE(ui.StartProgram(QStringLiteral("/bin/true"), {QStringLiteral("; rm -rf /"), QStringLiteral("$(id)")}))
        << "arguments are a list, never a shell line";
    QString told;
    // No watcher was armed for the calls above, so they were refused without opening a box, or the
    // test would have blocked there.
    OnNextDialog([&](QWidget* dialog) {
        told = qobject_cast<QMessageBox*>(dialog)->text();
        qobject_cast<QMessageBox*>(dialog)->accept();
    });
    EXPECT_FALSE(ui.StartProgram(QStringLiteral("/nonexistent/obcm"), {}));
    EXPECT_EQ(told, QStringLiteral("Program /nonexistent/obcm se nepodařilo spustit."));
}

TEST(QtUiServices, OnlyWebAddressesAndExistingPathsAreHandedOn)
{
    QtUiServices ui;
    // Every address here is refused: another scheme, a plain path, or http with no host.
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://x.cz/a", "http://"})
        EXPECT_FALSE(ui.OpenUrl(QLatin1String(address))) << address;
    EXPECT_FALSE(ui.OpenPath(QStringLiteral("/nonexistent/faktura.pdf")));
    EXPECT_FALSE(ui.OpenPath(QStringLiteral("relative/faktura.pdf")));
}

TEST(QtUiServices, ARequestToEndEndsTheMainLoopAndItsNestedLoops)
{
    QtUiServices ui;
    EXPECT_FALSE(ui.TerminateRequested());
    bool innerEnded = false;
    // The delay of 0 queues this until Exec's main loop runs; the nested loop inside it stands in
    // for a modal dialog.
    QTimer::singleShot(0, [&] {
        QEventLoop inner; // a modal dialog's loop, say
        // The request arrives while both the main loop and the nested loop run.
        QTimer::singleShot(0, [&] { ui.RequestTerminate(); });
        // If the request misses the nested loop, this ends it with 1 after 5 s, and innerEnded
        // stays false.
        QTimer::singleShot(5000, &inner, [&] { inner.exit(1); });
        innerEnded = inner.exec() == 0;
    });
    QTimer guard;
    // A repeating guard ends the main loop with 2 after 10 s, so a lost request fails the check on
    // Exec instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(ui.Exec(), 0);
    EXPECT_TRUE(innerEnded);
    EXPECT_TRUE(ui.TerminateRequested());
}

TEST(QtUiServices, ARequestBeforeTheMainLoopKeepsTheLoopFromStarting)
{
    QtUiServices ui;
    ui.RequestTerminate();
    EXPECT_TRUE(ui.TerminateRequested()) << "the start-up checks it between its steps";
    // Dialogs of the start-up still work after the request ...
    OnNextDialog([](QWidget* dialog) { qobject_cast<QMessageBox*>(dialog)->button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(ui.Ask(QStringLiteral("Spustit správce připojení?"), UiButtons::YesNo), UiAnswer::Yes);
    // ... and the main loop does not start.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(5000);
    // Had Exec entered the loop, the guard would end it with 2 after 5 s, and this check would
    // fail.
    EXPECT_EQ(ui.Exec(), 0);
    EXPECT_TRUE(guard.isActive()) << "returned at once";
}

} // namespace
} // namespace beacon

namespace beacon {
namespace {

// Qt's own texts come in Czech: the buttons of a question box and the file dialog's labels, and the
// boxes carry the program's name.
TEST(QtTranslations, QtsOwnTextsAreCzech)
{
    // The translators are installed for the whole application, so the box below picks them up.
    ASSERT_TRUE(InstallQtTranslations()) << "the package of Qt's translations (set-up script) is missing";
    QtUiServices ui;
    QStringList buttons;
    QString caption;
    OnNextDialog([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        for (QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            buttons << box->button(which)->text().remove(u'&');
        caption = dialog->windowTitle();
        PressButton(dialog, QMessageBox::No);
    });
    EXPECT_EQ(ui.Ask(QStringLiteral("Uložit?"), UiButtons::YesNoCancel), UiAnswer::No);
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Ano"), QStringLiteral("Ne"), QStringLiteral("Zrušit")}));
    EXPECT_EQ(caption, QStringLiteral("Office Beacon"));
    // translate returns the source text when no installed translator has it, so a different text
    // shows that the file dialog's texts are loaded too.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    // The tests after this one see Qt's own texts again.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace
} // namespace beacon
