// Every module window reached the way a new user reaches it, on the classes the program registers:
// from the main window's menus and from the module tool bar that the database brings, on a
// database as beacon-mkdb makes it and on one filled with the demo; and the program ends on
// "Konec" whatever window was opened.
#include "linker/objectlinker.h"
#include "programfixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

using namespace beacon;
using shelltest::UserPath;
using programtest::ClientOfTheProgram;

namespace {

enum class Opens
{
    FilteredList, // the filter dialog, then the list window of the type
    List,         // the list window of the type at once
    NewRecord,    // the record dialog of the type (cancelled: nothing stored)
    WorkReports,  // the worker and days filter, then the reports' list
    Calendar,     // the calendar window (opened with the main window, brought to the front)
};

struct ModuleWindow
{
    QStringList menu;
    int objectType;
    Opens opens;
    bool toolButton; // the shipped module tool bar has a button of the type
};

const ModuleWindow kModuleWindows[] = {
    {{"Moduly", "Organizace"}, 70, Opens::FilteredList, true},
    {{"Moduly", "Korespondence"}, 90, Opens::FilteredList, true},
    {{"Moduly", "Nová korespondence", "Nová přijatá písemná korespondence"}, 90, Opens::NewRecord, false},
    {{"Moduly", "Nová korespondence", "Nová odeslaná písemná korespondence"}, 90, Opens::NewRecord, false},
    {{"Moduly", "Nová korespondence", "Nový přijatý eMail"}, 90, Opens::NewRecord, false},
    {{"Moduly", "Nová korespondence", "Nový email k odeslání"}, 90, Opens::NewRecord, false},
    {{"Moduly", "Fakturace"}, 50, Opens::FilteredList, true},
    {{"Moduly", "Nová vydaná faktura"}, 50, Opens::NewRecord, false},
    {{"Moduly", "Nová přijatá faktura"}, 50, Opens::NewRecord, false},
    {{"Moduly", "Peněžní deník"}, 40, Opens::FilteredList, true},
    {{"Moduly", "Zakázky"}, 4, Opens::FilteredList, true},
    {{"Moduly", "Nová zakázka"}, 4, Opens::NewRecord, false},
    {{"Moduly", "Zakázky dl."}, 110, Opens::FilteredList, true},
    {{"Moduly", "Montáže"}, 220, Opens::FilteredList, true},
    {{"Moduly", "Výkaz práce"}, 0, Opens::WorkReports, false},
    {{"Moduly", "DHIM"}, 100, Opens::FilteredList, true},
    {{"Moduly", "Zaměstnanci"}, 200, Opens::List, true},
    {{"Moduly", "Záznamy kalendářů"}, 1010, Opens::FilteredList, false},
    {{"Moduly", "Kalendář"}, 1000, Opens::Calendar, true},
    {{"Systém", "POP3 konektory"}, 91, Opens::List, false},
};

enum class Database
{
    Made, // as beacon-mkdb makes it: the shipped scripts only
    Demo, // filled by the demo afterwards
};

struct Case
{
    Database database;
    ModuleWindow window;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << (c.database == Database::Made ? "made database, " : "demo database, ")
         << c.window.menu.join(QStringLiteral(" > ")).toStdString();
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    QString name = info.param.window.menu.last();
    name = name.normalized(QString::NormalizationForm_D);
    QString ascii;
    for (QChar c : name) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            ascii += c;
    }
    return (info.param.database == Database::Made ? "Made_" : "Demo_") + ascii.toStdString() + "_"
           + std::to_string(info.index);
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (Database database : {Database::Made, Database::Demo}) {
        for (const ModuleWindow& window : kModuleWindows)
            cases.push_back({database, window});
    }
    return cases;
}

class ModuleWindows : public ClientOfTheProgram, public testing::WithParamInterface<Case>
{
protected:

    bool WithDemo() const override { return GetParam().database == Database::Demo; }

    // The class name of the active MDI child's form ("" when none).
    QString ActiveChildClass() const
    {
        QMdiSubWindow* child = window->MdiArea()->currentSubWindow();
        return child && child->widget() ? QString::fromLatin1(child->widget()->metaObject()->className()) : QString();
    }

    // Starts the window's action through start and checks that its window comes up.
    void Walk(const ModuleWindow& module, const std::function<void()>& start)
    {
        const int before = path->ChildCount();
        switch (module.opens) {
        case Opens::FilteredList:
            path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
            start();
            EXPECT_EQ(path->ChildCount(), before + 1);
            EXPECT_EQ(ActiveChildClass(), Qualified(Linker().GetListFormClass(module.objectType).Name));
            path->CloseChild();
            break;
        case Opens::List:
            start();
            EXPECT_EQ(path->ChildCount(), before + 1);
            EXPECT_EQ(ActiveChildClass(), Qualified(Linker().GetListFormClass(module.objectType).Name));
            path->CloseChild();
            break;
        case Opens::NewRecord:
            path->ExpectNamed(Linker().GetItemFormClass(module.objectType).Name, UserPath::PressCancel);
            start();
            EXPECT_EQ(path->ChildCount(), before);
            break;
        case Opens::WorkReports:
            path->ExpectNamed(QStringLiteral("TFrmChoseUsride"), UserPath::PressOk);
            start();
            EXPECT_EQ(path->ChildCount(), before + 1);
            EXPECT_EQ(ActiveChildClass(), QStringLiteral("beacon::TFrmlpaymen"));
            path->CloseChild();
            break;
        case Opens::Calendar:
            start();
            EXPECT_EQ(path->ChildCount(), before) << "a second calendar window";
            EXPECT_EQ(ActiveChildClass(), QStringLiteral("beacon::TFrmCalendar"));
            break;
        }
        EXPECT_EQ(path->ChildCount(), before) << "a closed window stayed in the window list";
        EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
        EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
    }

    static QString Qualified(const QString& name) { return QStringLiteral("beacon::") + name; }
};

TEST_P(ModuleWindows, OpenFromTheMenuAndTheToolBarAndTheProgramEndsAfterThem)
{
    const ModuleWindow& module = GetParam().window;
    // The calendar window opens with the main window.
    ASSERT_EQ(path->ChildCount(), 1);
    EXPECT_EQ(ActiveChildClass(), QStringLiteral("beacon::TFrmCalendar"));

    Walk(module, [&] { path->Menu(module.menu); });
    if (module.toolButton)
        Walk(module, [&] { path->ToolButton(module.objectType); });

    // The window of the action open once more, then "Konec" with the question answered Yes.
    if (module.opens == Opens::FilteredList)
        path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
    if (module.opens == Opens::WorkReports)
        path->ExpectNamed(QStringLiteral("TFrmChoseUsride"), UserPath::PressOk);
    if (module.opens == Opens::NewRecord)
        path->ExpectNamed(Linker().GetItemFormClass(module.objectType).Name, UserPath::PressCancel);
    path->Menu(module.menu);
    ui->answers.push_back(UiAnswer::Yes);
    path->Menu({QStringLiteral("Systém"), QStringLiteral("Konec")});
    EXPECT_EQ(ui->questions, QStringList{QStringLiteral("Jsou ještě otevřena okna. Přejete si i tak ukončit program?")});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(path->ChildCount(), 0) << "windows left behind keep the program running";
    EXPECT_EQ(ui->terminateRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleWindows, testing::ValuesIn(AllCases()), CaseName);

// The tool bar the shipped scripts give a new database: a button per module, in their order, each
// with its action.
TEST_F(ClientOfTheProgram, TheShippedToolBarHasAButtonForEveryModuleInItsOrder)
{
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("tBarMenu"));
    ASSERT_NE(bar, nullptr);
    QStringList buttons;
    for (QToolButton* button : bar->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^mButton")))) {
        buttons << QStringLiteral("%1 %2").arg(button->property("objectType").toInt()).arg(button->text());
        EXPECT_NE(button->defaultAction(), nullptr) << button->text().toStdString();
    }
    EXPECT_EQ(buttons, (QStringList{"70 Organizace", "90 Korespondence", "50 Fakturace", "40 Peněžní deník", "4 Zakázky",
                                    "110 Zakázky dl.", "220 Montáže", "100 DHIM", "200 Zaměstnanci", "1000 Kalendář"}));
}

} // namespace
