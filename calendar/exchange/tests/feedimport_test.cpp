// On-line feeds from an HTTP server on the loopback address, run by the test in its own thread's
// event loop: pages linked by "next" (one linking back), entry documents with dates, description
// markup, place and repetition; and feeds that fail (an address that is no web address, a server
// that does not answer in time, a document over the size limit, an error status, a damaged entry),
// each leaving the calendar as it was.
#include "calendar/exchange/feedimport.h"
#include "calendar/exchange/tests/loopbackserver.h"
#include "calendar/records/tests/calendarfixture.h"
#include "qstringprint.h"
#include "testing/failures.h"

namespace beacon::caltest {
namespace {

// Builds an entry document: the dates value is start and end joined by "/", the summary is wrapped
// in an html element, and any extra elements go after the summary, before the closing tag.
// Entry("A/B", "x") gives
// <entry><dates><value>A/B</value></dates><summary><html>x</html></summary></entry>.
QByteArray Entry(const char* dates, const char* summary, const QByteArray& more = QByteArray())
{
    return "<entry><dates><value>" + QByteArray(dates) + "</value></dates><summary><html>" + summary + "</html></summary>" + more
           + "</entry>";
}

// Each test starts from the same served pages, /feed and /feed2 linked by next, and the entry
// documents /e1, /e2 and /e3; a test adds its own paths to m_server.
class Feeds : public CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        // The first entry links a relative /e1. The second has a link without type text/html
        // before an absolute address of the same server; the first test's request list holds /e2
        // and never /none, so only the text/html link is fetched. The relative next link feed2 is
        // fetched as /feed2.
        m_server.Serve(QStringLiteral("/feed"), "<feed><entry><title>Jedna</title><link type=\"text/html\" href=\"/e1\"/></entry>"
                                                "<entry><title>Dvě</title><link rel=\"alternate\" href=\"/none\"/>"
                                                "<link type=\"text/html\" href=\"" + m_server.Url(QStringLiteral("/e2")).toUtf8()
                                                    + "\"/></entry><link rel=\"next\" href=\"feed2\"/></feed>");
        // The entry without a link adds no item, which is why the import counts three.
        m_server.Serve(QStringLiteral("/feed2"), "<feed><entry><title>Tři</title><link type=\"text/html\" href=\"/e3\"/></entry>"
                                                 "<entry><title>bez odkazu</title></entry><link rel=\"next\" href=\"/feed\"/></feed>");
        m_server.Serve(QStringLiteral("/e1"), Entry("20240601T100000/20240601T113000", "Jedna",
                                                    "<description><html><b>Tučně</b> a <i>kurzívou</i></html></description>"
                                                    "<location><value>Brno</value></location>"));
        m_server.Serve(QStringLiteral("/e2"), Entry("20240602T080000/20240602T090000", "Dvě", "<description><html></html></description>"));
        // The first-start value sets the stored start: the expected row begins on 29 May at 10:00
        // and ends at 11:00, keeping the one hour of the dates value, with the rule's until day as
        // the repetition end.
        m_server.Serve(QStringLiteral("/e3"), Entry("20240603T100000/20240603T110000", "Tři",
                                                    "<first-start><value>20240529T100000</value></first-start>"
                                                    "<rrule freq=\"WEEKLY\" byday=\"MO,WE\" interval=\"1\" until=\"20240612\"/>"));
    }

    // Imports into calendar 1 and returns what ImportFeed returns, three for the two linked pages.
    int Import(const QString& address, const FeedLimits& limits = {})
    {
        auto calendar = Calendar(1, std::nullopt, std::nullopt);
        return ImportFeed(*calendar, address, limits);
    }

    // The message of the failure Import raises for this address and these limits.
    QString Failure(const QString& address, const FeedLimits& limits = {})
    {
        return coretest::MessageOf([&] { Import(address, limits); });
    }

    LoopbackServer m_server;
};

TEST_F(Feeds, PagesAndEntriesBecomeItems)
{
    EXPECT_EQ(Import(m_server.Url(QStringLiteral("/feed"))), 3);
    // Rows come ordered by start, so /e3 is first because its first start, 29 May, is the
    // earliest. An empty description element gives an empty description column, as /e2's row
    // shows.
    EXPECT_EQ(Committed(QStringLiteral("SELECT i_subjec AS s, CAST(i_platod AS VARCHAR(24)) AS f, CAST(i_platdo AS VARCHAR(24)) AS t, "
                                       "i_descpt AS d, i_wheris AS w, i_reptyp AS k, i_repdet AS b, CAST(i_repend AS VARCHAR(24)) AS e "
                                       "FROM calitm WHERE evical=1 ORDER BY i_platod")),
              (QStringList{QString::fromUtf8("Tři|2024-05-29 10:00:00.0000|2024-05-29 11:00:00.0000|||3|20|2024-06-12 00:00:00.0000"),
                           QString::fromUtf8("Jedna|2024-06-01 10:00:00.0000|2024-06-01 11:30:00.0000|<html><b>Tučně</b> a "
                                             "<i>kurzívou</i></html>|Brno|1|0|"),
                           QString::fromUtf8("Dvě|2024-06-02 08:00:00.0000|2024-06-02 09:00:00.0000|||1|0|")}));
    // The second page's link back to the first ends the paging.
    EXPECT_EQ(m_server.requests, (QStringList{QStringLiteral("/feed"), QStringLiteral("/e1"), QStringLiteral("/e2"),
                                              QStringLiteral("/feed2"), QStringLiteral("/e3")}));
}

TEST_F(Feeds, AFailingFeedLeavesTheCalendarAsItWas)
{
    // 200000 bytes of padding, past the 64 * 1024 = 65536 limit the loop sets.
    m_server.Serve(QStringLiteral("/big"), "<feed>" + QByteArray(200000, ' ') + "</feed>");
    m_server.Serve(QStringLiteral("/local"), "<feed><entry><link type=\"text/html\" href=\"file:///etc/passwd\"/></entry></feed>");
    m_server.Serve(QStringLiteral("/slowentry"), "<feed><entry><link type=\"text/html\" href=\"/e1\"/></entry>"
                                                 "<entry><link type=\"text/html\" href=\"/silent\"/></entry></feed>");
    m_server.Serve(QStringLiteral("/damaged"), "<feed><entry><link type=\"text/html\" href=\"/e1\"/></entry>"
                                               "<entry><link type=\"text/html\" href=\"/e4\"/></entry></feed>");
    m_server.Serve(QStringLiteral("/e4"), Entry("2024-06-01/2024-06-02", "Špatně"));
    m_server.Serve(QStringLiteral("/notxml"), "<feed><entry>");
    m_server.Serve(QStringLiteral("/entity"), "<!DOCTYPE feed [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><feed>&secret;</feed>");
    m_server.Serve(QStringLiteral("/badnext"), "<feed><entry><link type=\"text/html\" href=\"/e1\"/></entry>"
                                               "<link rel=\"next\" href=\"/gone\"/></feed>");
    // Only the cases that wait for a silent server get a short limit; the others keep the default,
    // which ends as soon as the server answers, so a slow machine cannot turn them into time-outs.
    const int silent = 400;
    const int answering = FeedLimits().timeoutMs;
    const struct
    {
        QString address;
        int timeoutMs;
        const char* message; // a part of the message
    } cases[] = {
        {m_server.Url(QStringLiteral("/big")), answering, "je větší než 65536 bajtů"},
        {m_server.Url(QStringLiteral("/silent")), silent, "server neodpověděl do 0.4 s"},
        {m_server.Url(QStringLiteral("/slowentry")), silent, "server neodpověděl"},
        {m_server.Url(QStringLiteral("/local")), answering, "lze načítat jen adresy http a https"},
        {QStringLiteral("file:///etc/passwd"), answering, "lze načítat jen adresy http a https"},
        {QStringLiteral("ftp://127.0.0.1/feed"), answering, "lze načítat jen adresy http a https"},
        {m_server.Url(QStringLiteral("/damaged")), answering, "událost \"Špatně\" nemá platné datum od a do"},
        {m_server.Url(QStringLiteral("/notxml")), answering, "On-line kalendář nelze načíst"},
        {m_server.Url(QStringLiteral("/badnext")), answering, "server odpověděl chybou 404"},
        {m_server.Url(QStringLiteral("/entity")), answering, "On-line kalendář nelze načíst"},
    };
    for (const auto& c : cases) {
        // Each case gets its own limits, so one case's short time-out does not carry into the
        // next.
        FeedLimits limits;
        limits.timeoutMs = c.timeoutMs;
        // 64 * 1024 = 65536, the number the /big case expects in its message.
        limits.maxBytes = 64 * 1024;
        const QString message = Failure(c.address, limits);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << c.address.toStdString() << ": " << message.toStdString();
        // /slowentry and /damaged both link the valid /e1 before the entry that fails, so a count
        // of zero shows that no item of a failing feed stays.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), 0) << c.address.toStdString();
    }
}

} // namespace
} // namespace beacon::caltest
