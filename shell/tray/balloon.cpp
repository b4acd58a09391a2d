/*
 * Brings a balloon's kind, texts and time into the limits of a notification-area balloon, and
 * prepares the body a notification server receives.
 */
#include "shell/tray/balloon.h"

#include <algorithm>

namespace beacon {

QString CutText(const QString& text, int limit)
{
    // A cut at the limit would split a surrogate pair whose high half sits last, so the cut moves
    // one unit back, e.g. limit 63 with a high surrogate at index 62 keeps 62 units.
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

BalloonRequest NormaliseBalloon(int kind, const QString& title, const QString& text, int timeoutSecs)
{
    BalloonRequest request;
    request.kind = kind >= biNone && kind <= biUser ? static_cast<TBalloonIconType>(kind) : biNone;
    request.title = CutText(title, kBalloonTitleLimit);
    request.text = CutText(text, kBalloonTextLimit);
    // e.g. 5 s becomes 10000 ms and 45 s becomes 30000 ms.
    request.timeoutMs = std::clamp(timeoutSecs, kBalloonTimeoutMin, kBalloonTimeoutMax) * 1000;
    return request;
}

QString NotificationBody(const QString& text, bool serverReadsMarkup)
{
    return serverReadsMarkup ? text.toHtmlEscaped() : text;
}

} // namespace beacon
