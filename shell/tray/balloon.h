#pragma once
// A balloon as the tray receives it. Texts and times come from records and the dictionary, so
// they are brought into the limits of a notification-area balloon before anything shows them:
// the text at most 255 characters, the title at most 63, the time 10 to 30 seconds (sent in
// milliseconds), the tip of the icon at most 127 characters.
#include "base/uiservices.h"

#include <QString>

namespace beacon {

inline constexpr int kBalloonTextLimit = 255;
inline constexpr int kBalloonTitleLimit = 63;
inline constexpr int kTrayTipLimit = 127;
inline constexpr int kBalloonTimeoutMin = 10;
inline constexpr int kBalloonTimeoutMax = 30;
inline constexpr int kBalloonTimeoutDefault = 20;

struct BalloonRequest
{
    TBalloonIconType kind = biNone;
    QString title;
    QString text;
    int timeoutMs = kBalloonTimeoutDefault * 1000;

    bool operator==(const BalloonRequest&) const = default;
};

// The balloon within the limits: a kind outside 0..4 shows no icon, the texts are cut, the time
// in seconds is clamped to 10..30 and given in milliseconds.
BalloonRequest NormaliseBalloon(int kind, const QString& title, const QString& text, int timeoutSecs);

// The first `limit` characters of the text, never ending in half of a surrogate pair.
QString CutText(const QString& text, int limit);

// The text as a desktop notification server receives it: such servers may read markup in the
// body, so "&", "<" and ">" are escaped there; Qt's own balloon shows plain text and gets the
// text as it is.
QString NotificationBody(const QString& text, bool serverReadsMarkup);

} // namespace beacon
