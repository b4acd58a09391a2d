// The sounds where the desktop has no sound device (the sound server of PULSE_SERVER cannot be
// reached): nothing plays and Play says so; and the two sounds the program carries are WAV files
// that an independent reader (Python's wave module) reads whole.
#include "soundplayer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon {
namespace {

TEST(SoundPlayer, WithoutASoundDevicePlaysNothing)
{
    ASSERT_FALSE(SoundPlayer::DeviceAvailable());
    SoundPlayer player;
    for (int sound : {int(SoundPlayer::Lock), int(SoundPlayer::Knock), 2, -1})
        EXPECT_FALSE(player.Play(sound)) << sound;
    EXPECT_EQ(player.Effect(SoundPlayer::Knock), nullptr);
}

TEST(SoundPlayer, TheProgramsSoundsAreWholeWaveFiles)
{
    QTemporaryDir dir;
    struct Case
    {
        int sound;
        const char* name;
    };
    for (const Case& c : {Case{SoundPlayer::Lock, "lock"}, Case{SoundPlayer::Knock, "knock"}}) {
        SCOPED_TRACE(c.name);
        const QString source = SoundPlayer::SourceOf(c.sound);
        ASSERT_EQ(source, QStringLiteral("qrc:/beacon/sounds/%1.wav").arg(QLatin1String(c.name)));
        QFile resource(source.mid(3));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        const QString copy = dir.filePath(QLatin1String(c.name) + QStringLiteral(".wav"));
        ASSERT_TRUE(resource.copy(copy));
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, wave\nw = wave.open(sys.argv[1])\nframes = w.readframes(w.getnframes())\n"
                                     "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), len(frames) // 2)"),
                      copy});
        ASSERT_TRUE(reader.waitForFinished(60000));
        const QStringList figures = QString::fromUtf8(reader.readAllStandardOutput()).split(u' ');
        ASSERT_EQ(figures.size(), 4) << reader.readAllStandardError().toStdString();
        EXPECT_EQ(figures[0], QStringLiteral("1"));
        EXPECT_EQ(figures[1], QStringLiteral("2"));
        EXPECT_EQ(figures[2], QStringLiteral("22050"));
        // A short sound: a tenth of a second to a second.
        EXPECT_GT(figures[3].trimmed().toInt(), 2205);
        EXPECT_LT(figures[3].trimmed().toInt(), 22050);
    }
    EXPECT_TRUE(SoundPlayer::SourceOf(2).isEmpty());
}

} // namespace
} // namespace beacon
