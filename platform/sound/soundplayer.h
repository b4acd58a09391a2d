#pragma once
// The program's two short sounds, "lock" and "knock", played on the desktop's sound device from
// the program's own resources (made by sounds/makesounds.py). A sound plays asynchronously: Play
// starts it and returns; the device plays it while the event loop turns. Where the desktop has no
// sound device (a server, a virtual display, a sound server that is not running) nothing plays
// and nothing waits for a device.
#include <QObject>
#include <QString>

#include <array>

class QSoundEffect;

namespace beacon {

class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    enum Sound { Lock = 0, Knock = 1 };

    // On the GUI thread, which plays the sounds.
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Starts the sound (Lock or Knock; any other number plays nothing) and returns at once. False
    // when nothing was started: no sound device, or no such sound.
    bool Play(int sound);
    // Whether the desktop offers a sound device now.
    static bool DeviceAvailable();
    // The resource of a sound ("qrc:/beacon/sounds/knock.wav"); empty for any other number.
    static QString SourceOf(int sound);
    // The effect of a sound once it was played (tests look at its state).
    QSoundEffect* Effect(int sound) const;

private:
    std::array<QSoundEffect*, 2> m_effects{};
};

} // namespace beacon
