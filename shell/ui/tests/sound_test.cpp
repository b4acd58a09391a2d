// The program's sounds as the client plays them (QtUiServices::PlaySound), on a sound server the
// test starts for itself: a null device whose output the test records from its monitor. A sound
// asked for on the GUI thread and one asked for from a worker thread both reach the device.
#include "shell/ui/qtuiservices.h"
#include "testing/recordingui.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace beacon {
namespace {

class Sounds : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A unix socket's path is short: the scratch folder of a deep checkout may not take it.
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("/usr/bin/pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-F"),
                        QStringLiteral("/dev/null"), QStringLiteral("--load=module-null-sink sink_name=beacon"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        ASSERT_TRUE(m_server.waitForStarted(30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket) || m_server.state() == QProcess::NotRunning; }, 30000))
            << m_server.readAll().toStdString();
        ASSERT_EQ(m_server.state(), QProcess::Running) << m_server.readAll().toStdString();
        m_address = QStringLiteral("unix:") + socket;
        qputenv("PULSE_SERVER", m_address.toUtf8());
    }

    void TearDown() override
    {
        m_recorder.kill();
        m_recorder.waitForFinished(10000);
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }

    // Records what the null device plays from now on (16-bit mono samples).
    void StartRecording()
    {
        m_recorder.start(QStringLiteral("/usr/bin/parec"),
                         {QStringLiteral("--server=") + m_address, QStringLiteral("--device=beacon.monitor"),
                          QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        ASSERT_TRUE(m_recorder.waitForStarted(30000));
        // The recording runs once the first bytes (silence) arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder.bytesAvailable() > 0; }, 30000));
        m_recorder.readAll();
    }

    // The loudest sample recorded until the sound has had its time (or the limit of 30 s passed).
    int LoudestUntil(const std::function<bool(int)>& heard)
    {
        int loudest = 0;
        QTest::qWaitFor(
            [&] {
                const QByteArray bytes = m_recorder.readAll();
                for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                    loudest = std::max(loudest, std::abs(int(qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)))));
                return heard(loudest);
            },
            30000);
        return loudest;
    }

    QTemporaryDir m_dir{QStringLiteral("/tmp/beacon-sound-XXXXXX")};
    QProcess m_server;
    QProcess m_recorder;
    QString m_address;
};

TEST_F(Sounds, BothSoundsReachTheDeviceFromTheGuiThreadAndFromAWorker)
{
    // The client's services, as its main installs them.
    coretest::UiServicesScope<QtUiServices> ui;
    StartRecording();
    // Silence first: nothing plays before a sound is asked for.
    QTest::qWait(200);
    EXPECT_LT(LoudestUntil([](int) { return true; }), 100);

    ui->PlaySound(skKnock);
    EXPECT_GT(LoudestUntil([](int loudest) { return loudest > 3000; }), 3000);

    // From a worker (the due-alert check's completion may run there): handed to the GUI thread.
    QTest::qWait(700);
    m_recorder.readAll();
    std::thread worker([] { Ui().PlaySound(skLock); });
    worker.join();
    EXPECT_GT(LoudestUntil([](int loudest) { return loudest > 3000; }), 3000);

    // No sound of another kind.
    QTest::qWait(700);
    m_recorder.readAll();
    ui->PlaySound(7);
    QTest::qWait(500);
    EXPECT_LT(LoudestUntil([](int) { return true; }), 100);
}

} // namespace
} // namespace beacon
