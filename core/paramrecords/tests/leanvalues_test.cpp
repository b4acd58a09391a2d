// Parameters loaded lean (their value column alone until another column is asked for) on embedded
// Firebird: every column answers as the value's row has it, whichever way the values were loaded;
// a value edited while lean, or after its other columns were made, is saved into its own row with
// its history; a row whose other value columns hold something keeps them through a save.
#include "testing/paramsfixture.h"

using namespace beacon;
using namespace beacon::paramtest;

namespace {

using LeanValuesTest = ParamsFixture;

const QStringList kColumns = {QStringLiteral("ident"),  QStringLiteral("reftbl"), QStringLiteral("refeid"),
                              QStringLiteral("syspar"), QStringLiteral("valstr"), QStringLiteral("valnum"),
                              QStringLiteral("valdat"), QStringLiteral("valtxt")};

// Two orders: the first with plain values, the second with a number whose row also holds a text
// left from when the parameter was a text one.
const char* kOrders = "INSERT INTO zakazk VALUES (1, 40, 7, 40, 1, 'první');\n"
                      "INSERT INTO zakazk VALUES (2, 40, 7, 40, 1, 'druhá');\n"
                      "INSERT INTO parval VALUES (11, 5, 1, 401, NULL, 12.5, NULL, NULL);\n"
                      "INSERT INTO parval VALUES (12, 5, 1, 402, 'okno', NULL, NULL, NULL);\n"
                      "INSERT INTO parval VALUES (13, 5, 1, 404, NULL, 2, NULL, NULL);\n"
                      "INSERT INTO parval VALUES (21, 5, 2, 401, 'starý text', 7, NULL, NULL);\n";

} // namespace

TEST_F(LeanValuesTest, EveryColumnAnswersAsTheRowHasIt)
{
    Exec(QString::fromUtf8(kOrders));
    // The rows as the model reads them: the texts a parameter made whole from its row holds.
    std::map<int, QStringList> rows;
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT * FROM parval");
    s.Execute();
    for (int r = 0; r < s.Rows.Count(); ++r) {
        QStringList texts;
        for (const QString& column : kColumns)
            texts << TextOrEmpty(*s.Rows.GetRow(r), column);
        rows[RoundedIntegerOrZero(*s.Rows.GetRow(r), QStringLiteral("ident"))] = texts;
    }
    ASSERT_EQ(rows.size(), 4u);

    struct Case
    {
        const char* how;
        std::function<TQDMParametryItem*(std::unique_ptr<TZakazkList>&, std::unique_ptr<TZakazkItem>&, int)> record;
    };
    const Case cases[] = {
        {"loaded with the list's values",
         [this](std::unique_ptr<TZakazkList>& list, std::unique_ptr<TZakazkItem>&, int ident) {
             if (!list)
                 list = LoadedOrders();
             return static_cast<TQDMParametryItem*>(list->FindById(ident));
         }},
        {"loaded alone",
         [this](std::unique_ptr<TZakazkList>&, std::unique_ptr<TZakazkItem>& alone, int ident) {
             alone = StoredOrder(ident);
             return static_cast<TQDMParametryItem*>(alone.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::unique_ptr<TZakazkList> list;
        std::unique_ptr<TZakazkItem> alone;
        for (const int order : {1, 2}) {
            TQDMParametryItem* record = c.record(list, alone, order);
            ASSERT_NE(record, nullptr);
            TQDMparamsList& params = record->GetParams();
            for (int i = 0; i < params.Count(); ++i) {
                TQDMparamsItem* parameter = params.GetParam(i);
                SCOPED_TRACE(parameter->GetName().toStdString());
                if (parameter->Ident() <= 0)
                    continue; // no row: the default of a new value
                const QString shown = parameter->GetText();
                EXPECT_EQ(parameter->IsLean(), order == 1) << "only the row with a text beside its number is taken whole";
                QStringList texts;
                for (const QString& column : kColumns)
                    texts << TextOrEmpty(*parameter, column);
                EXPECT_EQ(texts, rows[parameter->Ident()]);
                EXPECT_FALSE(parameter->IsLean());
                EXPECT_EQ(parameter->GetText(), shown);
                EXPECT_FALSE(parameter->GetValueField()->Modified());
            }
            EXPECT_FALSE(record->IsModified()) << "making the other columns is no change";
        }
    }
}

TEST_F(LeanValuesTest, AnEditedValueIsSavedIntoItsOwnRowWithHistory)
{
    const QString stored = QStringLiteral("SELECT ident, reftbl, refeid, syspar, COALESCE(valstr, '-'), "
                                          "COALESCE(CAST(CAST(valnum * 10 AS INTEGER) AS VARCHAR(11)), '-') FROM parval ORDER BY ident");
    struct Case
    {
        int order;
        const char* name;
        const char* text;
        bool otherColumnFirst; // another column is asked for between the edit and the save
        QStringList rows;
    };
    const Case cases[] = {
        {1, "popis", "dveře", false,
         {QStringLiteral("11|5|1|401|-|125"), QStringLiteral("12|5|1|402|dveře|-"),
          QStringLiteral("13|5|1|404|-|20"), QStringLiteral("21|5|2|401|starý text|70")}},
        {1, "cislo", "3", true,
         {QStringLiteral("11|5|1|401|-|30"), QStringLiteral("12|5|1|402|okno|-"),
          QStringLiteral("13|5|1|404|-|20"), QStringLiteral("21|5|2|401|starý text|70")}},
        {2, "cislo", "8", false,
         {QStringLiteral("11|5|1|401|-|125"), QStringLiteral("12|5|1|402|okno|-"),
          QStringLiteral("13|5|1|404|-|20"), QStringLiteral("21|5|2|401|starý text|80")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of order " + std::to_string(c.order));
        Exec(QStringLiteral("DELETE FROM parval;\nDELETE FROM zakazk;\nDELETE FROM parlog;"));
        Exec(QString::fromUtf8(kOrders));
        auto list = LoadedOrders();
        auto* record = static_cast<TQDMParametryItem*>(list->FindById(c.order));
        ASSERT_NE(record, nullptr);
        TQDMparamsItem* parameter = record->ParamByName(QLatin1String(c.name));
        parameter->SetText(QString::fromUtf8(c.text));
        EXPECT_TRUE(record->IsModified());
        if (c.otherColumnFirst) {
            EXPECT_EQ(TextOrEmpty(*parameter, QStringLiteral("refeid")), QString::number(c.order));
            EXPECT_EQ(parameter->GetText(), QString::fromUtf8(c.text)) << "the edit stays";
            EXPECT_TRUE(record->IsModified());
        }
        SaveInBracket(*m_model, *record);
        EXPECT_EQ(Committed(stored), c.rows);
        EXPECT_EQ(Committed(QStringLiteral("SELECT parval, syspar, newval FROM parlog")),
                  QStringList{QStringLiteral("%1|%2|%3")
                                  .arg(parameter->Ident())
                                  .arg(parameter->Definition()->Ident)
                                  .arg(QString::fromUtf8(c.text))});
        EXPECT_FALSE(record->IsModified());
    }
}
