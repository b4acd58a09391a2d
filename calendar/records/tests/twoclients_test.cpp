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
        std::latch start(2);
        std::vector<QString> failures(2);
        auto client = [&](int which) {
            try {
                std::unique_ptr<TZelDBModel> connection = m_context.NewConnection();
                auto items = NewSQLObject<TKobCalitmList>();
                items->SetModel(connection.get());
                items->SetRangeFrom(At(2024, 1, 1));
                items->SetRangeTo(round[which]);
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
        const qint64 days = std::max(round[0], round[1]).Day() - At(2024, 1, 1).Day() + 1;
        EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) AS a, COUNT(DISTINCT platod) AS b FROM calpol WHERE calitm=%1").arg(id)),
                  QStringList{QStringLiteral("%1|%1").arg(days)});
        EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) AS a, COUNT(DISTINCT calpol) AS b FROM calmsg WHERE calitm=%1 AND calpol>0").arg(id)),
                  QStringList{QStringLiteral("%1|%1").arg(days)});
        EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(lstgen AS DATE) FROM calitm WHERE ident=%1").arg(id)),
                  QStringList{DateToStr(std::max(round[0], round[1]).AddDays(1).StartOfDay().ToDays())});
    }
}

} // namespace
} // namespace beacon::caltest
