// Column-stored parameters and extra parameters on embedded Firebird.
#include "testing/paramsfixture.h"

using namespace beacon;
using namespace beacon::paramtest;

namespace {

// A record kept on table udalos whose values live in its own i_-prefixed columns. The first test
// checks that saving it writes no parval or parlog rows.
class TUdalosItem : public TKOBParametryItem
{
public:
    QString GetTableName() const override { return QStringLiteral("udalos"); }
    // Create calls the base first and then sets the table code and object type. The saved row's
    // typobj reads 60 later, so the type set here reaches the INSERT.
    void Create(TSQLObject* owner) override
    {
        TKOBParametryItem::Create(owner);
        SetTableCode(14);
        SetObjectType(60);
    }
};

using EviparTest = ParamsFixture;

// Builds one extra parameter the way the second test does by hand: a new item of the record's
// extra-parameter list, bound to the record's connection, initialised, marked new, and given name
// and value inside one BeginEdit/EndEdit bracket.
TQDMEviparItem* AddExtra(TQDMParametryItem& record, const QString& name, const QString& value)
{
    // The cast relies on the extra-parameter list making TQDMEviparItem items.
    auto* extra = static_cast<TQDMEviparItem*>(record.GetExtraParams().NewItem());
    extra->SetModel(record.Connection());
    extra->InitNew();
    extra->SetNew(true);
    extra->BeginEdit();
    // The name is entered as a catalogue number in text form. In the second test "1" then reads
    // back as the caption barva, the cispar row with ident 1.
    extra->ParamByName(QStringLiteral("nazpar"))->SetText(name);
    extra->ParamByName(QStringLiteral("hodpar"))->SetText(value);
    extra->EndEdit();
    return extra;
}

} // namespace

TEST_F(EviparTest, ColumnStoredRecordsKeepValuesInTheirOwnColumns)
{
    auto event = NewSQLObject<TUdalosItem>();
    event->SetModel(m_model.get());
    event->InitNew();
    event->SetNew(true);
    EXPECT_EQ(event->FieldByName(QStringLiteral("i_platod"))->GetDisplayText(), QStringLiteral("1.3.2024"));
    EXPECT_EQ(event->FieldByName(QStringLiteral("i_subjec"))->GetText(), QStringLiteral("Porada"));

    QStringList seen;
    // Collects every reported field name in order, to show which edits also pass through the
    // parameter layer.
    event->SetOnFieldChange([&](TZelField& field) { seen << field.Name(); });
    event->FieldByName(QStringLiteral("i_platod"))->SetText(QStringLiteral("5.3.2024"));
    event->FieldByName(QStringLiteral("i_pozn"))->SetText(QStringLiteral("sedm znaků má jméno"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("i_platod"), QStringLiteral("platod"), QStringLiteral("i_pozn")}))
        << "the 8-character column runs the parameter handling; a 6-character one does not";

    TQDMparamsList& params = event->GetParams();
    // subjec is one of the two parameters. Writing through it changes i_subjec, so the parameter
    // reads and writes the column itself.
    EXPECT_EQ(params.Count(), 2);
    EXPECT_EQ(params.ParamByName(QStringLiteral("subjec"))->GetText(), QStringLiteral("Porada"));
    params.ParamByName(QStringLiteral("subjec"))->SetText(QStringLiteral("Schůze"));
    EXPECT_EQ(event->FieldByName(QStringLiteral("i_subjec"))->GetText(), QStringLiteral("Schůze"));

    // A name without definition raises nothing and writes nowhere.
    TQDMparamsItem* unknown = nullptr;
    EXPECT_NO_THROW(unknown = params.ParamByName(QStringLiteral("zadne")));
    ASSERT_NE(unknown, nullptr);
    unknown->SetText(QStringLiteral("přepsáno"));
    // The ignored write changes neither stored column, as the next two checks confirm.
    EXPECT_EQ(unknown->GetText(), QString());
    EXPECT_EQ(event->FieldByName(QStringLiteral("i_subjec"))->GetText(), QStringLiteral("Schůze"));
    EXPECT_EQ(event->FieldByName(QStringLiteral("i_platod"))->GetDisplayText(), QStringLiteral("5.3.2024"));

    // Resets the statement count so that the next call counts only what Save runs.
    NewStatements();
    event->Save();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("INSERT"), 1}})) << "no parval, no parlog";
    // typobj 60 comes from Create, and i_subjec holds the value written through the parameter.
    EXPECT_EQ(Committed(QStringLiteral("SELECT i_subjec, typobj FROM udalos")), QStringList{QStringLiteral("Schůze|60")});

    // After a reload the proxy follows the new fields, not the replaced ones.
    event->LoadById(event->Ident());
    EXPECT_EQ(event->GetParams().ParamByName(QStringLiteral("subjec"))->GetText(), QStringLiteral("Schůze"));
}

TEST_F(EviparTest, ExtraParametersAreSavedWithTheRecordAndReportDuplicates)
{
    // The lst-skupar setting gives the group that a new extra parameter starts in.
    m_context.settings[QStringLiteral("lst-skupar")] = QStringLiteral("Technické");
    // The rows differ in their third column. Only the two with 2 there appear in the catalogue
    // checked below, so the group from the setting selects them.
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO cispar VALUES (1, 40, 2, 'barva');\n"
        "INSERT INTO cispar VALUES (2, 40, 2, 'délka');\n"
        "INSERT INTO cispar VALUES (3, 40, 1, 'jiná skupina');\n"));
    auto order = NewOrder(QStringLiteral("Doplňky"));
    QStringList messages;
    // Saved before any extras are made, so order->Ident() is set; the evipar rows later carry it
    // in refeid.
    order->Save();
    TQDMEviparItem* first = AddExtra(*order, QStringLiteral("1"), QStringLiteral("modrá"));
    // Set as Technické but read as technické, so the text comes from the matched group rather than
    // from the setting.
    EXPECT_EQ(first->ParamByName(QStringLiteral("skupar"))->GetText(), QStringLiteral("technické"))
        << "the last group used, found by its caption";
    EXPECT_EQ(first->ParamByName(QStringLiteral("nazpar"))->GetText(), QStringLiteral("barva"));
    QStringList names;
    for (int i = 0; i < first->GetNameCatalogue().Count(); ++i)
        names << first->GetNameCatalogue().GetItem(i)->FieldByName(QStringLiteral("nazpar"))->GetText();
    EXPECT_EQ(names, (QStringList{QStringLiteral("barva"), QStringLiteral("délka")}));

    auto* second = static_cast<TQDMEviparItem*>(order->GetExtraParams().NewItem());
    second->SetModel(m_model.get());
    second->InitNew();
    second->SetNew(true);
    second->BeginEdit();
    // The handler is installed before the name is entered, so the duplicate warning is captured as
    // "severity:text".
    second->OnMessage = [&](TQDMParametryItem&, const QString& text, int severity) {
        messages << QStringLiteral("%1:%2").arg(severity).arg(text);
    };
    // "1" is the name of the first extra again (barva).
    second->ParamByName(QStringLiteral("nazpar"))->SetText(QStringLiteral("1"));
    second->EndEdit();
    EXPECT_EQ(messages, QStringList{QStringLiteral("2:Tento parametr se již v seznamu nachází!")});
    // The warning does not reject the entry.
    EXPECT_EQ(second->ParamByName(QStringLiteral("nazpar"))->GetValueField()->GetText(), QStringLiteral("1"))
        << "the value is kept";
    // "2" is délka, which ends the duplicate before the save.
    second->ParamByName(QStringLiteral("nazpar"))->SetText(QStringLiteral("2"));
    second->ParamByName(QStringLiteral("hodpar"))->SetText(QStringLiteral("3 m"));
    order->Save();
    // One Save of the order writes both extras, each with the order's ident.
    EXPECT_EQ(Committed(QStringLiteral("SELECT reftyp, refeid, typobj FROM evipar ORDER BY ident")),
              (QStringList{QStringLiteral("40|%1|300").arg(order->Ident()), QStringLiteral("40|%1|300").arg(order->Ident())}));
    // Each extra puts its value under 394 and its name number under 395 with reftbl 18. Two extras
    // give four rows: 394 "3 m" and "modrá", 395 "1" and "2".
    EXPECT_EQ(Committed(QStringLiteral("SELECT syspar, valstr FROM parval WHERE reftbl=18 AND syspar>393 ORDER BY syspar, valstr")),
              (QStringList{QStringLiteral("394|3 m"), QStringLiteral("394|modrá"), QStringLiteral("395|1"),
                           QStringLiteral("395|2")}));
    // lst-nazpar keeps the last name entered, délka, in the same way lst-skupar keeps the group.
    EXPECT_EQ(m_context.settings[QStringLiteral("lst-nazpar")], QStringLiteral("délka"));
}

TEST_F(EviparTest, SuggestionsBindTheNameInsteadOfPastingIt)
{
    // Values used before with the same stored name; names with quotes are plain data.
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO parval VALUES (1, 18, 1, 395, 'O''Brien', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (2, 18, 1, 394, 'zelená', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (3, 18, 2, 395, 'O''Brien', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (4, 18, 2, 394, 'bílá', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (5, 18, 3, 395, 'x'' OR ''1''=''1', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (6, 18, 3, 394, 'tajné', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (7, 18, 4, 395, 'jiné', NULL, NULL, NULL);\n"
        "INSERT INTO parval VALUES (8, 18, 4, 394, 'cizí', NULL, NULL, NULL);\n"));
    auto order = NewOrder(QStringLiteral("Návrhy"));
    const struct
    {
        QString name;
        QStringList suggestions;
    } cases[] = {
        {QStringLiteral("O'Brien"), {QStringLiteral("bílá"), QStringLiteral("zelená")}},
        {QStringLiteral("x' OR '1'='1"), {QStringLiteral("tajné")}},
        {QStringLiteral("' OR 1=1 --"), {}},
    };
    for (const auto& c : cases) {
        // A fresh extra per case, freed at the end, so no suggestions carry over between cases.
        auto* extra = static_cast<TQDMEviparItem*>(order->GetExtraParams().NewItem());
        extra->SetModel(m_model.get());
        extra->InitNew();
        // Set as raw text on the value field, so the quoted name reaches ReloadSuggestions exactly
        // as written.
        extra->ParamByName(QStringLiteral("nazpar"))->GetValueField()->SetRawText(c.name);
        extra->ReloadSuggestions();
        // For O'Brien, refeid 1 and 2 hold that name under 395, so their 394 values bílá and
        // zelená are returned. The other names match only rows whose 395 text equals them exactly:
        // the second matches refeid 3, and the third matches none.
        EXPECT_EQ(extra->GetSuggestions(), c.suggestions) << qPrintable(c.name);
        order->GetExtraParams().FreeItem(extra);
    }
}
