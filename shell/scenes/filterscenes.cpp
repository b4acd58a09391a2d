// The scenes of the saved-query dialogs: the filter dialog with a chosen saved query of three
// conditions (brackets, an OR, a LIKE, a value chosen from the definition's values), the value
// dialog of the mass setting and the search dialog asked before a saved query runs. The windows
// run on in-memory lists; nothing here opens a database.
#include "shell/scenes/scenes.h"

#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "definitions/savedqueries.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/eventgrid.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdialogs.h"

#include <type_traits>

namespace beacon {

namespace {

using Row = std::vector<std::pair<const char*, QString>>;

// A record of the list with the fields given (integers where the text is a whole number).
TSQLItemObject* AddRow(TSQLListObject& list, const Row& row)
{
    TZelFields fields;
    for (const auto& [name, text] : row) {
        bool number = false;
        text.toInt(&number);
        fields.AddField(QString::fromLatin1(name), number ? zft_integer : zft_string, text);
    }
    TSQLItemObject* item = list.NewItem();
    item->SetFields(fields);
    item->SetIdent(RoundedIntegerOrZero(*item, QStringLiteral("ident")));
    list.AddItem(item);
    return item;
}

std::unique_ptr<TSQLListObject> Values(const std::vector<std::pair<int, const char*>>& values)
{
    auto list = NewSQLObject<TSQLListObject>();
    for (const auto& [value, caption] : values)
        AddRow(*list, {{"cisval", QString::number(value)}, {"ciscap", QString::fromUtf8(caption)}});
    return list;
}

std::unique_ptr<TSQLListObject> Signs()
{
    return Values({{1, "="}, {2, "<>"}, {3, "<"}, {4, ">"}, {5, "<="}, {6, ">="}, {7, "LIKE"}, {8, "IS"}, {9, "IS NOT"}});
}

void SetColumns(TSQLListObject& list, const QStringList& integers, const QStringList& texts)
{
    TZelFields columns;
    for (const QString& name : integers)
        columns.AddField(name, zft_integer);
    for (const QString& name : texts)
        columns.AddField(name, zft_string);
    list.SetFields(columns);
}

// The data the dialogs edit, freed with the window after it.
struct FilterData : QObject
{
    std::unique_ptr<TQDMgrpqryList> queries = NewSQLObject<TQDMgrpqryList>();
    std::unique_ptr<TQDMsetqryItem> row = NewSQLObject<TQDMsetqryItem>();
    std::unique_ptr<TQDMCislstList> codeLists = NewSQLObject<TQDMCislstList>();
};

std::unique_ptr<QWidget> FilterDialog()
{
    auto dialog = std::make_unique<TFrmlParqry>();
    auto* data = new FilterData;
    data->setParent(dialog.get());
    TQDMgrpqryList& queries = *data->queries;
    queries.SetFilterType(40);
    SetColumns(queries, {QStringLiteral("ident"), QStringLiteral("reftbl"), QStringLiteral("typobj")}, {QStringLiteral("nazqry")});
    AddRow(queries, {{"ident", QStringLiteral("1")}, {"reftbl", QStringLiteral("-1")}, {"typobj", QStringLiteral("40")},
                     {"nazqry", QStringLiteral("Nedokončené zakázky")}});
    AddRow(queries, {{"ident", QStringLiteral("2")}, {"reftbl", QStringLiteral("-1")}, {"typobj", QStringLiteral("40")},
                     {"nazqry", QStringLiteral("Velké zakázky letos")}});
    // The chosen query gets its conditions while it is new (nothing to read), then its key.
    TQDMgrpqryItem* chosen = queries.NewQuery(40);
    chosen->FieldByName(QStringLiteral("nazqry"))->SetText(QStringLiteral("Zakázky Nováků v Brně"));
    chosen->EndEdit();
    TQDMparqryList& conditions = chosen->GetConditions();
    SetColumns(conditions,
               {QStringLiteral("ident"), QStringLiteral("grpqry"), QStringLiteral("parfil"), QStringLiteral("typobj"),
                QStringLiteral("znamen"), QStringLiteral("operat"), QStringLiteral("typqry")},
               {QStringLiteral("hodnot"), QStringLiteral("befzav"), QStringLiteral("aftzav")});
    auto filters = NewSQLObject<TQDMparfilList>();
    AddRow(*filters, {{"ident", QStringLiteral("1")}, {"nazpar", QStringLiteral("Odběratel")}, {"valtyp", QStringLiteral("1")}});
    AddRow(*filters, {{"ident", QStringLiteral("2")}, {"nazpar", QStringLiteral("Město")}, {"valtyp", QStringLiteral("1")}});
    AddRow(*filters, {{"ident", QStringLiteral("3")}, {"nazpar", QStringLiteral("Cena bez DPH")}, {"valtyp", QStringLiteral("1")}});
    conditions.SetFilters(std::move(filters));
    const struct
    {
        const char* before;
        int filter;
        int sign;
        const char* value;
        int connective;
        const char* after;
    } rows[] = {
        {"(", 1, 7, "Novák", 2, ""},
        {"", 1, 7, "Nováková", 1, ")"},
        {"", 2, 1, "Brno", 1, ""},
        {"", 3, 6, "250000", 1, ""},
    };
    for (const auto& r : rows) {
        TSQLItemObject* condition = conditions.NewItem();
        condition->SetNew(true);
        condition->InitNew();
        condition->BeginEdit();
        condition->FieldByName(QStringLiteral("befzav"))->SetText(QString::fromUtf8(r.before));
        condition->FieldByName(QStringLiteral("parfil"))->SetAsInteger(r.filter);
        condition->FieldByName(QStringLiteral("znamen"))->SetAsInteger(r.sign);
        condition->FieldByName(QStringLiteral("hodnot"))->SetText(QString::fromUtf8(r.value));
        condition->FieldByName(QStringLiteral("operat"))->SetAsInteger(r.connective);
        condition->FieldByName(QStringLiteral("aftzav"))->SetText(QString::fromUtf8(r.after));
        condition->EndEdit();
    }
    chosen->SetNew(false);
    chosen->SetIdent(3);
    chosen->FieldByName(QStringLiteral("ident"))->SetAsInteger(3);

    dialog->SetChoices(Signs(), Values({{1, "AND"}, {2, "OR"}, {3, "AND NOT"}, {4, "OR NOT"}}));
    dialog->SetQueries(&queries, 3);
    dialog->SetItem(chosen);
    dialog->GrdParqry->SetActiveRow(3);
    dialog->GrdParqryClick(3);
    dialog->resize(700, 380);
    return dialog;
}

// The value dialogs over the order definitions (in-memory): a text parameter chosen.
template <class Dialog>
std::unique_ptr<Dialog> ValueDialog(int syspar, const QString& value, const QString& parameterName)
{
    auto dialog = std::make_unique<Dialog>();
    auto* data = new FilterData;
    data->setParent(dialog.get());
    auto definitions = NewSQLObject<TQDMsysparList>();
    AddRow(*definitions, {{"ident", QStringLiteral("401")}, {"cappar", QStringLiteral("Číslo zakázky")}, {"typpar", QStringLiteral("2")}});
    AddRow(*definitions, {{"ident", QStringLiteral("402")}, {"cappar", QStringLiteral("Popis")}, {"typpar", QStringLiteral("1")}});
    AddRow(*definitions, {{"ident", QStringLiteral("403")}, {"cappar", QStringLiteral("Odpovědná osoba")}, {"typpar", QStringLiteral("1")}});
    TQDMsetqryItem& row = *data->row;
    row.SetObjectType(40);
    row.SetParameterName(parameterName);
    row.SetDefinitions(std::move(definitions));
    row.InitNew();
    row.BeginEdit();
    row.FieldByName(QStringLiteral("syspar"))->SetAsInteger(syspar);
    row.FieldByName(QStringLiteral("hodnot"))->SetText(value);
    row.FieldByName(QStringLiteral("znamen"))->SetAsInteger(7);
    dialog->SetCodeLists(data->codeLists.get());
    if constexpr (std::is_same_v<Dialog, TFrmiFindParval>)
        dialog->SetChoices(Signs());
    dialog->SetItem(&row);
    dialog->resize(440, 170);
    return dialog;
}

} // namespace

void RegisterFilterScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("filter-dialog"), [] { return FilterDialog(); });
    registry.Add(QStringLiteral("filter-mass-setting"), [] {
        return ValueDialog<TFrmiSetParval>(403, QStringLiteral("Ing. Petra Malá"), QString());
    });
    registry.Add(QStringLiteral("filter-search"), [] {
        auto dialog = ValueDialog<TFrmiFindParval>(402, QStringLiteral("Novák"), QStringLiteral("Popis"));
        dialog->setWindowTitle(QStringLiteral("Parametry hledání [1/2]"));
        return dialog;
    });
}

} // namespace beacon
