// Balloons within the limits of a notification-area balloon.
#include "shell/tray/balloon.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Each case builds its inputs by cutting the shared strings, so only the lengths vary, and the
// timeout is given in seconds and expected in milliseconds.
TEST(Balloon, NormalisationCutsTextsClampsTheTimeAndMapsTheKind)
{
    struct Case
    {
        const char* what;
        int kind;
        int titleLength;
        int textLength;
        int timeoutSecs;
        BalloonRequest expected;
    };
    // Long enough to exceed both limits: 300 text units against 255, 100 title units against 63.
    const QString a300(300, u'a');
    const QString t100(100, u't');
    // Out-of-range timeouts clamp, e.g. 2 s to 10000 ms and 90 s to 30000 ms; kind 4 maps to
    // biUser, and 9 or -1 to biNone.
    const Case cases[] = {
        {"warning as given", 2, 1, 1, 20, {biWarning, QStringLiteral("t"), QStringLiteral("a"), 20000}},
        {"text of 300 cut to 255", 1, 1, 300, 20, {biInfo, QStringLiteral("t"), a300.left(255), 20000}},
        {"title of 100 cut to 63", 1, 100, 1, 20, {biInfo, t100.left(63), QStringLiteral("a"), 20000}},
        {"10 s is sent as 10000 ms", 0, 1, 1, 10, {biNone, QStringLiteral("t"), QStringLiteral("a"), 10000}},
        {"below 10 s clamps", 3, 1, 1, 2, {biError, QStringLiteral("t"), QStringLiteral("a"), 10000}},
        {"above 30 s clamps", 4, 1, 1, 90, {biUser, QStringLiteral("t"), QStringLiteral("a"), 30000}},
        {"unknown kind shows no icon", 9, 1, 1, 20, {biNone, QStringLiteral("t"), QStringLiteral("a"), 20000}},
        {"negative kind shows no icon", -1, 1, 1, 20, {biNone, QStringLiteral("t"), QStringLiteral("a"), 20000}},
    };
    // Each failure message carries the case's description.
    for (const Case& c : cases) {
        const BalloonRequest got = NormaliseBalloon(c.kind, t100.left(c.titleLength), a300.left(c.textLength), c.timeoutSecs);
        EXPECT_EQ(got.kind, c.expected.kind) << c.what;
        EXPECT_EQ(got.title, c.expected.title) << c.what;
        EXPECT_EQ(got.text, c.expected.text) << c.what;
        EXPECT_EQ(got.timeoutMs, c.expected.timeoutMs) << c.what;
    }
}

TEST(Balloon, ACutNeverSplitsACharacterOutsideTheBasicPlane)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x85"); // a calendar, two UTF-16 units
    // 254 single units plus a two-unit pair give 256 units, so a cut at 255 would fall inside the
    // pair.
    const QString text = QString(254, u'x') + emoji;
    // The whole pair is dropped rather than half of it, leaving 254 units.
    EXPECT_EQ(CutText(text, 255), QString(254, u'x'));
    EXPECT_EQ(CutText(text, 256), text);
    // Characters of the basic plane below the limit pass through unchanged.
    EXPECT_EQ(CutText(QStringLiteral("Žďár"), 10), QStringLiteral("Žďár"));
}

TEST(Balloon, MarkupReadingServersGetTheTextEscaped)
{
    const QString subject = QStringLiteral("Smlouva <č. 5> & dodatek");
    // Only the three markup characters are escaped; accented letters are kept as they are.
    EXPECT_EQ(NotificationBody(subject, true), QStringLiteral("Smlouva &lt;č. 5&gt; &amp; dodatek"));
    EXPECT_EQ(NotificationBody(subject, false), subject);
}

} // namespace
} // namespace beacon
