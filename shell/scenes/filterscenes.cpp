// The scenes of the saved-query dialogs: the filter dialog with a chosen saved query of three
// conditions (brackets, an OR, a LIKE, a value chosen from the definition's values), the value
// dialog of the mass setting and the search dialog asked before a saved query runs; and the
// administrator's list of filter definitions with the dialog of one. The windows run on in-memory
// lists (the definition windows on a global object whose cached lists are filled here); nothing
// here opens a database.
#include "shell/scenes/scenes.h"

#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "definitions/savedqueries.h"
#include "global/clientglobal.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/eventgrid.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdefinitions.h"
#include "shell/forms/filterdialogs.h"
#include "testing/scratchclient.h"

#include <QTemporaryDir>

#include <type_traits>

namespace beacon {

namespace {

using Row = std::vector<std::pair<const char*, QString>>;

// A record of the list with the fields given (integers where the text is a whole number).
TSQLItemObject* AddRow(TSQLListObject& list, const Row& row)
{
    // Each text that parses as an int makes an integer field, anything else, the empty text too, a
    // string: "-1" and "250000" become integers, a caption a string.
    TZelFields fields;
    for (const auto& [name, text] : row) {
        bool number = false;
        text.toInt(&number);
        fields.AddField(QString::fromLatin1(name), number ? zft_integer : zft_string, text);
    }
    TSQLItemObject* item = list.NewItem();
    item->SetFields(fields);
    // The ident is read back from the row's own ident field through RoundedIntegerOrZero, so the
    // number given in a row becomes the item's ident.
    item->SetIdent(RoundedIntegerOrZero(*item, QStringLiteral("ident")));
    list.AddItem(item);
    return item;
}

// A value/caption list of the kind SetChoices takes: cisval holds the number, ciscap the text.
std::unique_ptr<TQDMCisvalList> Values(const std::vector<std::pair<int, const char*>>& values)
{
    auto list = NewSQLObject<TQDMCisvalList>();
    for (const auto& [value, caption] : values)
        AddRow(*list, {{"cisval", QString::number(value)}, {"ciscap", QString::fromUtf8(caption)}});
    return list;
}

std::unique_ptr<TQDMCisvalList> Signs()
{
    // The condition rows below refer to these signs by number: 1 is =, 6 is >=, 7 is LIKE.
    return Values({{1, "="}, {2, "<>"}, {3, "<"}, {4, ">"}, {5, "<="}, {6, ">="}, {7, "LIKE"}, {8, "IS"}, {9, "IS NOT"}});
}

// Declares the columns, integers first, so a list has its layout before NewItem makes rows for it,
// as the conditions need.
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
    // Stays empty; the value dialogs receive it as their code lists.
    std::unique_ptr<TQDMCislstList> codeLists = NewSQLObject<TQDMCislstList>();
};

std::unique_ptr<QWidget> FilterDialog()
{
    auto dialog = std::make_unique<TFrmlParqry>();
    auto* data = new FilterData;
    // Parenting hands the data's lifetime to the dialog, so the list and item pointers given to
    // the dialog stay valid while it lives.
    data->setParent(dialog.get());
    TQDMgrpqryList& queries = *data->queries;
    // Filter type 40 matches the typobj of the listed queries and of the one NewQuery(40) makes.
    queries.SetFilterType(40);
    SetColumns(queries, {QStringLiteral("ident"), QStringLiteral("reftbl"), QStringLiteral("typobj")}, {QStringLiteral("nazqry")});
    // Two stored queries with idents 1 and 2, so the chosen query's ident 3 follows them.
    AddRow(queries, {{"ident", QStringLiteral("1")}, {"reftbl", QStringLiteral("-1")}, {"typobj", QStringLiteral("40")},
                     {"nazqry", QStringLiteral("Nedokončené zakázky")}});
    AddRow(queries, {{"ident", QStringLiteral("2")}, {"reftbl", QStringLiteral("-1")}, {"typobj", QStringLiteral("40")},
                     {"nazqry", QStringLiteral("Velké zakázky letos")}});
    // The chosen query gets its conditions while it is new (nothing to read), then its key.
    TQDMgrpqryItem* chosen = queries.NewQuery(40);
    chosen->FieldByName(QStringLiteral("nazqry"))->SetText(QStringLiteral("Zakázky Nováků v Brně"));
    // Its name is set and its edit ended before any condition is built.
    chosen->EndEdit();
    TQDMparqryList& conditions = chosen->GetConditions();
    SetColumns(conditions,
               {QStringLiteral("ident"), QStringLiteral("grpqry"), QStringLiteral("parfil"), QStringLiteral("typobj"),
                QStringLiteral("znamen"), QStringLiteral("operat"), QStringLiteral("typqry")},
               {QStringLiteral("hodnot"), QStringLiteral("befzav"), QStringLiteral("aftzav")});
    // The three filter definitions that the conditions' parfil values 1 to 3 name; the conditions
    // list takes ownership.
    auto filters = NewSQLObject<TQDMparfilList>();
    AddRow(*filters, {{"ident", QStringLiteral("1")}, {"nazpar", QStringLiteral("Odběratel")}, {"valtyp", QStringLiteral("1")}});
    AddRow(*filters, {{"ident", QStringLiteral("2")}, {"nazpar", QStringLiteral("Město")}, {"valtyp", QStringLiteral("1")}});
    AddRow(*filters, {{"ident", QStringLiteral("3")}, {"nazpar", QStringLiteral("Cena bez DPH")}, {"valtyp", QStringLiteral("1")}});
    conditions.SetFilters(std::move(filters));
    // Each row is one condition: an opening bracket, the filter number, a sign number from Signs,
    // the value, a connective number from the list given to SetChoices (1 AND, 2 OR) and a closing
    // bracket; the first two rows share one pair of brackets and both use LIKE.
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
    // The ident goes both to the item and to its ident field, and is the 3 passed to SetQueries
    // below.
    chosen->FieldByName(QStringLiteral("ident"))->SetAsInteger(3);

    // Signs and the four connectives give the numbers stored in the condition rows their captions.
    dialog->SetChoices(Signs(), Values({{1, "AND"}, {2, "OR"}, {3, "AND NOT"}, {4, "OR NOT"}}));
    dialog->SetQueries(&queries, 3);
    dialog->SetItem(chosen);
    // Selects row 3 and then runs the click handler for it, so the dialog opens as after a click
    // on that row.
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
    // Three parameter definitions, 401 to 403, with typpar 2 or 1; the syspar argument picks one
    // of them for the row.
    auto definitions = NewSQLObject<TQDMsysparList>();
    AddRow(*definitions, {{"ident", QStringLiteral("401")}, {"cappar", QStringLiteral("Číslo zakázky")}, {"typpar", QStringLiteral("2")}});
    AddRow(*definitions, {{"ident", QStringLiteral("402")}, {"cappar", QStringLiteral("Popis")}, {"typpar", QStringLiteral("1")}});
    AddRow(*definitions, {{"ident", QStringLiteral("403")}, {"cappar", QStringLiteral("Odpovědná osoba")}, {"typpar", QStringLiteral("1")}});
    TQDMsetqryItem& row = *data->row;
    row.SetObjectType(40);
    row.SetParameterName(parameterName);
    row.SetDefinitions(std::move(definitions));
    // The row starts as a new record and is left in editing, with sign 7 (LIKE in Signs), as the
    // dialog receives it.
    row.InitNew();
    row.BeginEdit();
    row.FieldByName(QStringLiteral("syspar"))->SetAsInteger(syspar);
    row.FieldByName(QStringLiteral("hodnot"))->SetText(value);
    row.FieldByName(QStringLiteral("znamen"))->SetAsInteger(7);
    dialog->SetCodeLists(data->codeLists.get());
    // if constexpr compiles this call only for the search dialog, so the mass-setting dialog type
    // needs no SetChoices.
    if constexpr (std::is_same_v<Dialog, TFrmiFindParval>)
        dialog->SetChoices(Signs());
    dialog->SetItem(&row);
    dialog->resize(440, 170);
    return dialog;
}

// --- filter definitions ------------------------------------------------------------------------------

// A code list of the fixture with its values; the list is new, so its values are the ones added here.
void AddCodeList(TQDMCislstList& lists, int number, const char* name, const std::vector<std::pair<int, const char*>>& values)
{
    auto* list = static_cast<TQDMCislstItem*>(AddRow(lists, {{"ident", QString::number(number)}, {"typpro", QStringLiteral("SYS")},
                                                              {"cisnam", QString::fromUtf8(name)}, {"sysgrp", QStringLiteral("0")}}));
    list->SetNew(true);
    int order = 0;
    // Value idents are number*1000 + value and cisord counts 10, 20, 30 in the order given, e.g.
    // list 12's second value 2 gets ident 12002 and cisord 20.
    for (const auto& [value, caption] : values)
        AddRow(list->GetValues(), {{"ident", QString::number(number * 1000 + value)}, {"cislst", QString::number(number)},
                                   {"cisval", QString::number(value)}, {"ciscap", QString::fromUtf8(caption)},
                                   {"cisord", QString::number(order += 10)}, {"sysgrp", QStringLiteral("0")}});
}

// Serves both as the values of the object-type code list and as the types Applications builds;
// listed out of numeric order.
const std::vector<std::pair<int, const char*>> kObjectTypes = {
    {70, "Organizace"}, {80, "Kontakty"}, {90, "Korespondence"}, {50, "Fakturace"}, {1000, "Kalendáře"}};

// The object types with the parameter definitions of organisations.
std::unique_ptr<TQDMProduktList> Applications()
{
    auto types = NewSQLObject<TQDMProduktList>();
    for (const auto& [number, caption] : kObjectTypes) {
        // Type idents are 7000 + number, e.g. 70 gives 7070, and cisord is the number itself, so
        // cisord follows the numbers rather than this listing.
        auto* type = static_cast<TQDMProduktItem*>(AddRow(*types, {{"ident", QString::number(7000 + number)}, {"cislst", QStringLiteral("7")},
                                                                   {"cisval", QString::number(number)}, {"ciscap", QString::fromUtf8(caption)},
                                                                   {"cisord", QString::number(number)}}));
        type->SetNew(true);
        // Only type 70 gets parameter definitions; 150, 152 and 168 are the syspar values of the
        // filter definitions below, and only 168 has typpar 5.
        if (number != 70)
            continue;
        const std::pair<int, const char*> definitions[] = {
            {150, "Název organizace"}, {151, "Ulice a číslo popisné"}, {152, "Město"}, {153, "PSČ"}, {168, "Druh organizace"}, {180, "Roční obrat (tis. Kč)"}};
        for (const auto& [ident, caption] : definitions)
            AddRow(type->GetDefinitions(), {{"ident", QString::number(ident)}, {"typobj", QStringLiteral("70")},
                                            {"cappar", QString::fromUtf8(caption)}, {"typpar", ident == 168 ? QStringLiteral("5") : QStringLiteral("1")}});
    }
    return types;
}

// The global object of the definition scenes: a scratch installation (no database is opened), an
// administrator logged in and the cached code lists and object types. It stays the process's
// context: the windows read their lists when painted.
TLNVGlobal& DefinitionsGlobal()
{
    // Both statics live for the whole process, so the scratch installation's folder stays while
    // scenes run.
    static QTemporaryDir folder;
    static coretest::ScratchClient client(folder.path() + u'/', folder.path() + QStringLiteral("/none.fdb"));
    // The lambda runs once, on the first call; later calls only set the context again.
    static const bool filled = [] {
        TLNVGlobal& global = client.Global();
        global.SetCurrentUser(3, QStringLiteral("spravce"), 24);
        auto codeLists = NewSQLObject<TQDMCislstList>();
        AddCodeList(*codeLists, CodeList::ObjectTypes, "Typy objektů", kObjectTypes);
        AddCodeList(*codeLists, CodeList::FilterValueKinds, "Typy hodnot filtru", {{1, "zadaná hodnota"}, {2, "výběr z hodnot"}});
        global.SetCachedList(QStringLiteral("cislst"), std::move(codeLists));
        global.SetCachedList(QStringLiteral("produkt"), Applications());
        return true;
    }();
    Q_UNUSED(filled);
    // Set on every call, so each definition scene points the app context back at this global even
    // after another scene changed it.
    SetAppContext(&client.Global());
    return client.Global();
}

// Filter definitions: organisations by name, town and kind (values offered), invoices by number.
TQDMparfilList& Definitions()
{
    // Built once and shared by both definition scenes: a change one scene makes stays for later
    // scenes in the same process.
    static std::unique_ptr<TQDMparfilList> definitions = [] {
        auto list = NewSQLObject<TQDMparfilList>();
        SetColumns(*list, {QStringLiteral("ident"), QStringLiteral("syspar"), QStringLiteral("typobj"), QStringLiteral("valtyp")},
                   {QStringLiteral("nazpar"), QStringLiteral("insele"), QStringLiteral("valsel")});
        // The where-templates carry placeholders named like the condition fields operat, befzav,
        // znamen, hodnot and aftzav; valstr rows quote the value while the valnum row leaves it
        // bare, and only the row with value kind 2 has a values query.
        const struct
        {
            int ident;
            int syspar;
            int type;
            int valueKind;
            const char* name;
            const char* where;
            const char* values;
        } rows[] = {
            {1, 150, 70, 1, "Název organizace",
             " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=150 AND valstr [znamen] '[hodnot]') [aftzav]", ""},
            {2, 152, 70, 1, "Město",
             " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=152 AND valstr [znamen] '[hodnot]') [aftzav]", ""},
            {3, 168, 70, 2, "Druh organizace",
             " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=168 AND valnum [znamen] [hodnot]) [aftzav]",
             "SELECT cisval, ciscap FROM cisval WHERE cislst=101 ORDER BY cisord"},
            {4, 500, 50, 1, "Číslo faktury",
             " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=500 AND valstr [znamen] '[hodnot]') [aftzav]", ""},
        };
        for (const auto& r : rows)
            AddRow(*list, {{"ident", QString::number(r.ident)}, {"syspar", QString::number(r.syspar)}, {"typobj", QString::number(r.type)},
                           {"valtyp", QString::number(r.valueKind)}, {"nazpar", QString::fromUtf8(r.name)},
                           {"insele", QString::fromUtf8(r.where)}, {"valsel", QString::fromUtf8(r.values)}});
        return list;
    }();
    return *definitions;
}

std::unique_ptr<QWidget> DefinitionList()
{
    // Called first so the global's user, cached code lists and object types exist before the
    // window is built.
    DefinitionsGlobal();
    auto window = std::make_unique<TFrmLParfil>();
    window->SetList(&Definitions());
    window->GrdMain->SetActiveRow(3);
    window->resize(470, 326);
    return window;
}

std::unique_ptr<QWidget> DefinitionDialog()
{
    DefinitionsGlobal();
    auto dialog = std::make_unique<TFrmiParfil>();
    dialog->SetItem(Definitions().GetItem(2));
    dialog->resize(560, 420);
    return dialog;
}

} // namespace

// Each factory builds a new window per call; the definition scenes still share the static global
// and definition list.
void RegisterFilterScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("filter-definitions"), DefinitionList);
    registry.Add(QStringLiteral("filter-definition"), DefinitionDialog);
    registry.Add(QStringLiteral("filter-dialog"), [] { return FilterDialog(); });
    registry.Add(QStringLiteral("filter-mass-setting"), [] {
        // Mass setting edits parameter 403 with no parameter name; the search below edits 402 and
        // passes its name.
        return ValueDialog<TFrmiSetParval>(403, QStringLiteral("Ing. Petra Malá"), QString());
    });
    registry.Add(QStringLiteral("filter-search"), [] {
        auto dialog = ValueDialog<TFrmiFindParval>(402, QStringLiteral("Novák"), QStringLiteral("Popis"));
        // Set after the template returns, so it replaces any title the dialog gave itself.
        dialog->setWindowTitle(QStringLiteral("Parametry hledání [1/2]"));
        return dialog;
    });
}

} // namespace beacon
