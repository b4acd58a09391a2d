// The scenes of the parameter forms on a database of their own (embedded Firebird made from the
// shipped schema): orders of a small firm with a number, a description, a state from a code list,
// a date and a note, some of them coloured or marked. The list window with its columns and
// buttons, and with the columns of the definitions; the record dialog on its main page, its files,
// tasks and security pages; the value dialog a code-list control opens for a new value.
#include "shell/scenes/scenes.h"

#include "definitions/codelists.h"
#include "paramrecords/paramrecord.h"
#include "shell/forms/frmicodevalue.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"
#include "testing/orderrecords.h"
#include "testing/scenedatabase.h"

#include <QTabWidget>

namespace beacon {

namespace {

// Builds the orders' world on the scene database. It creates the zakazk table, whose six columns
// are the ones the positional INSERT in OrdersData fills. It replaces every user with three, and
// clears the rows of code lists 50, 59 and 60, the value 40 of list 7, and the parameters of type
// 40 before inserting them again. In grpusr, user 8 may read, write and create in group 40 but not
// delete, and user 9 only reads. The stav parameter carries 50 in glopar, the same number as the
// states list above.
const char* const kFixture =
    "CREATE TABLE zakazk (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER,"
    " sysclr INTEGER, nazev VARCHAR(60));\n"
    "DELETE FROM usride;\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (8, 'petr', 'Petr Šťastný', 0);\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (9, 'eva', 'Eva Růžičková', 0);\n"
    "DELETE FROM syspar WHERE typobj=40;\n"
    "DELETE FROM cisval WHERE cislst IN (50, 59, 60) OR (cislst=7 AND cisval=40);\n"
    "DELETE FROM cislst WHERE ident IN (50, 59, 60);\n"
    "INSERT INTO cislst (ident, typpro, cisnam) VALUES (50, 'SYS', 'Stavy zakázek');\n"
    "INSERT INTO cislst (ident, typpro, cisnam) VALUES (59, 'SYS', 'Skupiny uživatelů');\n"
    "INSERT INTO cislst (ident, typpro, cisnam) VALUES (60, 'SYS', 'Barvy');\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9001, 7, 40, 'Zakázka', 40);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9002, 50, 1, 'poptávka', 10);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9003, 50, 2, 'rozpracovaná', 20);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9004, 50, 3, 'hotová', 30);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9005, 59, 40, 'Obchod', 10);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (9006, 59, 41, 'Výroba', 20);\n"
    // Colours as the system keeps them: back colour in valint, text colour in valflo (red in
    // the low byte).
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (9007, 60, 1, 'žlutá', 10, 13434879, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (9008, 60, 2, 'zelená', 20, 13434828, 0);\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (9001, 40, 8, 1, 1, 0, 1);\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (9002, 40, 9, 1, 0, 0, 0);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (4001, 40, 'popis', 1, 0, 'Popis');\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (4002, 40, 'cena', 2, 0, 'Cena bez DPH');\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (4003, 40, 'stav', 5, 50, 'Stav');\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (4004, 40, 'termin', 3, 0, 'Termín');\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (4005, 40, 'pozn', 4, 0, 'Poznámka');\n";

// One example order. Its name goes into zakazk.nazev and the other fields into parval rows of the
// five parameters.
struct Order
{
    const char* name;
    const char* description;
    // Inserted bare into the numeric column, so it must be a SQL number literal with a dot, as
    // 128500.5.
    const char* price;
    // The cisval value of a state in code list 50: 1, 2 or 3.
    int state;
    // Year-month-day, which becomes a TIMESTAMP literal at midnight.
    const char* due;
    // An empty note writes no pozn row at all.
    const char* note;
    // Written into sysclr: 0 for none, otherwise the cisval value of a colour in list 60.
    int colour;
};

// The position gives the ident, from 1. The second order belongs to user 8 and the others to user
// 7; only the first and fourth are coloured.
const Order kOrders[] = {
    {"Strojírny Žďár", "Oprava lisu č. 3", "128500.5", 2, "2024-03-15", "Díly objednány u dodavatele.", 1},
    {"Pekárna U Dvořáků", "Nová pec – montáž", "486000", 1, "2024-04-02", "Čeká na schválení rozpočtu.", 0},
    {"Účetní kancelář Nováková", "Servis počítačů", "12400", 3, "2024-02-20", "", 0},
    {"Řemeslné dílny Čechy", "Dodávka nářadí", "56780.25", 2, "2024-03-28", "Část dodána.", 2},
    {"Elektro Šťastný", "Revize rozvaděčů", "9800", 3, "2024-01-31", "", 0},
    {"Zahradnictví Růžička", "Závlahový systém", "73150", 1, "2024-05-10", "Zaměření v dubnu.", 0},
};

// The scene database with the example orders loaded.
struct OrdersData : coretest::SceneDatabase
{
    // Loaded by the constructor in ident order, so GetParamItem(0) is order 1 and GetParamItem(4)
    // is order 5.
    std::unique_ptr<dbtest::TZakazkList> list = NewSQLObject<dbtest::TZakazkList>();
    // The state values of code list 50, ordered by cisord.
    std::unique_ptr<TQDMCisvalList> states = NewSQLObject<TQDMCisvalList>();

    OrdersData()
    {
        // The fixture must run first: the zakazk table and the parameters 4001-4005 must exist
        // before the rows below refer to them.
        model->ExecScriptText(QString::fromUtf8(kFixture));
        QStringList rows;
        int ident = 0;
        // Parval idents start after 9000. With its note, the first order takes 9001-9005, and the
        // second takes 9006-9010.
        int value = 9000;
        for (const Order& order : kOrders) {
            ++ident;
            // The values are ident, typobj, usride, sysgrp, sysclr and nazev, in the table's
            // column order.
            rows << QStringLiteral("INSERT INTO zakazk VALUES (%1, 40, %2, 40, %3, '%4');")
                        .arg(ident)
                        .arg(ident == 2 ? 8 : 7)
                        .arg(order.colour)
                        .arg(QString::fromUtf8(order.name));
            // `value` is captured by reference, so the counter runs on across all orders, while
            // `ident` is fixed per order. `text` must already be a SQL literal: quoted for
            // strings, bare for numbers, a TIMESTAMP for dates.
            const auto addValue = [&rows, &value, ident](int syspar, const QString& column, const QString& text) {
                rows << QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, %1) VALUES (%2, 5, %3, %4, %5);")
                            .arg(column)
                            .arg(++value)
                            .arg(ident)
                            .arg(syspar)
                            .arg(text);
            };
            addValue(4001, QStringLiteral("valstr"), QStringLiteral("'%1'").arg(QString::fromUtf8(order.description)));
            addValue(4002, QStringLiteral("valnum"), QString::fromLatin1(order.price));
            addValue(4003, QStringLiteral("valnum"), QString::number(order.state));
            // For example, "2024-03-15" becomes TIMESTAMP '2024-03-15 00:00:00'.
            addValue(4004, QStringLiteral("valdat"), QStringLiteral("TIMESTAMP '%1 00:00:00'").arg(QLatin1String(order.due)));
            if (*order.note)
                addValue(4005, QStringLiteral("valtxt"), QStringLiteral("'%1'").arg(QString::fromUtf8(order.note)));
        }
        // All inserts run as one script, after the loop has collected them.
        model->ExecScriptText(rows.join(u'\n'));
        list->SetModel(model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1 ORDER BY ident"));
        states->SetModel(model.get());
        states->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=50 ORDER BY cisord"));
    }
    // Frees the list before the states, the reverse of the order C++ would destroy these members
    // in.
    ~OrdersData() override
    {
        list.reset();
        states.reset();
    }
};

// Each scene window gets its own OrdersData through coretest::AttachSceneData.
OrdersData& Attach(QWidget& window)
{
    return coretest::AttachSceneData<OrdersData>(window);
}

std::unique_ptr<QWidget> OrderList()
{
    auto window = std::make_unique<TFrmlParams>();
    OrdersData& data = Attach(*window);
    window->setWindowTitle(QStringLiteral("Zakázky"));
    // Each column is given by parameter name and caption. The two text columns use wsSpace with
    // width 0, and the others fixed widths.
    window->AddColumn(QStringLiteral("popis"), QStringLiteral("Popis"), wsSpace, 0, zft_string);
    window->AddColumn(QStringLiteral("cena"), QStringLiteral("Cena bez DPH"), wsFixed, 100, zft_string);
    window->AddColumn(QStringLiteral("stav"), QStringLiteral("Stav"), wsFixed, 100, zft_string);
    window->AddColumn(QStringLiteral("termin"), QStringLiteral("Termín"), wsFixed, 90, zft_string);
    window->AddColumn(QStringLiteral("pozn"), QStringLiteral("Poznámka"), wsSpace, 0, zft_string);
    // Marks order 5 before the list is handed to the window, so the scene shows a marked row.
    data.list->GetParamItem(4)->SetSelected(true);
    window->resize(900, 300);
    // The columns are added before the object is set.
    window->SetObject(data.list.get());
    return window;
}

// The list window as the linker makes it for a type without a list window of its own: a column
// per parameter definition.
std::unique_ptr<QWidget> OrderListByDefinitions()
{
    auto window = std::make_unique<TFrmlParams>();
    OrdersData& data = Attach(*window);
    window->resize(900, 300);
    // SetList instead of SetObject: the window builds its columns from the parameter definitions.
    window->SetList(data.list.get());
    return window;
}

// Returns the concrete dialog type so that the page scenes below can switch its pages.
std::unique_ptr<TFrmiparamsSheets> OrderDialog()
{
    auto dialog = std::make_unique<TFrmiparamsSheets>();
    OrdersData& data = Attach(*dialog);
    TQDMParametryItem& record = *data.list->GetParamItem(0);
    // The record is put in edit state before the dialog receives it.
    record.BeginEdit();
    dialog->resize(604, 379);
    dialog->SetItem(&record);
    return dialog;
}

std::unique_ptr<QWidget> OrderSecurity()
{
    std::unique_ptr<TFrmiparamsSheets> dialog = OrderDialog();
    // PC is the dialog's page control; the security page is chosen after SetItem.
    dialog->PC->setCurrentWidget(dialog->tsSecurity);
    return dialog;
}

// The tasks page over two tasks; the calendar installs the real ones, here two other orders
// stand in for them, and the event window is installed so that every button shows.
std::unique_ptr<QWidget> OrderTasks()
{
    struct Installed : QObject
    {
        ~Installed() override
        {
            SetRecordTasksPage({});
            SetRecordTaskWindows({});
        }
    };
    SetRecordTasksPage({[](TQDMParametryItem& record) -> TSQLListObject& {
                            // The task list belongs to the record through SetTaskList and holds
                            // orders 3 and 4.
                            auto tasks = NewSQLObject<dbtest::TZakazkList>(&record);
                            tasks->SetModel(record.Connection());
                            tasks->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE ident IN (3, 4) ORDER BY ident"));
                            record.SetTaskList(std::move(tasks));
                            return *record.TaskList();
                        },
                        [](TSQLItemObject& task, const QString& column) {
                            auto& order = static_cast<TQDMParametryItem&>(task);
                            // platod shows the order's due date with a fixed time, evical a
                            // calendar caption, and every other column a call text built from the
                            // description.
                            if (column == QLatin1String("platod"))
                                return order.ParamByName(QStringLiteral("termin"))->GetText() + QStringLiteral(" 9:00");
                            if (column == QLatin1String("evical"))
                                return QStringLiteral("Zakázky – termíny");
                            return QStringLiteral("Zavolat: ") + order.ParamByName(QStringLiteral("popis"))->GetText();
                        }});
    // Both window hooks do nothing; they are only installed.
    SetRecordTaskWindows({[](TQDMParametryItem&, const QString&, QWidget*) {}, [](TQDMParametryItem&, TSQLItemObject&, QWidget*) {}});
    std::unique_ptr<TFrmiparamsSheets> dialog = OrderDialog();
    (new Installed)->setParent(dialog.get());
    // The hooks are installed before OrderDialog is called, and the tasks page is chosen after it.
    dialog->PC->setCurrentWidget(dialog->tsUkoly);
    return dialog;
}

// The files page over two attached files, one of them with a description.
std::unique_ptr<QWidget> OrderFiles()
{
    std::unique_ptr<TFrmiparamsSheets> dialog = OrderDialog();
    TQDMParametryItem& record = *dialog->GetItem();
    // Two stored files of order 1 (refeid 1, reftyp 40). The second has a NULL description.
    record.Connection()->ExecScriptText(QStringLiteral(
        "INSERT INTO stodat (ident, chksum) VALUES (9001, 'a');\n"
        "INSERT INTO stodat (ident, chksum) VALUES (9002, 'b');\n"
        "INSERT INTO storag (ident, typfil, filena, fileda, fileve, stodat, reftbl, refeid, descpt, reftyp)"
        " VALUES (9001, 1, 'nabídka lisu č. 3.pdf', '2024-02-12 09:30:00', 184, 9001, 5, 1, 'Cenová nabídka', 40);\n"
        "INSERT INTO storag (ident, typfil, filena, fileda, fileve, stodat, reftbl, refeid, descpt, reftyp)"
        " VALUES (9002, 1, 'fotografie_poruchy.jpg', '2024-02-10 14:05:00', 2310, 9002, 5, 1, NULL, 40);\n"));
    dialog->PC->setCurrentWidget(dialog->tsFiles);
    // The files are loaded after the files page is chosen.
    dialog->ShowFiles();
    return dialog;
}

std::unique_ptr<QWidget> NewStateValue()
{
    auto dialog = std::make_unique<TFrmiCodeValue>();
    OrdersData& data = Attach(*dialog);
    // A new item of the states list (code list 50), prepared as a new, non-system value in edit
    // state.
    auto* value = static_cast<TQDMCisvalItem*>(data.states->NewItem());
    value->SetModel(data.model.get());
    value->InitNew();
    value->SetNew(true);
    value->SetSystem(false);
    value->BeginEdit();
    value->FieldByName(QStringLiteral("ciscap"))->SetText(QStringLiteral("pozastavená"));
    // Group 40, the orders' group.
    value->FieldByName(QStringLiteral("sysgrp"))->SetAsInteger(40);
    dialog->resize(420, 250);
    dialog->SetItem(value);
    return dialog;
}

} // namespace

void RegisterParamFormScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("forms-param-list"), OrderList);
    registry.Add(QStringLiteral("forms-param-list-definitions"), OrderListByDefinitions);
    // OrderDialog returns the dialog's own type, so this lambda converts it to the QWidget pointer
    // the registry takes; the other scenes already return that type.
    registry.Add(QStringLiteral("forms-param-record"), [] { return std::unique_ptr<QWidget>(OrderDialog()); });
    registry.Add(QStringLiteral("forms-param-record-security"), OrderSecurity);
    registry.Add(QStringLiteral("forms-param-record-tasks"), OrderTasks);
    registry.Add(QStringLiteral("forms-param-record-files"), OrderFiles);
    registry.Add(QStringLiteral("forms-code-value"), NewStateValue);
}

} // namespace beacon
