// The client's report maps against a real web engine and a location page served on loopback: the
// report's map picture is the served page, drawn in the report's size and placed on its page; a
// web server that is gone, one that never finishes the page and a setting that is no web address
// each give no map within the wait, and the report is drawn without one.
#include "shell/client/reportmaps.h"

#include "reportlayout.h"
#include "reportpainter.h"
#include "shell/forms/frmreport.h"
#include "shell/gps/testing/mappageserver.h"
#include "testfiles.h"
#include "testing/recordingui.h"
#include "testing/testcontext.h"

#include <QElapsedTimer>

#include <functional>

#include <gtest/gtest.h>

namespace beacon {
namespace {

const char* kTemplate = R"(<report version="1">
  <page size="A5" margins="10"/>
  <band name="karta" height="80">
    <text x="0" y="0" w="120" h="8" bold="1">[nazev]</text>
    <picture x="0" y="10" w="90" h="60" var="gpsloc"/>
  </band>
</report>)";

// The ground colour of the served map.
const QColor kGround(0xe3, 0xec, 0xd2);

// The share of the picture's pixels in that colour (within a step or two of each channel).
double ShareOf(const QImage& image, const QColor& colour)
{
    qsizetype matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (std::abs(pixel.red() - colour.red()) <= 2 && std::abs(pixel.green() - colour.green()) <= 2
                && std::abs(pixel.blue() - colour.blue()) <= 2)
                ++matching;
        }
    }
    return image.isNull() ? 0 : double(matching) / (double(image.width()) * image.height());
}

class ReportMaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context.appDir = dir->path() + u'/';
        context.settings[QStringLiteral("web-server")] = server.Address();
        testfiles::WriteBytes(dir->filePath(QStringLiteral("ar/karta.ar")), QByteArray(kTemplate));
        TFormReport::SetOwnOrganisationSource([]() -> TQDMParametryItem* { return nullptr; });
    }
    void TearDown() override
    {
        TFormReport::SetMapSnapshotProvider({});
        TFormReport::SetOwnOrganisationSource({});
    }

    // The first page of a card with the map picture (none when the picture is empty).
    QImage CardWith(TFormReport& form, const QImage& map)
    {
        form.SetVariable(QStringLiteral("nazev"), QStringLiteral("Žluťoučký kůň s.r.o."));
        form.SetPicture(QStringLiteral("gpsloc"), map);
        form.AddBand(QStringLiteral("karta"));
        const report::ReportLayout layout = report::layoutReport(form.Report());
        return report::renderPage(layout, 0, 100);
    }

    gpstest::MapPageServer server;
    coretest::TestContext context;
    AppContextScope contextScope{&context};
    coretest::UiServicesScope<> ui;
    std::unique_ptr<QTemporaryDir> dir = testfiles::ScratchDir(QStringLiteral("report-maps"));
};

TEST_F(ReportMaps, TheMapPictureIsTheServedPageInTheReportsSizeAndItIsDrawnOnThePage)
{
    InstallReportMaps(30000);
    struct Case
    {
        const char* location;
        int width;
        int zoom;
        QSize size;
        const char* request;
    };
    const Case cases[] = {
        {"CZ, Brno, Veveří 95", 420, 0, QSize(420, 280), "/gps/get_gps.asp?q=CZ%2C%20Brno%2C%20Veve%C5%99%C3%AD%2095&zoom=0&w=370&h=240"},
        {"Praha & okolí", 720, 15, QSize(720, 480), "/gps/get_gps.asp?q=Praha%20%26%20okol%C3%AD&zoom=15&w=670&h=440"},
    };
    for (const Case& c : cases) {
        TFormReport form;
        form.LoadTemplate(QStringLiteral("karta.ar"));
        const qsizetype asked = server.PageRequests().size();
        const QImage map = form.MapSnapshot(QString::fromUtf8(c.location), c.width, c.zoom);
        ASSERT_FALSE(map.isNull()) << c.location << " " << context.log.join(u'\n').toStdString();
        EXPECT_EQ(map.size(), c.size) << c.location;
        ASSERT_EQ(server.PageRequests().size(), asked + 1) << c.location;
        EXPECT_EQ(server.PageRequests().back(), QByteArray(c.request)) << c.location;
        EXPECT_GT(ShareOf(map, kGround), 0.3) << c.location << ": the map's ground is most of the picture";

        const QImage page = CardWith(form, map);
        EXPECT_GT(ShareOf(page, kGround), 0.03) << c.location << ": the map is on the page";
    }
}

TEST_F(ReportMaps, NoMapWhenThePageDoesNotComeWithinTheWaitAndTheCardIsDrawnWithoutIt)
{
    // The page that never finishes is given up after a short wait; the failures must end long
    // before a wait far longer than any machine needs to see them, so a loaded machine cannot blur
    // the two.
    constexpr int kShortWait = 3000;
    constexpr int kLongWait = 60000;
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool waitsOut;
    };
    const Case cases[] = {
        {"the page never finishes", [&] { server.HoldPicture(); }, true},
        {"the setting is no web address", [&] { context.settings[QStringLiteral("web-server")] = QStringLiteral("file:///etc"); }, false},
        {"the web server is gone",
         [&] {
             context.settings[QStringLiteral("web-server")] = server.Address();
             server.ReleasePicture();
             server.close();
         },
         false},
    };
    for (const Case& c : cases) {
        c.arrange();
        const int wait = c.waitsOut ? kShortWait : kLongWait;
        InstallReportMaps(wait);
        context.log.clear();
        TFormReport form;
        form.LoadTemplate(QStringLiteral("karta.ar"));
        QElapsedTimer clock;
        clock.start();
        const QImage map = form.MapSnapshot(QStringLiteral("CZ, Brno, Veveří 95"), 420, 0);
        const qint64 waited = clock.elapsed();
        EXPECT_TRUE(map.isNull()) << c.what;
        // Bounded: a page that does not come is given up after the wait; a failure ends it early.
        EXPECT_LT(waited, wait + kLongWait) << c.what;
        if (c.waitsOut)
            EXPECT_GE(waited, wait) << c.what;
        else
            EXPECT_LT(waited, wait) << c.what;
        EXPECT_TRUE(context.log.join(u'\n').contains(QStringLiteral("Map picture of \"CZ, Brno, Veveří 95\" not drawn")))
            << c.what << " " << context.log.join(u'\n').toStdString();

        const QImage page = CardWith(form, map);
        EXPECT_EQ(ShareOf(page, kGround), 0) << c.what << ": no map on the page";
        EXPECT_LT(ShareOf(page, Qt::white), 1.0) << c.what << ": the card's text is drawn";
    }
}

} // namespace
} // namespace beacon
