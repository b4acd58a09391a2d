// Scripts on Qt's JavaScript engine: output, the bound object, errors with row and column, the
// time limit and interruption, what a script can reach, include lines and event scripts.
#include "testaddin.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace beacon::objects::test {
namespace {

// ScriptRun gathers what one RunText call leaves behind: the boolean result, every line the script
// wrote, in the order written, and the error text that is filled on failure.
struct ScriptRun
{
    bool result = false;
    QStringList output;
    QString error;
};

// RunText runs text through RunScriptText with object as the bound object (null means none) and
// limit as the time limit, 10000 by default. The output lambda holds run by reference, so the
// lines land in the struct that is then returned.
ScriptRun RunText(const QString& text, TPelObject* object = nullptr, int limit = 10000)
{
    ScriptRun run;
    run.result = RunScriptText(object, text, [&](const QString& line) { run.output << line; }, limit, &run.error);
    return run;
}

// Writeln and WriteToLog both reach the output callback, and WriteToLog of 1 + 2 arrives as the
// text "3".
TEST(ScriptTest, WritelnPrintsAndTheResultDecides)
{
    const ScriptRun run = RunText(QStringLiteral("Writeln('Dobrý den');\nWriteToLog(1 + 2);"));
    EXPECT_TRUE(run.result) << run.error.toStdString();
    EXPECT_EQ(run.output, QStringList({QStringLiteral("Dobrý den"), QStringLiteral("3")}));
    // Only a script that returns false fails.
    EXPECT_FALSE(RunText(QStringLiteral("return false;")).result);
    // 0 is falsy in JavaScript, yet the result stays true, so only false itself decides failure.
    EXPECT_TRUE(RunText(QStringLiteral("return 0;")).result);
}

TEST(ScriptTest, TheBoundObjectIsDataAndSelf)
{
    TestApplication t;
    // The list needs Application set before AddNew can create a kPerson item.
    TPelListObject list(nullptr);
    list.Application = &t.app;
    TPelItemObject* person = list.AddNew(kPerson);
    // The name is set inside BeginEdit/EndEdit, as an edit on the item.
    person->BeginEdit();
    person->Fields.FindField(QStringLiteral("name"))->SetText(QStringLiteral("Novák"));
    person->EndEdit();
    // Data and Self are both the bound person: the script reads through both, writes age through
    // Data, and keeps a value in the Values store.
    const ScriptRun run = RunText(QStringLiteral("Writeln(Data.FieldText('name') + ' ' + Self.ObjectType());\n"
                                           "Data.SetFieldText('age', '44');\n"
                                           "Values.Set('x', 'y'); Writeln(Values.Get('x'));"),
                            person);
    EXPECT_TRUE(run.result) << run.error.toStdString();
    // The 100 is what Self.ObjectType() reports for the kPerson item.
    EXPECT_EQ(run.output, QStringList({QStringLiteral("Novák 100"), QStringLiteral("y")}));
    // The script's SetFieldText changes the C++ object itself, not a copy held by the script.
    EXPECT_EQ(person->FieldText(QStringLiteral("age")), QStringLiteral("44"));
}

TEST(ScriptTest, AnObjectKeptFromAnEarlierRunIsNoLongerReached)
{
    // One maker is used for both runs so that the engine, and its globals, survive between them.
    TPelSourceScriptMaker maker(nullptr);
    QStringList output;
    maker.GetProcessor().OnWrite = [&](const QString& line) { output << line; };
    {
        // gone lives only in this block, so it is destroyed before the second run.
        TPelItemObject gone(nullptr);
        gone.Fields.AddField(QStringLiteral("name"), zft_string)->SetText(QStringLiteral("pryč"));
        maker.GetProcessor().BoundObject = &gone;
        // Without "var" the name is a global that outlives the run.
        maker.SetSource(QStringLiteral("kept = Data;\nWriteln(kept.FieldText('name'));"));
        EXPECT_TRUE(maker.Run()) << maker.LastError.toStdString();
    }
    // The second run has no bound object, which is why Data prints as null.
    maker.GetProcessor().BoundObject = nullptr;
    // The kept wrapper outlives its object and gives empty texts and a zero count: '[' + '' + '' +
    // 0 + ']' makes "[0]".
    maker.SetSource(QStringLiteral("Writeln('[' + kept.FieldText('name') + kept.Text() + kept.Count() + ']'); Writeln(Data);"));
    EXPECT_TRUE(maker.Run()) << maker.LastError.toStdString();
    EXPECT_EQ(output, QStringList({QStringLiteral("pryč"), QStringLiteral("[0]"), QStringLiteral("null")}));
}

TEST(ScriptTest, ASyntaxErrorGivesItsRowAndColumn)
{
    TPelSourceScriptMaker maker(nullptr);
    int row = 0, column = 0;
    QString message;
    // OnError receives the row, then the message, then the column, so the column is the last
    // argument.
    maker.OnError = [&](TPelScriptMaker&, int r, const QString& m, int c) {
        row = r;
        column = c;
        message = m;
    };
    // In "var b = (a +;" the ';' is the 13th character of row 2, which gives the row and column
    // the test expects, both counted from 1.
    maker.SetSource(QStringLiteral("var a = 1;\nvar b = (a +;\n"));
    EXPECT_FALSE(maker.Run());
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 13);
    EXPECT_TRUE(message.contains(QStringLiteral("SyntaxError"))) << message.toStdString();
}

TEST(ScriptTest, ARunErrorGivesItsRow)
{
    TPelSourceScriptMaker maker(nullptr);
    // Row 3 counts the blank line, and the leading spaces do not move the row.
    maker.SetSource(QStringLiteral("var a = 1;\n\n  nothing.here();\n"));
    EXPECT_FALSE(maker.Run());
    EXPECT_EQ(maker.GetProcessor().ErrorRow, 3);
    // The message names the undefined identifier.
    EXPECT_TRUE(maker.LastError.contains(QStringLiteral("nothing"))) << maker.LastError.toStdString();
}

TEST(ScriptTest, AnythingThrownIsAFailureThatOnErrorHears)
{
    struct Case
    {
        const char* source;
        int row;
        const char* message;
    };
    // The thrown values are a string, a number, an Error, a plain object and undefined. In the
    // fourth case a throw caught earlier neither fails the run nor moves the reported row.
    const Case cases[] = {
        {"Writeln('a');\nthrow 'text';", 2, "text"},
        {"throw 42;", 1, "42"},
        {"\n\nthrow new Error('chyba č. 3');", 3, "chyba č. 3"},
        {"try { throw 1; } catch (e) {}\nthrow { code: 7 };", 2, "[object Object]"},
        {"throw undefined;", 1, "undefined"},
    };
    for (const Case& c : cases) {
        // A fresh maker for each case, so the error state of one case cannot leak into the next.
        TPelSourceScriptMaker maker(nullptr);
        int calls = 0;
        int row = 0;
        QString message;
        maker.OnError = [&](TPelScriptMaker&, int r, const QString& m, int) {
            ++calls;
            row = r;
            message = m;
        };
        maker.SetSource(QString::fromUtf8(c.source));
        EXPECT_FALSE(maker.Run()) << c.source;
        // A failure is reported exactly once, whatever was thrown.
        EXPECT_EQ(calls, 1) << c.source;
        EXPECT_EQ(row, c.row) << c.source;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << c.source << ": " << message.toStdString();
        // The processor keeps ErrorFlag set after the failed run.
        EXPECT_TRUE(maker.GetProcessor().ErrorFlag) << c.source;
        // The same source also fails through RunScriptText, the other way of running a script.
        EXPECT_FALSE(RunText(QString::fromUtf8(c.source)).result) << c.source;
    }
    // What a script catches itself is no failure.
    EXPECT_TRUE(RunText(QStringLiteral("try { throw 'x'; } catch (e) { Writeln(e); }")).result);
}

// Turns the event loop once, so that objects given to deleteLater go.
void TurnEventLoop()
{
    // The single-shot timer has loop as its context and quits it after 10 ms, so exec returns
    // instead of blocking. Events that are already queued are handled in that time.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(ScriptTest, MakersRunInTurnsWithGarbageCollectedAndTheEventLoopTurning)
{
    TestApplication t;
    TPelListObject list(nullptr);
    list.Application = &t.app;
    TPelItemObject* person = list.AddNew(kPerson);
    person->Fields.FindField(QStringLiteral("name"))->SetText(QStringLiteral("Nová"));
    // 3 makers over 4 rounds, each run writing 2 lines, gives the 24 output lines checked below.
    constexpr int kMakers = 3;
    constexpr int kRounds = 4;
    QStringList output;
    std::vector<std::unique_ptr<TPelSourceScriptMaker>> makers;
    for (int i = 0; i < kMakers; ++i) {
        makers.push_back(std::make_unique<TPelSourceScriptMaker>(nullptr));
        TPelProcesor& processor = makers.back()->GetProcessor();
        // Every maker writes into the one output list, and the list outlives the makers.
        processor.OnWrite = [&output](const QString& line) { output << line; };
        // All three processors share the same bound person.
        processor.BoundObject = person;
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kMakers; ++i) {
            // The wrappers of the bound object and the values are left to the collector.
            makers[i]->SetSource(QStringLiteral("kept = Data; Values.Set('r', '%1');\n"
                                                "Writeln('%2:' + Values.Get('r') + ' ' + Data.FieldText('name'));\n"
                                                "WriteToLog(kept.ObjectType());").arg(round).arg(i));
            // Run i of round r writes "i:r Nová" and then the type 100.
            EXPECT_TRUE(makers[i]->Run()) << makers[i]->LastError.toStdString();
        }
        for (const auto& maker : makers)
            maker->GetProcessor().CollectGarbage();
        TurnEventLoop();
    }
    ASSERT_EQ(output.size(), kMakers * kRounds * 2);
    EXPECT_EQ(output.at(0), QStringLiteral("0:0 Nová"));
    EXPECT_EQ(output.at(1), QStringLiteral("100"));
    EXPECT_EQ(output.back(), QStringLiteral("100"));
    // The second-to-last line comes from maker 2 in round 3: "2:3 Nová".
    EXPECT_EQ(output.at(output.size() - 2), QStringLiteral("%1:%2 Nová").arg(kMakers - 1).arg(kRounds - 1));
    // The makers are destroyed and the loop turned once more while person and its list are still
    // in scope.
    makers.clear();
    TurnEventLoop();
}

TEST(ScriptTest, AnEndlessScriptIsStoppedByItsTimeLimit)
{
    // An endless loop under a 300 limit must fail on its own, and its error text carries the
    // time-limit message.
    const ScriptRun run = RunText(QStringLiteral("while (true) {}"), nullptr, 300);
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.error.contains(QStringLiteral("časový limit"))) << run.error.toStdString();
}

TEST(ScriptTest, ARunningScriptCanBeInterruptedFromAnotherThread)
{
    TPelSourceScriptMaker maker(nullptr);
    maker.SetSource(QStringLiteral("Writeln('start'); while (true) {}"));
    TPelProcesor& processor = maker.GetProcessor();
    // With TimeLimit at 0 the test expects the stop to come from Interrupt, since the error then
    // names the interruption.
    processor.TimeLimit = 0;
    // started is atomic because OnWrite sets it on the thread running the script while the stopper
    // thread reads it.
    std::atomic<bool> started{false};
    processor.OnWrite = [&](const QString&) { started = true; };
    // The stopper waits for the 'start' line, so Interrupt lands while the loop runs and not
    // before Run begins.
    std::thread stopper([&] {
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        processor.Interrupt();
    });
    EXPECT_FALSE(maker.Run());
    stopper.join();
    EXPECT_TRUE(maker.LastError.contains(QStringLiteral("přerušen"))) << maker.LastError.toStdString();
    // The same maker must run a new source after being interrupted, so the interruption does not
    // stay in force.
    maker.SetSource(QStringLiteral("Writeln('again');"));
    EXPECT_TRUE(maker.Run()) << "the engine runs again after an interruption";
}

TEST(ScriptTest, AScriptReachesNothingButWhatIsGiven)
{
    // typeof null is "object", so Data reports an object even with no bound object. console, Qt,
    // XMLHttpRequest, require, print and gc must all be undefined.
    const ScriptRun run = RunText(QStringLiteral(
        "Writeln([typeof console, typeof Qt, typeof XMLHttpRequest, typeof require, typeof print, typeof gc,"
        " typeof Properties, typeof Data].join(' '));"));
    EXPECT_TRUE(run.result) << run.error.toStdString();
    EXPECT_EQ(run.output, QStringList{QStringLiteral("undefined undefined undefined undefined undefined undefined object object")});
}

TEST(ScriptTest, IncludeLinesInAnyCaseStayInsideTheScriptFolder)
{
    // The temporary folder is made under the folder given by BEACON_TEST_TMP, and QTemporaryDir
    // fills in the XXXXXX.
    QTemporaryDir dir(QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("scripts-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("lib"));
    QDir(dir.path()).mkdir(QStringLiteral("main"));
    // An ASSERT inside this lambda ends only the lambda. f closes when it goes out of scope, so
    // the text is on disk before the run.
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("main/helper.js"), "function hello() { Writeln('z pomocníka'); }\n");
    write(QStringLiteral("lib/secret.js"), "Writeln('tajné');\n");
    // The first include is in upper case with leading spaces and the second is in lower case. Only
    // helper.js is read, because ../lib/secret.js lies outside main, and the run still succeeds.
    write(QStringLiteral("main/main.js"), "  {$INCLUDE helper.js }\n{$include ../lib/secret.js}\nhello();\n");

    TPelApplication app;
    TPelScriptMaker maker(nullptr);
    maker.Application = &app;
    // TPelScriptMaker reads its source from the file named in the scriptfilename field.
    maker.Fields.FindField(QStringLiteral("scriptfilename"))->SetText(dir.filePath(QStringLiteral("main/main.js")));
    QStringList output;
    maker.GetProcessor().OnWrite = [&](const QString& line) { output << line; };
    EXPECT_TRUE(maker.Run()) << maker.LastError.toStdString();
    EXPECT_EQ(output, QStringList{QStringLiteral("z pomocníka")});

    TPelScriptMaker missing(nullptr);
    missing.Application = &app;
    missing.Fields.FindField(QStringLiteral("scriptfilename"))->SetText(dir.filePath(QStringLiteral("none.js")));
    // When the file does not exist, GetSource records the error on the application.
    missing.GetSource();
    EXPECT_EQ(app.Error.Name, QStringLiteral("script_file_doesnt_exists"));
}

TEST(ScriptTest, AnEventScriptOfTheObjectTypeRuns)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("events-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("save.js")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("WriteToLog('ukládám ' + Data.FieldText('name'));\n");
    script.close();
    QFile actions(dir.filePath(QStringLiteral("events.xml")));
    ASSERT_TRUE(actions.open(QIODevice::WriteOnly));
    // A child action named BeginEdit under an action for type 100 ties save.js to that event, and
    // {act} expands to actions_directory.
    actions.write("<a><Actions><Action><name>Events</name><typeobject>100</typeobject><caption>E</caption><Children>"
                  "<Action><name>BeginEdit</name><caption>B</caption><scriptfilename>{act}/save.js</scriptfilename></Action>"
                  "</Children></Action></Actions></a>");
    actions.close();

    TestApplication t;
    // actions_directory must be set before InitializeAll, which loads the action files; one file
    // is expected.
    t.app.Settings.insert(QStringLiteral("actions_directory"), dir.path());
    QStringList log;
    // WriteToLog output from the event script arrives through app.OnLog.
    t.app.OnLog = [&](const QString& line) { log << line; };
    t.libraries.InitializeAll();
    ASSERT_EQ(t.libraries.FileScripts.Count(), 1);

    TPelListObject list(nullptr);
    list.Application = &t.app;
    TPelItemObject* person = list.AddNew(kPerson);
    person->Fields.FindField(QStringLiteral("name"))->SetText(QStringLiteral("Nová"));
    // The log is cleared so that only lines from BeginEdit are checked.
    log.clear();
    person->BeginEdit();
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("ukládám Nová"))) << log.join(u'\n').toStdString();
    person->EndEdit();
}

} // namespace
} // namespace beacon::objects::test
