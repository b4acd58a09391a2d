// Two clients expanding the same item at once, each on its own connection to the loopback Firebird
// server: every occurrence is stored once, with one reminder, whoever wins.
#include "calendar/records/tests/calendarfixture.h"

#include "base/formatsettings.h"

#include <QCoreApplication>
#include <QFile>

#include <latch>
#include <thread>

namespace beacon::caltest {
namespace {

class TwoClients : public CalendarFixture
{
protected:
    void OpenDatabase() override
    {
        const auto server = fbtest::loopbackServer();
        if (!server)
            GTEST_SKIP() << fbtest::kNoServerReason;
        m_file = server->dir + QStringLiteral("/calendar-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(++s_count);
        QFile::remove(m_file);
        ASSERT_TRUE(QFile::copy(coretest::SchemaTemplate(), m_file));
        QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
        m_database = server->databaseString(m_file);
        m_user = server->user;
        m_password = server->password;
        m_model = Open();
    }
    void TearDown() override
    {
        CalendarFixture::TearDown();
        if (!m_file.isEmpty())
            QFile::remove(m_file);
    }

    // Two clients read the item and expand it at the same moment, each over its own window.
    void ExpandAtOnce(int id, const TCalendarWindow (&windows)[2])
    {
        std::latch start(2);
        std::vector<QString> failures(2);
        auto client = [&](int which) {
            try {
                std::unique_ptr<TZelDBModel> connection = m_context.NewConnection();
                auto items = NewSQLObject<TKobCalitmList>();
                items->SetModel(connection.get());
                items->SetRangeFrom(windows[which].From);
                items->SetRangeTo(windows[which].To);
                BindInteger(items->GetParamFields(), QStringLiteral("ident"), id);
                items->LoadSQL(QStringLiteral("SELECT * FROM calitm WHERE ident=:ident"));
                TKobCalitmItem* own = items->GetCalitm(0);
                start.arrive_and_wait();
                own->GetOccurrences();
                items.reset();
            } catch (const AbortError& e) {
                failures[size_t(which)] = e.message();
            } catch (const std::exception& e) {
                failures[size_t(which)] = QString::fromUtf8(e.what());
            }
        };
        std::thread first(client, 0);
        std::thread second(client, 1);
        first.join();
        second.join();
        EXPECT_EQ(failures[0], QString());
        EXPECT_EQ(failures[1], QString());
    }

    // Occurrences and their reminders of the item: "rows|distinct starts" and "rows|distinct
    // occurrences".
    void ExpectOnceEach(int id, qint64 days)
    {
        EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) AS a, COUNT(DISTINCT platod) AS b FROM calpol WHERE calitm=%1").arg(id)),
                  QStringList{QStringLiteral("%1|%1").arg(days)});
        EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) AS a, COUNT(DISTINCT calpol) AS b FROM calmsg WHERE calitm=%1 AND calpol>0").arg(id)),
                  QStringList{QStringLiteral("%1|%1").arg(days)});
    }

    QString m_file;
    static inline int s_count = 0;
};

TEST_F(TwoClients, ExpandingOneItemAtOnceStoresEveryOccurrenceOnce)
{
    if (!m_model)
        return;
    auto calendar = Calendar(1, At(2024, 1, 1), At(2024, 1, 2));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Denně"), At(2024, 1, 1, 10), At(2024, 1, 1, 11),
                                   RepeatKind::Daily, 1);
    const int id = item->Ident();
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1").arg(id)), 2);

    // Each round: two clients read the item and expand it to the same or to different days at the
    // same moment.
    const WallTime ends[][2] = {{At(2024, 6, 30), At(2024, 6, 30)},
                                {At(2024, 9, 30), At(2024, 12, 31)},
                                {At(2025, 3, 31), At(2025, 2, 28)}};
    for (const auto& round : ends) {
        ExpandAtOnce(id, {TCalendarWindow{At(2024, 1, 1), round[0]}, TCalendarWindow{At(2024, 1, 1), round[1]}});
        ExpectOnceEach(id, std::max(round[0], round[1]).Day() - At(2024, 1, 1).Day() + 1);
        EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(lstgen AS DATE) FROM calitm WHERE ident=%1").arg(id)),
                  QStringList{DateToStr(std::max(round[0], round[1]).AddDays(1).StartOfDay().ToDays())});
    }
}

TEST_F(TwoClients, LookingBackAtOnceStoresEveryOccurrenceOnce)
{
    if (!m_model)
        return;
    // A daily series since 2023 whose expansion began in 2024 (as an import leaves an old one);
    // two clients look back at it at once, at the same or at different months.
    auto calendar = Calendar(1, At(2024, 1, 1), At(2024, 1, 31));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Denně"), At(2024, 1, 1, 10), At(2024, 1, 1, 11),
                                   RepeatKind::Daily, 1);
    const int id = item->Ident();
    m_model->ExecScriptText(QStringLiteral("UPDATE calitm SET i_platod='2023-01-01 10:00', i_platdo='2023-01-01 11:00', "
                                           "fstgen='2024-01-01' WHERE ident=%1;").arg(id));
    ExpectOnceEach(id, 31);
    const WallTime starts[][2] = {{At(2023, 9, 1), At(2023, 9, 1)}, {At(2023, 6, 1), At(2023, 3, 1)}, {At(2022, 12, 28), At(2023, 2, 1)}};
    for (const auto& round : starts) {
        ExpandAtOnce(id, {TCalendarWindow{round[0], round[0].AddDays(7)}, TCalendarWindow{round[1], round[1].AddDays(7)}});
        // Never before the series' first day.
        const WallTime first = std::max(std::min(round[0], round[1]), At(2023, 1, 1));
        ExpectOnceEach(id, At(2024, 1, 31).Day() - first.Day() + 1);
        EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(fstgen AS DATE), CAST(lstgen AS DATE) FROM calitm WHERE ident=%1").arg(id)),
                  QStringList{DateToStr(first.ToDays()) + u'|' + DateToStr(At(2024, 2, 1).ToDays())});
    }
}

} // namespace
} // namespace beacon::caltest
