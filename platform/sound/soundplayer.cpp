/*
 * Plays the two built-in sounds through QSoundEffect objects created on first play, one per sound,
 * kept in a two-slot array indexed by the sound number and parented to the player. Play checks the
 * number and the default output before it touches the array; Effect only reads a slot.
 */
#include "soundplayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace beacon {

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent)
{
}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::DeviceAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QString SoundPlayer::SourceOf(int sound)
{
    switch (sound) {
    case Lock: return QStringLiteral("qrc:/beacon/sounds/lock.wav");
    case Knock: return QStringLiteral("qrc:/beacon/sounds/knock.wav");
    default: return {};
    }
}

QSoundEffect* SoundPlayer::Effect(int sound) const
{
    // Stays nullptr until a Play of that sound passed both checks.
    return sound == Lock || sound == Knock ? m_effects[size_t(sound)] : nullptr;
}

bool SoundPlayer::Play(int sound)
{
    const QString source = SourceOf(sound);
    // Checking the source first keeps any number other than 0 or 1 from indexing the two-slot
    // array; the device is checked on every call, not just at load.
    if (source.isEmpty() || !DeviceAvailable())
        return false;
    QSoundEffect*& effect = m_effects[size_t(sound)];
    if (!effect) {
        // Loaded on first use; a play asked for while it loads starts once it is loaded.
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(source));
    }
    effect->play();
    return true;
}

} // namespace beacon
