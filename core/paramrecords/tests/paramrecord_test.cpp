// Parameter-driven records on embedded Firebird: values and their history, code-list values,
// dependent dates, the read rights of list queries and of the records in memory, the bulk load of
// a list's parameters against the per-record path, sorting and sums by parameter, and deleting a
// record with everything attached to it.
#include "testing/failures.h"
#include "testing/paramsfixture.h"
#include "xml/xmldocument.h"

using namespace beacon;
using namespace beacon::paramtest;

namespace {

using ParamsTest = ParamsFixture;

QString Value(TQDMParametryItem& record, const char* name)
{
    return record.ParamByName(QLatin1String(name))->GetText();
}

void SetValue(TQDMParametryItem& record, const char* name, const QString& text)
{
    record.ParamByName(QLatin1String(name))->SetText(text);
}

} // namespace

TEST_F(ParamsTest, NewRecordWritesEveryValueWithHistoryThenOnlyChangedValues)
{
    auto order = NewOrder(QStringLiteral("Střecha"));
    SetValue(*order, "cislo", QStringLiteral("12"));
    SetValue(*order, "stav", QStringLiteral("HOTOVÁ")); // captions compare case-insensitively
    NewStatements();
    order->Save();
    const int id = order->Ident();
    ASSERT_GT(id, 0);
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("INSERT"), 7}}))
        << "the row, three values and three history rows";

    const QString values = QStringLiteral("SELECT syspar, valstr, COALESCE(CAST(CAST(valnum AS INTEGER) AS VARCHAR(11)), '-') FROM parval WHERE reftbl=5 "
                                          "AND refeid=%1 ORDER BY syspar").arg(id);
    EXPECT_EQ(Committed(values), (QStringList{QStringLiteral("401||12"), QStringLiteral("402|nic|-"),
                                              QStringLiteral("404||2")}));
    const QString history = QStringLiteral("SELECT l.syspar, l.newval, l.usride FROM parlog l JOIN parval v ON "
                                           "v.ident=l.parval WHERE v.refeid=%1 ORDER BY l.ident").arg(id);
    EXPECT_EQ(Committed(history), (QStringList{QStringLiteral("404|hotová|7"), QStringLiteral("402|nic|7"),
                                               QStringLiteral("401|12|7")}))
        << "a code-list value is remembered by its caption, by the user who set it";

    // Loaded again, the record shows what was saved; one change gives one history row.
    auto again = StoredOrder(id);
    EXPECT_EQ(Value(*again, "cislo"), QStringLiteral("12"));
    EXPECT_EQ(Value(*again, "popis"), QStringLiteral("nic"));
    EXPECT_EQ(Value(*again, "stav"), QStringLiteral("hotová"));
    EXPECT_FALSE(again->IsModified());
    SetValue(*again, "popis", QStringLiteral("nová střecha"));
    EXPECT_TRUE(again->IsModified());
    NewStatements();
    again->Save();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("UPDATE"), 2}, {QStringLiteral("INSERT"), 1}}))
        << "the row, the one changed value and its history row; the other values are not written";
    EXPECT_EQ(Committed(history).size(), 4);
    EXPECT_EQ(Committed(history).back(), QStringLiteral("402|nová střecha|7"));

    again->Save();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("UPDATE"), 1}}))
        << "a second save writes no value and no history";
}

// The history rows of one save are written from one row: each has its own value (an empty value
// after a filled one stays empty), and they share the moment of the save.
TEST_F(ParamsTest, HistoryRowsOfOneSaveHoldEachTheirOwnValue)
{
    auto order = NewOrder(QStringLiteral("Plot"));
    SetValue(*order, "cislo", QString());
    SetValue(*order, "stav", QStringLiteral("hotová"));
    order->Save();
    const int id = order->Ident();
    const QString history = QStringLiteral("SELECT l.syspar, COALESCE(l.newval, '<null>') FROM parlog l JOIN parval v "
                                           "ON v.ident=l.parval AND v.syspar=l.syspar WHERE v.refeid=%1 ORDER BY l.ident")
                                .arg(id);
    EXPECT_EQ(Committed(history), (QStringList{QStringLiteral("404|hotová"), QStringLiteral("402|nic"),
                                               QStringLiteral("401|<null>")}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(DISTINCT l.datadd), COUNT(*) FROM parlog l JOIN parval v ON "
                                       "v.ident=l.parval WHERE v.refeid=%1").arg(id)),
              QStringList{QStringLiteral("1|3")});

    // A later save is a moment of its own.
    auto again = StoredOrder(id);
    SetValue(*again, "cislo", QStringLiteral("5"));
    again->Save();
    EXPECT_EQ(Committed(history).back(), QStringLiteral("401|5"));
}

TEST_F(ParamsTest, ValuesChangedElsewhereSurviveASaveOfOtherValues)
{
    auto order = NewOrder(QStringLiteral("Okna"));
    order->GetParams();
    order->Save();
    auto window = StoredOrder(order->Ident());
    window->GetParams();
    // Meanwhile another program changes the number.
    m_model->ExecScriptText(QStringLiteral("UPDATE parval SET valnum=99 WHERE syspar=401 AND refeid=%1;").arg(order->Ident()));
    SetValue(*window, "popis", QStringLiteral("jen popis"));
    window->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(valnum AS INTEGER) FROM parval WHERE syspar=401 AND refeid=%1")
                            .arg(order->Ident())),
              QStringList{QStringLiteral("99")});
}

// Storno in a record dialog is CancelEdit: the parameters go back to what they held when the edit
// began (a value changed before the edit stays changed and still marked), and parameters first
// read during the edit are read again as stored. A save afterwards writes nothing cancelled.
TEST_F(ParamsTest, CancelEditPutsTheParameterValuesBack)
{
    auto order = NewOrder(QStringLiteral("Okna"));
    SetValue(*order, "popis", QStringLiteral("uloženo"));
    order->Save();
    const int ident = order->Ident();

    auto loadedFirst = StoredOrder(ident);
    SetValue(*loadedFirst, "popis", QStringLiteral("před úpravou"));
    loadedFirst->BeginEdit();
    SetValue(*loadedFirst, "popis", QStringLiteral("zrušeno"));
    loadedFirst->FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("Dveře"));
    loadedFirst->CancelEdit();
    EXPECT_EQ(Value(*loadedFirst, "popis"), QStringLiteral("před úpravou"));
    EXPECT_EQ(loadedFirst->FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("Okna"));
    EXPECT_TRUE(loadedFirst->IsModified()) << "the change made before the edit lost its mark";

    auto readDuringEdit = StoredOrder(ident);
    readDuringEdit->BeginEdit();
    SetValue(*readDuringEdit, "popis", QStringLiteral("zrušeno"));
    readDuringEdit->CancelEdit();
    EXPECT_EQ(Value(*readDuringEdit, "popis"), QStringLiteral("uloženo"));
    EXPECT_FALSE(readDuringEdit->IsModified());
    readDuringEdit->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE refeid=%1 AND valstr IS NOT NULL").arg(ident)),
              QStringList{QStringLiteral("uloženo")});
}

// A value deleted by a save whose bracket fails later is still the record's deleted value: the
// next save deletes its row. The changed value keeps its mark and is written then too.
TEST_F(ParamsTest, AFailedSaveKeepsDeletedValuesForTheNextSave)
{
    auto order = NewOrder(QStringLiteral("Okna"));
    SetValue(*order, "cislo", QStringLiteral("1"));
    order->Save();
    const int id = order->Ident();
    // While the switch table holds a row, the value 2 is refused.
    Exec(QStringLiteral("CREATE TABLE odmitani (x INTEGER);\n"
                        "CREATE EXCEPTION odmitnuto 'Hodnota 2 je zamitnuta';\n"
                        "CREATE TRIGGER parval_odmitnuti FOR parval BEFORE UPDATE AS BEGIN "
                        "IF (NEW.valnum = 2 AND EXISTS (SELECT 1 FROM odmitani)) THEN EXCEPTION odmitnuto; END;"));
    Exec(QStringLiteral("INSERT INTO odmitani VALUES (1);"));
    const QString values = QStringLiteral("SELECT syspar, COALESCE(CAST(CAST(valnum AS INTEGER) AS VARCHAR(11)), valstr) "
                                          "FROM parval WHERE reftbl=5 AND refeid=%1 ORDER BY syspar").arg(id);
    const QStringList stored = Committed(values);
    ASSERT_EQ(stored, (QStringList{QStringLiteral("401|1"), QStringLiteral("402|nic"), QStringLiteral("404|")}));

    auto window = StoredOrder(id);
    TQDMparamsList& params = window->GetParams();
    ASSERT_TRUE(params.GetParam(params.IndexOfName(QStringLiteral("popis")))->Remove());
    SetValue(*window, "cislo", QStringLiteral("2"));
    const QString refusal = coretest::MessageOf([&] { SaveInBracket(*m_model, *window); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("zamitnuta"))) << refusal.toStdString();
    EXPECT_EQ(Committed(values), stored) << "rolled back";
    EXPECT_TRUE(window->IsModified());

    Exec(QStringLiteral("DELETE FROM odmitani;"));
    SaveInBracket(*m_model, *window);
    EXPECT_EQ(Committed(values), (QStringList{QStringLiteral("401|2"), QStringLiteral("404|")}));
}

TEST_F(ParamsTest, HistoryKeepsTheFirst128Characters)
{
    // Czech letters: 128 characters are more than 128 bytes in UTF-8.
    QString text;
    while (text.size() < 300)
        text += QStringLiteral("žluťoučký kůň ");
    text = text.left(300);
    ASSERT_EQ(HistoryText(text).size(), 128);

    auto record = NewOrder(QStringLiteral("Dlouhý text"));
    record->SetObjectType(42);
    SetValue(*record, "pozn", text);
    record->Save();
    const QStringList newval = Committed(QStringLiteral("SELECT l.newval FROM parlog l WHERE l.syspar=423"));
    ASSERT_EQ(newval.size(), 1);
    EXPECT_EQ(newval.front(), text.left(128));
    auto again = StoredOrder(record->Ident());
    EXPECT_EQ(Value(*again, "pozn"), text) << "the value itself is whole";
}

TEST_F(ParamsTest, UnknownCaptionBecomesANewCodeListValueInsideTheCallersBracket)
{
    auto order = NewOrder(QStringLiteral("Plot"));
    const QString list50 = QStringLiteral("SELECT cisval, ciscap, cisord FROM cisval WHERE cislst=50 ORDER BY cisval");

    // A cancelled edit takes the new value back with it.
    m_model->BeginWork();
    SetValue(*order, "stav", QStringLiteral("odložená"));
    m_model->RollbackWork();
    EXPECT_EQ(Committed(list50).size(), 3);

    auto other = NewOrder(QStringLiteral("Plot 2"));
    m_model->BeginWork();
    SetValue(*other, "stav", QStringLiteral("odložená"));
    other->Save();
    m_model->CommitWork();
    EXPECT_EQ(Committed(list50).back(), QStringLiteral("6|odložená|60")) << "max + 1 over the gap after 2, not count + 1";
    EXPECT_EQ(Value(*other, "stav"), QStringLiteral("odložená"));
    EXPECT_EQ(other->ParamByName(QStringLiteral("stav"))->GetValueField()->GetAsFloat(), 6);
}

TEST_F(ParamsTest, ParamByNameIsExactAndNamesTheMissingParameter)
{
    auto order = NewOrder(QStringLiteral("x"));
    EXPECT_NE(order->ParamByName(QStringLiteral("cislo")), nullptr);
    for (const char* name : {"Cislo", "CISLO", "cislo ", "neni"}) {
        try {
            order->ParamByName(QLatin1String(name));
            ADD_FAILURE() << name << " was found";
        } catch (const AbortError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Nelze nají datovou položku 40.%1\r\nProveďte aktualizaci programu.")
                                       .arg(QLatin1String(name)));
        }
    }
}

TEST_F(ParamsTest, DependentDateFollowsAndIsClearedWithTheFirst)
{
    auto record = NewOrder(QStringLiteral("Termíny"));
    record->SetObjectType(42);
    SetValue(*record, "termin", QStringLiteral("10.3.2024 15:30"));
    EXPECT_EQ(Value(*record, "konec"), QStringLiteral("24.3.2024"));
    SetValue(*record, "termin", QString());
    EXPECT_EQ(Value(*record, "konec"), QString());
    SetValue(*record, "konec", QStringLiteral("1.1.2024"));
    SetValue(*record, "termin", QStringLiteral("2.2.2024"));
    EXPECT_EQ(Value(*record, "konec"), QStringLiteral("16.2.2024"));
}

TEST_F(ParamsTest, ParameterChangesReachTheRecordsFieldEvent)
{
    auto order = NewOrder(QStringLiteral("x"));
    QStringList seen;
    order->SetOnFieldChange([&](TZelField& field) { seen << field.Name() + u'=' + field.GetText(); });
    SetValue(*order, "cislo", QStringLiteral("5"));
    SetValue(*order, "popis", QStringLiteral("a"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("cislo=5"), QStringLiteral("popis=a")}));
}

TEST(ParamsQueryText, SelectsSplitAtTheirTopLevelWhereAndOrder)
{
    const struct
    {
        const char* text;
        const char* head;
        const char* condition;
        const char* tail;
    } cases[] = {
        {"SELECT * FROM t", "SELECT * FROM t", "", ""},
        {"SELECT * FROM t WHERE a=1 OR b=2", "SELECT * FROM t", "a=1 OR b=2", ""},
        {"SELECT * FROM t WHERE (a=1) AND ((usride=7)) ORDER BY x DESC", "SELECT * FROM t", "(a=1) AND ((usride=7))",
         " ORDER BY x DESC"},
        {"select * from t where x in (select y from u where z=1 order by y) group by x", "select * from t",
         "x in (select y from u where z=1 order by y)", " group by x"},
        {"SELECT * FROM t WHERE name='where or order by' OR a=1", "SELECT * FROM t", "name='where or order by' OR a=1", ""},
        {"SELECT * FROM t_where WHERE orderby=1 ORDER  BY ident", "SELECT * FROM t_where", "orderby=1", " ORDER  BY ident"},
    };
    for (const auto& c : cases) {
        const TSelectParts parts = SplitSelect(QLatin1String(c.text));
        EXPECT_EQ(parts.Head, QLatin1String(c.head)) << c.text;
        EXPECT_EQ(parts.Condition, QLatin1String(c.condition)) << c.text;
        EXPECT_EQ(parts.Tail, QLatin1String(c.tail)) << c.text;
    }
}

TEST_F(ParamsTest, ListQueriesCarryTheRightsAndHiddenRecordsStayHidden)
{
    // Orders of user 7 (owner), of group 40 (user 7 reads it), of user 8 in group 41.
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO zakazk VALUES (1, 40, 7, 99, 1, 'vlastní');\n"
        "INSERT INTO zakazk VALUES (2, 40, 8, 40, 1, 'skupiny');\n"
        "INSERT INTO zakazk VALUES (3, 40, 8, 41, 1, 'cizí');\n"));
    const auto idents = [](TQDMParametryList& list) {
        QList<int> result;
        for (int i = 0; i < list.Count(); ++i)
            result << list.GetItem(i)->Ident();
        return result;
    };
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    m_context.log.clear();
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE nazev='nic' OR 1=1 ORDER BY ident"));
    EXPECT_EQ(idents(*list), (QList<int>{1, 2})) << "an OR in the user's condition cannot escape the rights";
    ASSERT_FALSE(m_context.log.isEmpty());
    EXPECT_TRUE(m_context.log.front().startsWith(QStringLiteral("SQL: SELECT * FROM zakazk WHERE (nazev='nic' OR 1=1) AND (")))
        << qPrintable(m_context.log.front());

    // A record loaded by other means is in memory but not handed out without show-all.
    m_context.user = 8;
    list->RefreshVisible();
    EXPECT_EQ(idents(*list), (QList<int>{2})) << "user 8 owns 2; 1 is neither his nor of a group he reads";
    list->SetShowAll(true);
    EXPECT_EQ(idents(*list), (QList<int>{1, 2}));
    list->SetShowAll(false);

    // Reload carries the condition once.
    m_context.user = 7;
    m_context.log.clear();
    list->Reload();
    ASSERT_EQ(m_context.log.size(), 1);
    EXPECT_EQ(m_context.log.front().count(QStringLiteral("grpusr")), 1);
    EXPECT_EQ(idents(*list), (QList<int>{1, 2}));

    // Nobody logged in reads nothing.
    m_context.user = 0;
    list->Reload();
    EXPECT_EQ(list->Count(), 0);

    // A condition that cannot be closed in parentheses is refused, not run.
    m_context.user = 7;
    EXPECT_THROW(list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1) OR (1=1")), AbortError);
    EXPECT_THROW(list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1 OR 1=1 --")), AbortError);
}

TEST_F(ParamsTest, AFailingListQueryIsLoggedAndRaised)
{
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    m_context.log.clear();
    EXPECT_THROW(list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE nosuchcolumn=1")), AbortError);
    ASSERT_EQ(m_context.log.size(), 2);
    EXPECT_TRUE(m_context.log[1].startsWith(QStringLiteral("ERROR: "))) << qPrintable(m_context.log[1]);
}

TEST_F(ParamsTest, AListLoadsItsParametersWithAFewStatementsAndTheSameValuesAsOneByOne)
{
    // 40 orders with varied values: some without any row, some with only a few, one with a value
    // whose definition is gone, and one order of another user's group that is hidden.
    QStringList script;
    for (int i = 1; i <= 40; ++i) {
        script << QStringLiteral("INSERT INTO zakazk VALUES (%1, 40, %2, %3, 1, 'z%1');")
                      .arg(i)
                      .arg(i == 40 ? 8 : 7)
                      .arg(i == 40 ? 41 : 40);
        if (i % 5 == 0)
            continue;
        script << QStringLiteral("INSERT INTO parval VALUES (%1, 5, %2, 401, NULL, %3, NULL, NULL);").arg(i * 10 + 1).arg(i).arg(i * 1.5);
        if (i % 2 == 0)
            script << QStringLiteral("INSERT INTO parval VALUES (%1, 5, %2, 402, 'text %2', NULL, NULL, NULL);").arg(i * 10 + 2).arg(i);
        if (i % 3 == 0)
            script << QStringLiteral("INSERT INTO parval VALUES (%1, 5, %2, 404, NULL, %3, NULL, NULL);").arg(i * 10 + 4).arg(i).arg(i % 2 ? 1 : 5);
        if (i == 7)
            script << QStringLiteral("INSERT INTO parval VALUES (79, 5, 7, 999, 'bez definice', NULL, NULL, NULL);");
        // A value of the same ident in another table code belongs to another record.
        script << QStringLiteral("INSERT INTO parval VALUES (%1, 6, %2, 402, 'jiná tabulka', NULL, NULL, NULL);").arg(i * 10 + 5).arg(i);
    }
    m_model->ExecScriptText(script.join(u'\n'));

    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    NewStatements();
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE ident > 0 ORDER BY ident DESC"));
    ASSERT_EQ(list->Count(), 39) << "40 belongs to user 8 in group 41, which user 7 does not read";
    std::map<int, QStringList> bulk;
    for (int i = 0; i < list->Count(); ++i) {
        auto* record = list->GetParamItem(i);
        bulk[record->Ident()] = QStringList{Value(*record, "cislo"), Value(*record, "popis"), Value(*record, "stav")};
    }
    const auto statements = NewStatements();
    // The list; the shared lists the services read once (groups, object types, the type's
    // definitions, the system and user code lists, the system and user values of the definition's
    // code list); the values of all records: not one per record.
    EXPECT_EQ(statements.at(QStringLiteral("SELECT")), 9);
    EXPECT_EQ(statements.size(), 1u);

    for (const auto& [ident, values] : bulk) {
        auto alone = StoredOrder(ident);
        const QStringList one{Value(*alone, "cislo"), Value(*alone, "popis"), Value(*alone, "stav")};
        EXPECT_EQ(values, one) << "record " << ident;
    }
    EXPECT_EQ(bulk.at(3), (QStringList{QStringLiteral("4,5"), QStringLiteral("nic"), QStringLiteral("nová")}));
    EXPECT_EQ(bulk.at(6), (QStringList{QStringLiteral("9"), QStringLiteral("text 6"), QStringLiteral("zrušená")}));
    EXPECT_EQ(bulk.at(5), (QStringList{QString(), QStringLiteral("nic"), QString()}));

    EXPECT_DOUBLE_EQ(list->SumParam(QStringLiteral("cislo")), [&] {
        double sum = 0;
        for (int i = 1; i < 40; ++i)
            sum += i % 5 ? i * 1.5 : 0;
        return sum;
    }());
    EXPECT_DOUBLE_EQ(list->SumParamWhere(QStringLiteral("cislo"), QStringLiteral("stav"), QStringLiteral("zrušená")),
                     (6 + 12 + 18 + 24 + 36) * 1.5);
}

// The parameters of every record of a list start from one shared prototype; each record's are
// still its own, and a change of any column of a parameter reaches that parameter and its record.
TEST_F(ParamsTest, TheParametersOfListedRecordsAreEachRecordsOwnAndReportTheirChanges)
{
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO zakazk VALUES (1, 40, 7, 40, 1, 'první');\n"
        "INSERT INTO zakazk VALUES (2, 40, 7, 40, 1, 'druhá');\n"
        "INSERT INTO parval VALUES (11, 5, 1, 401, NULL, 3, NULL, NULL);\n"
        "INSERT INTO parval VALUES (21, 5, 2, 401, NULL, 8, NULL, NULL);\n"
        "INSERT INTO parval VALUES (22, 5, 2, 402, 'druhý popis', NULL, NULL, NULL);\n"));
    struct Case
    {
        const char* param;
        const char* column;
        const char* text;
    };
    const Case cases[] = {
        {"cislo", "valnum", "12,5"},
        {"popis", "valstr", "nový"},
        {"popis", "valdat", "1.2.2024 08:00"},
        {"popis", "valtxt", "dlouhý text"},
        {"stav", "syspar", "402"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto list = NewSQLObject<TZakazkList>();
        list->SetModel(m_model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk ORDER BY ident"));
        ASSERT_EQ(list->Count(), 2);
        TQDMParametryItem& first = *list->GetParamItem(0);
        TQDMParametryItem& second = *list->GetParamItem(1);
        const QStringList secondBefore{Value(second, "cislo"), Value(second, "popis"), Value(second, "stav")};
        EXPECT_EQ(secondBefore, (QStringList{QStringLiteral("8"), QStringLiteral("druhý popis"), QString()}));

        TQDMparamsItem* param = first.GetParams().ParamByName(QLatin1String(c.param));
        QStringList changes;
        first.GetParams().OnChange = [&](TQDMparamsItem& p) { changes << p.GetName(); };
        TZelField* column = param->FieldByName(QLatin1String(c.column));
        ASSERT_NE(column, nullptr);
        ASSERT_NE(column, second.GetParams().ParamByName(QLatin1String(c.param))->FieldByName(QLatin1String(c.column)));
        column->SetText(QString::fromUtf8(c.text));

        EXPECT_TRUE(param->IsModified()) << "the parameter hears the change of its column";
        EXPECT_TRUE(column->Modified());
        EXPECT_TRUE(first.IsModified());
        // Only the value column is the parameter's value: only its change goes on to the record.
        const bool valueColumn = param->ValueColumn() == QLatin1String(c.column);
        EXPECT_EQ(changes, valueColumn ? QStringList{QLatin1String(c.param)} : QStringList{});
        const QStringList secondAfter{Value(second, "cislo"), Value(second, "popis"), Value(second, "stav")};
        EXPECT_EQ(secondAfter, secondBefore);
        EXPECT_FALSE(second.IsModified());
        EXPECT_FALSE(second.GetParams().ParamByName(QLatin1String(c.param))->IsModified());
    }
}

TEST_F(ParamsTest, TheBulkLoadReadsTheValuesOfExactlyTheRecordsTheListHolds)
{
    QStringList script;
    for (int i = 1; i <= 10; ++i) {
        script << QStringLiteral("INSERT INTO zakazk VALUES (%1, 40, 7, 40, 1, 'z%1');").arg(i);
        script << QStringLiteral("INSERT INTO parval VALUES (%1, 5, %1, 401, NULL, %2, NULL, NULL);").arg(i).arg(i * 1.5);
    }
    m_model->ExecScriptText(script.join(u'\n'));
    // The last three: the query again without its order would give the first three.
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT FIRST 3 * FROM zakazk ORDER BY ident DESC"));
    ASSERT_EQ(list->Count(), 3);
    QStringList values;
    for (int i = 0; i < list->Count(); ++i)
        values << QString::number(list->GetParamItem(i)->Ident()) + u'=' + Value(*list->GetParamItem(i), "cislo");
    EXPECT_EQ(values, (QStringList{QStringLiteral("10=15"), QStringLiteral("9=13,5"), QStringLiteral("8=12")}));
}

// The bulk read keeps the values of the records that have not made their parameters yet: each
// makes them when first asked, without another statement; a record read again, and the list
// loaded again, show what was stored since, never the values kept from before.
TEST_F(ParamsTest, RecordsMakeTheirParametersFromTheBulkReadUntilTheyOrTheListAreReadAgain)
{
    QStringList script;
    for (int i = 1; i <= 3; ++i) {
        script << QStringLiteral("INSERT INTO zakazk VALUES (%1, 40, 7, 40, 1, 'z%1');").arg(i);
        script << QStringLiteral("INSERT INTO parval VALUES (%1, 5, %1, 401, NULL, %1, NULL, NULL);").arg(i);
    }
    m_model->ExecScriptText(script.join(u'\n'));
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk ORDER BY ident"));
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(Value(*list->GetParamItem(0), "cislo"), QStringLiteral("1"));
    NewStatements();
    // Another program changes the values of the second and the third record.
    m_model->ExecScriptText(QStringLiteral("UPDATE parval SET valnum = 10 * valnum WHERE refeid IN (2, 3);"));
    NewStatements();
    EXPECT_EQ(Value(*list->GetParamItem(2), "cislo"), QStringLiteral("3")) << "as the list read it";
    // A sum makes the parameters of every record at once: those still kept take theirs.
    EXPECT_DOUBLE_EQ(list->SumParam(QStringLiteral("cislo")), 1 + 2 + 3);
    EXPECT_TRUE(NewStatements().empty()) << "made from the values read with the first record's";

    TQDMParametryItem& second = *list->GetParamItem(1);
    second.LoadById(2);
    EXPECT_EQ(Value(second, "cislo"), QStringLiteral("20"));

    list->Reload();
    ASSERT_EQ(list->Count(), 3);
    QStringList values;
    for (int i = 0; i < list->Count(); ++i)
        values << Value(*list->GetParamItem(i), "cislo");
    EXPECT_EQ(values, (QStringList{QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("30")}));
}

// More scattered records than the engine takes in one IN list, and a held range with a record
// the list does not hold in its middle: every held record gets its own value, no other.
TEST_F(ParamsTest, TheBulkLoadCoversScatteredAndNeighbouringIdentsAlike)
{
    QStringList script;
    QList<int> idents;
    for (int i = 1; i <= 1600; ++i)
        idents << i * 97;
    for (int i = 200001; i <= 200040; ++i)
        idents << i;
    for (const int ident : idents) {
        script << QStringLiteral("INSERT INTO zakazk VALUES (%1, 40, 7, 40, 1, 'z');").arg(ident);
        script << QStringLiteral("INSERT INTO parval VALUES (%1, 5, %1, 401, NULL, %1, NULL, NULL);").arg(ident);
    }
    m_model->ExecScriptText(script.join(u'\n'));
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE ident <> 200020 ORDER BY ident"));
    ASSERT_EQ(list->Count(), idents.size() - 1);
    list->LoadAllParams();
    int wrong = 0;
    for (int i = 0; i < list->Count(); ++i) {
        TQDMParametryItem& record = *list->GetParamItem(i);
        if (Value(record, "cislo") != QString::number(record.Ident()))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// A record the list frees again (a new record whose window was cancelled) leaves the records the
// list counts at once, also when they were counted with it.
TEST_F(ParamsTest, AFreedRecordLeavesTheCountedRecords)
{
    Exec(QStringLiteral("INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'první');\n"));
    auto list = LoadedOrders();
    ASSERT_EQ(list->Count(), 1);
    TSQLItemObject* added = list->NewItem();
    added->SetModel(m_model.get());
    added->InitNew();
    added->SetNew(true);
    added->BeginEdit();
    added->EndEdit();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetParamItem(1), added);
    list->FreeItem(added);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetParamItem(0)->Ident(), 1);
}

TEST_F(ParamsTest, ListsSortByParameterIndex)
{
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO zakazk VALUES (1, 40, 7, 40, 1, 'a');\n"
        "INSERT INTO zakazk VALUES (2, 40, 7, 40, 1, 'b');\n"
        "INSERT INTO zakazk VALUES (3, 40, 7, 40, 1, 'c');\n"
        "INSERT INTO parval VALUES (1, 5, 1, 401, NULL, 20, NULL, NULL);\n"
        "INSERT INTO parval VALUES (2, 5, 2, 401, NULL, 3, NULL, NULL);\n"
        "INSERT INTO parval VALUES (3, 5, 3, 401, NULL, 100, NULL, NULL);\n"));
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk"));
    for (const auto& [direction, expected] : {std::pair{-1, QList<int>{2, 1, 3}}, std::pair{1, QList<int>{3, 1, 2}}}) {
        list->GetSortFields().Clear();
        list->GetSortFields().AddField(QStringLiteral("0"), zft_integer, QString::number(direction));
        list->Sort();
        QList<int> order;
        for (int i = 0; i < list->Count(); ++i)
            order << list->GetItem(i)->Ident();
        EXPECT_EQ(order, expected) << "numbers compare as numbers, direction " << direction;
    }
}

TEST_F(ParamsTest, DeleteRemovesValuesFilesAndExtraParameters)
{
    QTemporaryDir dir(m_tmp.filePath(QStringLiteral("files-XXXXXX")));
    const QString path = dir.filePath(QStringLiteral("smlouva.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("obsah smlouvy");
    }
    auto order = NewOrder(QStringLiteral("Smazat"));
    SetValue(*order, "cislo", QStringLiteral("1"));
    order->AttachFile(path);
    auto* extra = static_cast<TQDMEviparItem*>(order->GetExtraParams().NewItem());
    extra->SetModel(m_model.get());
    extra->InitNew();
    extra->SetNew(true);
    extra->BeginEdit();
    SetValue(*extra, "hodpar", QStringLiteral("modrá"));
    extra->EndEdit();
    order->Save();
    const int id = order->Ident();
    // An extra parameter of another user, which user 7 cannot read, goes with the record too.
    m_model->ExecScriptText(QStringLiteral("INSERT INTO evipar VALUES (900, 300, 8, 77, 1, 40, %1);\n"
                                           "INSERT INTO parval VALUES (900, 18, 900, 394, 'cizí', NULL, NULL, NULL);").arg(id));
    // Records of other tables that share the table codes (5 of the order, 18 of the extra
    // parameters) and have the same idents: their values are theirs (definitions of type 42 and
    // 42 again) and stay.
    m_model->ExecScriptText(QStringLiteral("INSERT INTO parval VALUES (950, 5, %1, 421, NULL, NULL, '2024-03-01', NULL);\n"
                                           "INSERT INTO parval VALUES (951, 18, 900, 423, 'jiná tabulka', NULL, NULL, NULL);")
                                .arg(id));
    const QString counts = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM parval WHERE reftbl=5 AND refeid=%1) AS a, (SELECT COUNT(*) FROM storag WHERE "
        "reftbl=5 AND refeid=%1) AS b, (SELECT COUNT(*) FROM evipar WHERE reftyp=40 AND refeid=%1) AS c, (SELECT COUNT(*) "
        "FROM parval WHERE reftbl=18) AS d, (SELECT COUNT(*) FROM stodat) AS e FROM rdb$database").arg(id);
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("4|1|2|5|1")});

    auto stored = StoredOrder(id);
    stored->Delete();
    EXPECT_EQ(Committed(counts), QStringList{QStringLiteral("1|0|0|1|1")}) << "the contents stay: other files may share them";
    EXPECT_EQ(Committed(QStringLiteral("SELECT ident FROM parval ORDER BY ident")),
              (QStringList{QStringLiteral("950"), QStringLiteral("951")}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM zakazk")), QStringList{QStringLiteral("0")});
}

TEST_F(ParamsTest, AssignRecordCopiesValuesAndTheirChangeMarks)
{
    auto source = NewOrder(QStringLiteral("Zdroj"));
    SetValue(*source, "cislo", QStringLiteral("8"));
    auto target = NewOrder(QStringLiteral("Cíl"));
    target->AssignRecord(*source, 0);
    EXPECT_EQ(target->FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("Zdroj"));
    EXPECT_EQ(Value(*target, "cislo"), QStringLiteral("8"));
    EXPECT_TRUE(target->ParamByName(QStringLiteral("cislo"))->GetValueField()->Modified());
    EXPECT_FALSE(target->ParamByName(QStringLiteral("popis"))->GetValueField()->Modified());
}

TEST_F(ParamsTest, XmlChildElementsSetTheParametersOfTheirNames)
{
    TWRMainXML xml;
    xml.New(QStringLiteral("zakazka"));
    TWRXMLItem* root = xml.Root();
    ASSERT_NE(root, nullptr);
    root->GetChildren().AddNode(QStringLiteral("cislo"), XMLNodeElement)->SetText(QStringLiteral("31"));
    root->GetChildren().AddNode(QStringLiteral("stav"), XMLNodeElement)->SetText(QStringLiteral("nová"));
    root->GetChildren().AddNode(QStringLiteral("neznamy"), XMLNodeElement)->SetText(QStringLiteral("x"));
    auto order = NewOrder(QStringLiteral("XML"));
    order->ReadXML(*root, 0);
    EXPECT_EQ(Value(*order, "cislo"), QStringLiteral("31"));
    EXPECT_EQ(Value(*order, "stav"), QStringLiteral("nová"));
}
