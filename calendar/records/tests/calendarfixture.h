#pragma once
// The calendar records' tests: an embedded database made from the shipped scripts (so it has the
// calendar's tables, code lists, definitions and classes), a context whose user is 7 and whose
// main connection is the test connection, the calendar's classes and reminder host, a linker, and
// a fixed calendar clock. Two calendars: 1 owned by user 7 (group 1000, colour 3, a default
// reminder 15 minutes ahead for user 7), 2 owned by user 8 (group 2000, colour 5); user 8 may create
// in group 1000, user 7 in no other group.
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/recordtasks.h"
#include "calendar/records/registration.h"
#include "calendar/records/reminders.h"
#include "db/connectiontypes.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "testing/paramsfixture.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

namespace beacon::caltest {

inline WallTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return WallTime::FromDate(QDate(y, m, d), h, min);
}

inline const char* kSeed = R"(
INSERT INTO usride (ident, ncknam, realna) VALUES (7, 'petr', 'Petr Novák');
INSERT INTO usride (ident, ncknam, realna) VALUES (8, 'jana', 'Jana Malá');
INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (1, 1000, 8, 1, 1, 1, 1);
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 1000, 7, 1000, 3);
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (2, 1000, 8, 2000, 5);
INSERT INTO calmsg (ident, evical, calitm, calpol, usride, msgtyp, msgtim, finish) VALUES (1, 1, 0, 0, 7, 1, 1, 0);
SET GENERATOR GEN_EVICAL TO 100;
SET GENERATOR GEN_CALMSG TO 100;
)";

class CalendarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        RegisterCoreClasses();
        RegisterCalendarClasses();
        m_previousHost = InstallCalendarReminders();
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        ForgetReminderLeads();
        OpenDatabase();
        if (!m_model)
            return; // skipped
        m_context.connection = m_model.get();
        m_context.newConnection = [this] { return Open(); };
        m_model->ExecScriptText(QString::fromUtf8(coretest::kWithoutShippedCalendars) + QString::fromUtf8(kSeed));
    }

    void TearDown() override
    {
        SetLinker(std::move(m_previousLinker));
        SetReminderHost(m_previousHost);
        m_model.reset();
    }

    // The embedded copy of the template; the server test replaces it.
    virtual void OpenDatabase()
    {
        m_db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        m_database = m_db->path();
        m_model = Open();
    }

    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_database, m_user, m_password);
    }

    // What another connection sees: every row of the query, its values joined by "|" (columns are
    // read by name: give computed columns names of their own).
    QStringList Committed(const QString& sql) const
    {
        auto observer = Open();
        return dbtest::QueryRows(observer.get(), sql);
    }
    int Count(const QString& sql) const
    {
        const QStringList rows = Committed(sql);
        return rows.size() == 1 ? rows.front().toInt() : -1;
    }

    std::unique_ptr<TKobEvicalItem> Calendar(int ident, std::optional<WallTime> from, std::optional<WallTime> to)
    {
        auto calendar = NewSQLObject<TKobEvicalItem>();
        calendar->SetModel(m_model.get());
        calendar->LoadById(ident);
        calendar->SetRangeFrom(from);
        calendar->SetRangeTo(to);
        return calendar;
    }

    // A new item of the calendar's events: subject, from, to, recurrence and record kind (`typpla`,
    // 0 leaves the default); saved.
    TKobCalitmItem* NewItem(TKobEvicalItem& calendar, const QString& subject, WallTime from, WallTime to,
                            int kind = RepeatKind::Once, int period = 0, quint32 details = 0,
                            std::optional<WallTime> end = std::nullopt, int recordKind = 0)
    {
        TKobCalitmItem* item = calendar.NewEvent();
        item->FieldByName(QStringLiteral("i_subjec"))->SetText(subject);
        SetTime(item->FieldByName(QStringLiteral("i_platod")), from);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), to);
        item->FieldByName(QStringLiteral("i_reptyp"))->SetAsInteger(kind);
        if (period)
            item->FieldByName(QStringLiteral("i_repper"))->SetAsInteger(period);
        item->FieldByName(QStringLiteral("i_repdet"))->SetAsInteger(int(details));
        if (end)
            SetTime(item->FieldByName(QStringLiteral("i_repend")), *end);
        if (recordKind)
            item->FieldByName(QStringLiteral("i_typpla"))->SetAsInteger(recordKind);
        item->EndEdit();
        item->Validate();
        item->Save();
        return item;
    }

    // The occurrences of an item as stored: "yyyy-MM-dd HH:mm-HH:mm" per row, by start.
    QStringList Occurrences(int item) const
    {
        QStringList rows;
        for (const QString& row : Committed(QStringLiteral("SELECT CAST(platod AS VARCHAR(24)) AS f, CAST(platdo AS VARCHAR(24)) AS t "
                                                           "FROM calpol WHERE calitm=%1 ORDER BY platod").arg(item))) {
            const QStringList parts = row.split(u'|');
            rows << parts[0].left(16) + u'-' + parts[1].mid(11, 5);
        }
        return rows;
    }

    // Reminder rows that belong to no object: an occurrence or item that is gone.
    int OrphanReminders() const
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM calmsg m WHERE (m.calpol>0 AND NOT EXISTS (SELECT 1 FROM calpol p "
                                    "WHERE p.ident=m.calpol)) OR (m.calitm>0 AND NOT EXISTS (SELECT 1 FROM calitm i WHERE "
                                    "i.ident=m.calitm))"));
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    FixedClock m_clock{At(2024, 5, 13, 8, 0)};
    ClockScope m_clockScope{&m_clock};
    std::unique_ptr<fbtest::TestDatabase> m_db;
    QString m_database;
    QString m_user;
    QString m_password;
    std::unique_ptr<TZelDBModel> m_model;
    TQDMReminderHost* m_previousHost = nullptr;
    std::unique_ptr<TKOBLinker> m_previousLinker;
};

} // namespace beacon::caltest
