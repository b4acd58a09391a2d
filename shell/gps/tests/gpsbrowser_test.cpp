// The map-page browser against a real web engine and a location page served on loopback: the
// address it asks for, when it reads the page's coordinates and how it reads them, and what it
// refuses to load.
#include "shell/gps/gpsbrowser.h"
#include "shell/gps/testing/mappageserver.h"
#include "testing/eventloop.h"
#include "testing/failures.h"
#include "testing/recordingui.h"
#include "testing/testcontext.h"

#include <QLocale>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace beacon;
using beacon::coretest::MessageOf;
using beacon::test::ProcessEventsUntil;
using beacon::gpstest::kEngineWait;

namespace {

TEST(GpsPageUrl, CarriesTheLocationWholeThenZoomWidthAndHeight)
{
    struct Case
    {
        const char* what;
        const char* server;
        const char* location;
        std::optional<int> zoom;
        const char* url;
    };
    const Case cases[] = {
        {"plain", "http://127.0.0.1:8080", "Brno", std::nullopt, "http://127.0.0.1:8080/gps/get_gps.asp?q=Brno&w=350&h=260"},
        {"server with a slash", "https://mapy.firma.cz/", "Brno", std::nullopt,
         "https://mapy.firma.cz/gps/get_gps.asp?q=Brno&w=350&h=260"},
        {"server with a folder", " https://firma.cz/beacon/ ", "Brno", 15,
         "https://firma.cz/beacon/gps/get_gps.asp?q=Brno&zoom=15&w=350&h=260"},
        {"separators stay in q", "http://x.cz", "Dlouhá 5 & spol. #2?a=b", std::nullopt,
         "http://x.cz/gps/get_gps.asp?q=Dlouh%C3%A1%205%20%26%20spol.%20%232%3Fa%3Db&w=350&h=260"},
        {"a zoom smuggled in the text stays text", "http://x.cz", "Brno&zoom=3", 11,
         "http://x.cz/gps/get_gps.asp?q=Brno%26zoom%3D3&zoom=11&w=350&h=260"},
    };
    for (const Case& c : cases) {
        const QUrl url = GpsPageUrl(QString::fromUtf8(c.server), QString::fromUtf8(c.location), 350, 260, c.zoom);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url)) << c.what;
    }
}

TEST(GpsPageUrl, RefusesAServerThatIsNotAWebAddress)
{
    for (const char* server : {"file:///srv/mapy", "ftp://firma.cz", "javascript:alert(1)", "mapy.firma.cz", "", "http://"}) {
        const QString message = MessageOf([&] { GpsPageUrl(QString::fromUtf8(server), QStringLiteral("Brno"), 350, 260); });
        EXPECT_TRUE(message.contains(QStringLiteral("není webová adresa"))) << server << " " << message.toStdString();
    }
}

TEST(ReadGpsCoordinate, ReadsPointOrCommaWhateverTheProcessLocale)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"49.195", 49.195}, {"49,195", 49.195}, {" 16.6081 ", 16.6081}, {"-0.5", -0.5}, {"180", 180.0},
        {"-180.0", -180.0}, {"1.234.5", std::nullopt}, {"49.1,9", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt}, {"16.6 E", std::nullopt}, {"180.5", std::nullopt}, {"-1e5", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt},
    };
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::Czech), QLocale(QLocale::English)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases)
            EXPECT_EQ(ReadGpsCoordinate(QString::fromUtf8(c.text)), c.value) << c.text << " " << locale.name().toStdString();
    }
    QLocale::setDefault(before);
    EXPECT_EQ(ReadGpsCoordinate(QStringLiteral("1") + QString(70, u'0')), std::nullopt);
}

struct Reading
{
    double x;
    double y;
    QString text;
};

class MapBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context.settings[QStringLiteral("web-server")] = server.Address();
        browser.resize(400, 300);
        browser.SetPollInterval(20);
        browser.OnGetGPS = [this](double x, double y, const QString& text) { readings.push_back({x, y, text}); };
        browser.show();
    }

    // Runs a script in the page's own world and returns its answer. The answer lands in an object
    // the callback shares: one that comes after the wait gave up must not write into this frame.
    QVariant InPage(const QString& script, quint32 world = QWebEngineScript::MainWorld)
    {
        const auto answer = std::make_shared<std::optional<QVariant>>();
        browser.page()->runJavaScript(script, world, [answer](const QVariant& value) { *answer = value; });
        EXPECT_TRUE(ProcessEventsUntil([&] { return answer->has_value(); }, kEngineWait)) << script.toStdString();
        return answer->value_or(QVariant());
    }

    // Whether the page's inputs hold the texts (the page writes what the server tells it).
    bool PageShows(const QString& x, const QString& y)
    {
        const QStringList shown = InPage(QStringLiteral("(function () { var f = document.forms['form'];"
                                                        " return f ? [f.egpssox.value, f.egpssoy.value] : null; })()"))
                                      .toStringList();
        return shown == QStringList{x, y};
    }

    // Moves the map and waits until the page shows the position, then lets the browser read it:
    // the engine answers scripts in the order they were asked, so once a later read of our own is
    // answered, the browser's read has been answered too.
    void MoveTo(const QString& x, const QString& y)
    {
        server.SetPosition(x, y);
        ASSERT_TRUE(ProcessEventsUntil([&] { return PageShows(x, y); }, kEngineWait));
        browser.GetGPS();
        InPage(QStringLiteral("1"), QWebEngineScript::ApplicationWorld);
    }

    void OpenPage(const QString& location)
    {
        browser.Go(location);
        ASSERT_TRUE(ProcessEventsUntil([&] { return browser.PageLoaded(); }, kEngineWait));
    }

    gpstest::MapPageServer server;
    coretest::TestContext context;
    AppContextScope contextScope{&context};
    coretest::UiServicesScope<> ui;
    TGPSBrowser browser;
    std::vector<Reading> readings;
};

TEST_F(MapBrowser, FiresOnceBothCoordinatesChangeWithTheTextsAsReadAndTheNumbersUnderADecimalComma)
{
    server.SetPosition(QStringLiteral("49.195"), QStringLiteral("16.608"));
    OpenPage(QStringLiteral("Brno, Náměstí Svobody 1"));
    ASSERT_EQ(server.PageRequests().size(), 1);
    EXPECT_EQ(server.PageRequests()[0], "/gps/get_gps.asp?q=Brno%2C%20N%C3%A1m%C4%9Bst%C3%AD%20Svobody%201&w=350&h=260");
    ASSERT_TRUE(ProcessEventsUntil([&] { return readings.size() == 1; }, kEngineWait));
    EXPECT_EQ(readings[0].x, 49.195);
    EXPECT_EQ(readings[0].y, 16.608);
    EXPECT_EQ(readings[0].text, QStringLiteral("49.195, 16.608"));

    struct Step
    {
        const char* what;
        const char* x;
        const char* y;
        bool fires;
        double gpsX;
        double gpsY;
    };
    const Step steps[] = {
        {"both change, written with commas", "49,2005", "16,7", true, 49.2005, 16.7},
        {"only x changes", "50.1", "16,7", false, 49.2005, 16.7},
        {"only y changes", "49,2005", "17.5", false, 49.2005, 16.7},
        {"both change again", "50.25", "17.25", true, 50.25, 17.25},
        {"x is no number", "nevím", "18.5", false, 50.25, 17.25},
        {"y is out of range", "51.5", "218.5", false, 50.25, 17.25},
        {"both change, negative", "-33.86", "-151.2", true, -33.86, -151.2},
    };
    for (const Step& step : steps) {
        const std::size_t before = readings.size();
        MoveTo(QString::fromUtf8(step.x), QString::fromUtf8(step.y));
        if (step.fires) {
            ASSERT_TRUE(ProcessEventsUntil([&] { return readings.size() == before + 1; }, kEngineWait)) << step.what;
            EXPECT_EQ(readings.back().text, QString::fromUtf8(step.x) + QStringLiteral(", ") + QString::fromUtf8(step.y))
                << step.what;
        }
        EXPECT_EQ(readings.size(), before + (step.fires ? 1 : 0)) << step.what;
        EXPECT_EQ(browser.GPS_X, step.gpsX) << step.what;
        EXPECT_EQ(browser.GPS_Y, step.gpsY) << step.what;
    }
}

TEST_F(MapBrowser, NothingIsReadBeforeThePageHasLoaded)
{
    server.HoldPicture();
    browser.Go(QStringLiteral("Brno"), 15);
    EXPECT_FALSE(browser.PageLoaded());
    // The form is there while the page's picture is still on its way.
    ASSERT_TRUE(ProcessEventsUntil([&] { return PageShows(QStringLiteral("49.195"), QStringLiteral("16.608")); }, kEngineWait));
    browser.GetGPS();
    InPage(QStringLiteral("1"), QWebEngineScript::ApplicationWorld);
    EXPECT_FALSE(browser.PageLoaded());
    EXPECT_TRUE(readings.empty());
    EXPECT_EQ(browser.GPS_X, 0);

    server.ReleasePicture();
    ASSERT_TRUE(ProcessEventsUntil([&] { return readings.size() == 1; }, kEngineWait));
    EXPECT_TRUE(browser.PageLoaded());
    EXPECT_EQ(readings[0].text, QStringLiteral("49.195, 16.608"));
    EXPECT_EQ(server.PageRequests().value(0), "/gps/get_gps.asp?q=Brno&zoom=15&w=350&h=260");

    // A new navigation clears the flag until its page has loaded.
    browser.Go(QStringLiteral("Praha"));
    EXPECT_FALSE(browser.PageLoaded());
    ASSERT_TRUE(ProcessEventsUntil([&] { return browser.PageLoaded(); }, kEngineWait));
}

TEST_F(MapBrowser, LoadsOnlyWebAddresses)
{
    for (const char* setting : {"file:///etc/", "ftp://127.0.0.1/", "javascript:alert(1)"}) {
        context.settings[QStringLiteral("web-server")] = QString::fromUtf8(setting);
        EXPECT_FALSE(MessageOf([&] { browser.Go(QStringLiteral("Brno")); }).isEmpty()) << setting;
        EXPECT_TRUE(browser.url().isEmpty()) << setting;
    }
    EXPECT_TRUE(server.PageRequests().isEmpty());

    context.settings[QStringLiteral("web-server")] = server.Address();
    OpenPage(QStringLiteral("Brno"));
    const QUrl page = browser.url();
    // Asked by the program: refused before the engine loads anything.
    for (const char* target : {"file:///etc/hostname", "data:text/html,<p>jinam</p>"}) {
        browser.load(QUrl(QString::fromUtf8(target)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return context.log.join(u'\n').contains(QStringLiteral("not loaded")); }, kEngineWait))
            << target;
        context.log.clear();
        EXPECT_EQ(browser.url(), page) << target;
        // The refused load ends; the page that was there is still the loaded one.
        EXPECT_TRUE(ProcessEventsUntil([&] { return browser.PageLoaded(); }, kEngineWait)) << target;
        EXPECT_TRUE(PageShows(QStringLiteral("49.195"), QStringLiteral("16.608"))) << target;
    }
    // Asked by the page: nothing but the page's own next address is ever loaded. Navigations are
    // taken in turn, so once the page's next one has loaded the refused one has been decided.
    for (const char* target : {"file:///etc/hostname", "data:text/html,<p>jinam</p>", "ftp://127.0.0.1/x"}) {
        InPage(QStringLiteral("location.href = '%1'").arg(QString::fromUtf8(target)));
        const QUrl next = GpsPageUrl(server.Address(), QString::fromUtf8(target), 350, 260);
        InPage(QStringLiteral("location.href = '%1'").arg(next.toString(QUrl::FullyEncoded)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return browser.url() == next && browser.PageLoaded(); }, kEngineWait)) << target;
    }
    for (const QWebEngineHistoryItem& item : browser.history()->items())
        EXPECT_EQ(item.url().host(), QStringLiteral("127.0.0.1")) << item.url().toString().toStdString();
    // The map still reports where it is.
    ASSERT_TRUE(ProcessEventsUntil([&] { return browser.PageLoaded(); }, kEngineWait));
    MoveTo(QStringLiteral("48.1"), QStringLiteral("17.1"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !readings.empty() && browser.GPS_X == 48.1; }, kEngineWait));
}

TEST_F(MapBrowser, DrawsThePageOnceLoadedAndNothingWhenTheServerIsGone)
{
    OpenPage(QStringLiteral("Brno"));
    const QImage picture = browser.Snapshot(kEngineWait);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), browser.size() * browser.devicePixelRatio());
    // The map's ground colour is drawn.
    EXPECT_EQ(QColor(picture.pixel(300, 75)), QColor(0xe3, 0xec, 0xd2));

    const QString gone = server.Address();
    server.close();
    context.settings[QStringLiteral("web-server")] = gone;
    browser.Go(QStringLiteral("Brno"));
    EXPECT_TRUE(browser.Snapshot(1500).isNull());
    EXPECT_FALSE(browser.PageLoaded());
}

} // namespace
