// Unhandled exceptions under the guarded application object: a slot or event handler that throws
// ends in the error window in critical mode instead of crossing Qt's event loop.
#include "shell/errors/guardedapplication.h"

#include "base/errors.h"
#include "shell/base/mainwindow.h"
#include "shell/errors/errorwindow.h"
#include "testing/testcontext.h"
#include "qstringprint.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace beacon {
namespace {

// Parallel lists, one entry per presented window at the same index.
struct Shown
{
    QStringList texts;
    QList<int> modes;
    QList<QWidget*> owners;
};

class UnhandledTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Swaps the presenter for a recorder and keeps the previous one for TearDown; nested runs
        // inside the presenter, as work would while the window is open.
        m_previous = SetErrorWindowPresenter([this](const QString& text, int mode, QWidget* owner) {
            shown.texts << text;
            shown.modes << mode;
            shown.owners << owner;
            if (nested)
                nested();
        });
    }
    void TearDown() override { SetErrorWindowPresenter(m_previous); }

    // Clicks a button whose slot runs the action.
    void ClickThrowing(const std::function<void()>& action)
    {
        // The button lives only for this call; the click is delivered synchronously, so the throw
        // and the presented window both happen before the call returns.
        QPushButton button(QStringLiteral("Uložit"));
        QObject::connect(&button, &QPushButton::clicked, action);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
    }

    coretest::TestContext context;

    // Declared after context, so it is built after it and destroyed before it.
    AppContextScope contextScope{&context};
    Shown shown;
    std::function<void()> nested;

private:
    ErrorWindowPresenter m_previous;
};

TEST_F(UnhandledTest, ASlotThatThrowsEndsInTheErrorWindowInCriticalMode)
{
    QWidget main;
    // Registered so the error window takes it as its owner, then cleared so later tests see no
    // main window.
    SetMainWindow(&main);
    ClickThrowing([] { throw AbortError(QStringLiteral("Záznam nelze uložit: tabulka je zamčena")); });
    SetMainWindow(nullptr);
    ASSERT_EQ(shown.texts.size(), 1);
    EXPECT_EQ(shown.texts[0], QStringLiteral("Záznam nelze uložit: tabulka je zamčena"));
    // An unhandled exception opens the window in mode 0, the critical one.
    EXPECT_EQ(shown.modes[0], 0);
    EXPECT_EQ(shown.owners[0], &main) << "owned by the main window";
    // The log line carries the original text after a fixed prefix.
    EXPECT_TRUE(context.log.contains(QStringLiteral("Unhandled exception: Záznam nelze uložit: tabulka je zamčena")));
}

TEST_F(UnhandledTest, TheTextRules)
{
    struct Case
    {
        const char* what;
        std::function<void()> action;
        QString expected;
    };
    // The generic text that replaces the text of access violations, standard exceptions and
    // non-exception throws.
    const QString runtime = QStringLiteral("Vyjímka za běhu programu");
    const Case cases[] = {
        {"access violation", [] { throw AbortError(QStringLiteral("Access violation at address 0040A1B2")); }, runtime},
        {"a programmer's error", [] { throw std::logic_error("index out of range"); }, runtime},
        {"anything", [] { throw 42; }, runtime},
        {"a short text", [] { throw AbortError(QStringLiteral("Access")); }, QStringLiteral("Access")},
    };
    for (const Case& c : cases) {
        // Reset before each case, so each case counts only its own window.
        shown = Shown();
        ClickThrowing(c.action);
        ASSERT_EQ(shown.texts.size(), 1) << c.what;
        EXPECT_EQ(shown.texts[0], c.expected) << c.what;
    }
    // The standard exception's own text still reaches the log.
    EXPECT_TRUE(context.log.contains(QStringLiteral("Unhandled exception: index out of range"))) << "the English text goes to the log";
    // The dictionary entry replaces the generic text, here for an allocation failure.
    context.dictionary["error_access_violation"] = QStringLiteral("Runtime exception");
    shown = Shown();
    ClickThrowing([] { throw std::bad_alloc(); });
    EXPECT_EQ(shown.texts.value(0), QStringLiteral("Runtime exception"));
}

TEST_F(UnhandledTest, ASilentAbortShowsNothing)
{
    // SilentAbort is caught like any other exception but presents nothing.
    ClickThrowing([] { throw SilentAbort(); });
    EXPECT_TRUE(shown.texts.isEmpty());
}

TEST_F(UnhandledTest, WhileTheWindowIsOpenFurtherFailuresAreOnlyLogged)
{
    // Throws a second failure from inside the first window's presenter; nested is cleared first,
    // so this happens only once.
    nested = [this] {
        nested = nullptr;
        ClickThrowing([] { throw AbortError(QStringLiteral("druhá chyba")); });
    };
    ClickThrowing([] { throw AbortError(QStringLiteral("první chyba")); });
    // The second failure is not shown while the first window is open; it only goes to the log.
    EXPECT_EQ(shown.texts, QStringList{QStringLiteral("první chyba")});
    EXPECT_TRUE(context.log.contains(QStringLiteral("Unhandled exception: druhá chyba")));
    ClickThrowing([] { throw AbortError(QStringLiteral("třetí chyba")); });
    // Once the first window returns, the guard is released and the third failure is shown again.
    EXPECT_EQ(shown.texts.size(), 2) << "the guard ends with the window";
}

TEST_F(UnhandledTest, ATimerThatThrowsDoesNotEndTheLoop)
{
    QTimer::singleShot(0, [] { throw AbortError(QStringLiteral("časovač")); });
    // qWait runs the event loop, so the timer fires, its exception is caught, and the loop keeps
    // turning.
    QTest::qWait(20);
    EXPECT_EQ(shown.texts, QStringList{QStringLiteral("časovač")});
}

} // namespace
} // namespace beacon

int main(int argc, char** argv)
{
    // Set before the application is built, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the tests run, so every event delivery in them passes through its guard.
    beacon::TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
