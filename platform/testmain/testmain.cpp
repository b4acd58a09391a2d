// The main of every test program. It first sets the environment the build gave this program
// (kBeaconTestEnvironment, generated for each program: "VAR=value" entries separated by new
// lines; a variable already set from outside wins), creates the scratch folder, then starts a QApplication (offscreen) so tests of
// text codecs, collation, XML and widgets find the Qt machinery they need, then GoogleTest.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <gtest/gtest.h>

extern const char kBeaconTestEnvironment[];

int main(int argc, char** argv)
{
    for (const QByteArray& entry : QByteArray(kBeaconTestEnvironment).split('\n')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray name = entry.left(eq);
        if (!qEnvironmentVariableIsSet(name.constData()))
            qputenv(name.constData(), entry.mid(eq + 1));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString scratch = qEnvironmentVariable("BEACON_TEST_TMP");
    if (!scratch.isEmpty())
        QDir().mkpath(scratch);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
