/*
 * Builds the whole scene in the constructor and takes it down in a fixed order. The database and
 * model are members declared first and the clock scope near the end, so the fixed clock is in
 * place before the constructor body makes any item. The body registers classes, swaps the linker,
 * opens the model, makes the context current and runs the scripts, then names and saves the
 * calendars before the creatable list and the meeting item are built.
 */
#pragma once
// The data of the calendar's dialog and wizard scenes: an embedded database made from the shipped
// scripts with two users, colours, the calendar "Obchod" (group 1000, a default reminder) and a
// weekly meeting on Monday and Thursday with two reminders; the calendar classes, the dialog
// classes and a linker installed while the scene lives. Freed with the window it belongs to (as its
// last child, after the window).
#include "base/appcontext.h"
#include "calendar/dialogs/calendardialogs.h"
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/registration.h"
#include "calendar/records/reminders.h"
#include "db/connectiontypes.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QObject>
#include <QWidget>

namespace beacon::calscene {

// User 7 has all four rights in group 1000, user 8 all but delete. Both calendars belong to user 7
// and group 1000 and differ only in their colour value. The single reminder row belongs to
// calendar 1 and to no item. The NOT EXISTS guard keeps code list 60 from being inserted twice,
// and new idents drawn from the three generators start at 101.
inline const char* const kSeed =
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (8, 'petr', 'Petr Šťastný', 0);\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (1, 1000, 7, 1, 1, 1, 1);\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 1000, 8, 1, 1, 0, 1);\n"
    "INSERT INTO cislst (ident, typpro, cisnam) SELECT 60, 'SYS', 'Barvy' FROM RDB$DATABASE WHERE NOT EXISTS "
    "(SELECT 1 FROM cislst WHERE ident=60);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (9007, 60, 1, 'žlutá', 10, 13434879, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (9008, 60, 2, 'zelená', 20, 13434828, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (9009, 60, 3, 'modrá', 30, 16772300, 0);\n"
    "INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 1000, 7, 1000, 3);\n"
    "INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (2, 1000, 7, 1000, 2);\n"
    "INSERT INTO calmsg (ident, evical, calitm, calpol, usride, msgtyp, msgtim, finish) VALUES (1, 1, 0, 0, 7, 1, 1, 0);\n"
    "SET GENERATOR GEN_EVICAL TO 100;\n"
    "SET GENERATOR GEN_CALMSG TO 100;\n"
    "SET GENERATOR GEN_GRPUSR TO 100;\n";

// A QObject, so a window can own it as a child.
struct CalendarData : QObject
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    // The linker that SetLinker replaced, handed back in the destructor.
    std::unique_ptr<TKOBLinker> previousLinker;
    std::unique_ptr<TKobEvicalList> calendars;
    std::unique_ptr<TKobEvicalCreateList> creatable;
    // Both pointers are taken from calendars and are not reset by the destructor.
    TKobEvicalItem* calendar = nullptr;
    TKobCalitmItem* item = nullptr;
    // The pictures show the same times on every run.
    FixedClock clock{WallTime::FromDate(QDate(2024, 5, 13), 10, 10)};
    // Declared after clock, so the scope is made after the clock it installs and destroyed before
    // it.
    ClockScope clockScope{&clock};
    // What a scene makes on the data and must go before it (a wizard).
    std::unique_ptr<TSQLObject> owned;

    CalendarData()
    {
        RegisterNativeInterbase();
        RegisterCoreClasses();
        RegisterCalendarClasses();
        RegisterCalendarDialogClasses();
        previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        // The context is filled before AppContextScope makes it current, so code reading it sees
        // user 7 and this model from the start.
        context.user = 7;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        scope = std::make_unique<AppContextScope>(&context);
        model->ExecScriptText(QString::fromUtf8(coretest::kWithoutShippedCalendars) + QString::fromUtf8(kSeed));
        calendars = NewSQLObject<TKobEvicalList>();
        calendars->SetModel(model.get());
        // WHERE 1=1 loads every calendar, here the two seeded rows.
        calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
        const char* names[] = {"Obchod", "Servis"};
        for (int i = 0; i < calendars->Count(); ++i) {
            TKobEvicalItem* each = calendars->GetCalendar(i);
            each->BeginEdit();
            // i % 2 alternates the names: the first loaded row gets "Obchod", the second "Servis".
            each->ParamByName(QStringLiteral("nazkal"))->SetText(QString::fromUtf8(names[i % 2]));
            each->ParamByName(QStringLiteral("descpt"))->SetText(QStringLiteral("Schůzky a termíny oddělení"));
            each->EndEdit();
            RunInBracket(*model, [each] { each->Save(); });
        }
        // Loaded after the loop, so this list reads the names just saved.
        creatable = NewSQLObject<TKobEvicalCreateList>();
        creatable->SetModel(model.get());
        creatable->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
        calendar = calendars->FindCalendar(1);
        // 13 May 2024 is a Monday and 9 June a Sunday, so the range spans four whole weeks.
        calendar->SetRangeFrom(WallTime::FromDate(QDate(2024, 5, 13)));
        calendar->SetRangeTo(WallTime::FromDate(QDate(2024, 6, 9)));
        item = calendar->NewEvent();
        const auto set = [this](const char* name, const QString& text) { item->ParamByName(QString::fromLatin1(name))->SetText(text); };
        set("subjec", QStringLiteral("Porada obchodního týmu"));
        set("wheris", QStringLiteral("Brno, Náměstí Svobody 1"));
        set("descpt", QStringLiteral("Přehled zakázek, plán návštěv u zákazníků na příští týden."));
        SetTime(item->ParamByName(QStringLiteral("platdo"))->GetValueField(), WallTime::FromDate(QDate(2024, 5, 13), 10, 30));
        SetTime(item->ParamByName(QStringLiteral("platod"))->GetValueField(), WallTime::FromDate(QDate(2024, 5, 13), 9));
        SetTime(item->ParamByName(QStringLiteral("platdo"))->GetValueField(), WallTime::FromDate(QDate(2024, 5, 13), 10, 30));
        // Weekly with period 1 and the Monday and Thursday bits: the first meetings fall on Monday
        // 13 May and Thursday 16 May.
        item->ParamByName(QStringLiteral("reptyp"))->GetValueField()->SetAsInteger(RepeatKind::Weekly);
        item->ParamByName(QStringLiteral("repper"))->GetValueField()->SetAsInteger(1);
        item->ParamByName(QStringLiteral("repdet"))->GetValueField()->SetAsInteger(int(RepeatBits::Monday | RepeatBits::Thursday));
        // The last meeting on Thursday 27 June (the item keeps the day after it).
        SetTime(item->ParamByName(QStringLiteral("repend"))->GetValueField(), WallTime::FromDate(QDate(2024, 6, 28)));
        item->GetAlertList().AddAlert(4, 8, ReminderKind::Sound);
        item->EndEdit();
        RunInBracket(*model, [this] { item->Save(); });
        // The templates' alarm times as a stored item shows them.
        item->GetAlertList().SetBaseDate(*item->From());
        // After the save the item is left in edit, the state in which the item dialog receives it.
        item->BeginEdit();
    }
    ~CalendarData() override
    {
        // Objects made on the data go before the lists, the lists before the linker is restored,
        // and the context scope ends before the model it points to is closed.
        owned.reset();
        creatable.reset();
        calendars.reset();
        SetLinker(std::move(previousLinker));
        scope.reset();
        model.reset();
    }
};

// The window owns the data through Qt's parent, so the reference stays valid only until the window
// is destroyed.
inline CalendarData& Attach(QWidget& window)
{
    auto* data = new CalendarData;
    data->setParent(&window);
    return *data;
}

} // namespace beacon::calscene
