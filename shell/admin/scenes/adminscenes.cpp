// The scenes of the administration windows: users, the user dialog on both pages, groups, the
// members of a group and the member dialog; code lists, values and their dialogs; object types,
// the definitions of one type, the definition dialog and the definitions' report; the wait window
// of a backup and the question before a restore. The windows run on a global object whose cached
// lists are filled here; nothing opens a database.
#include "shell/scenes/scenes.h"

#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "global/clientglobal.h"
#include "reportdocument.h"
#include "reportpreview.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/admin/codelistwindows.h"
#include "shell/forms/frmreport.h"
#include "shell/admin/useradmin.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/jobs/waitwindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>

namespace beacon {

namespace {

// One field of a fixture row: integers and texts.
struct F
{
    const char* name;
    QString text;
    int kind = zft_string;
};
// An integer field carries its value as decimal text: I("cisval", 70) gives the text "70" with
// kind zft_integer.
F I(const char* name, int value)
{
    return {name, QString::number(value), zft_integer};
}
F S(const char* name, const QString& text)
{
    return {name, text, zft_string};
}

// A row appended to the list; rows that own child lists are marked new, so their children are the
// ones the scene adds instead of rows read from a database.
template <class T>
T& Row(TSQLListObject& list, std::initializer_list<F> fields, bool ownsChildren = false)
{
    auto item = std::make_unique<T>();
    TZelFields& own = item->GetFields();
    int ident = 0;
    // Each field is added under its Latin-1 name in the given order; the field named ident also
    // becomes the item's ident, and a row without one keeps ident 0.
    for (const F& field : fields) {
        own.AddField(QString::fromLatin1(field.name), field.kind, field.text);
        if (QLatin1String(field.name) == QLatin1String("ident"))
            ident = field.text.toInt();
    }
    item->SetIdent(ident);
    if (ownsChildren)
        item->SetNew(true);
    // AdoptItem takes the item into the list, and the cast back to T holds because the item was
    // made as a T.
    return static_cast<T&>(*list.AdoptItem(std::move(item)));
}

void Value(TQDMCislstItem& list, int value, const QString& caption, int valint = 0)
{
    // A value row's ident is 9000 plus the value and its order is ten times the value, so value 3
    // of the envelope colours gets ident 9003 and cisord 30; cislst is the owning list's ident,
    // read through IntegerOrZero.
    Row<TQDMCisvalItem>(list.GetValues(), {I("ident", 9000 + value), I("cislst", IntegerOrZero(list, QStringLiteral("ident"))),
                                           I("cisval", value), S("ciscap", caption), I("cisord", value * 10),
                                           I("sysgrp", 0), I("valint", valint), S("valflo", QString())});
}

TQDMCislstItem& CodeList(TQDMCislstList& lists, int number, const QString& type, const QString& name)
{
    // Code lists own their values, so each one is marked new and the values added by Value stay
    // its children.
    return Row<TQDMCislstItem>(lists, {I("ident", number), S("typpro", type), S("cisnam", name), I("sysgrp", 0)}, true);
}

std::unique_ptr<TQDMCislstList> CodeLists()
{
    auto lists = NewSQLObject<TQDMCislstList>();
    TQDMCislstItem& types = CodeList(*lists, 7, QStringLiteral("SYS"), QStringLiteral("Typy objektů"));
    Value(types, 70, QStringLiteral("Organizace"));
    Value(types, 90, QStringLiteral("Korespondence"));
    TQDMCislstItem& kinds = CodeList(*lists, 9, QStringLiteral("SYS"), QStringLiteral("Datové typy parametrů"));
    // The parameter kinds are numbered 1 to 5 in this order: text 1 and číselník 5, the same
    // numbers the kinds in Definitions use.
    int number = 0;
    for (const char* caption : {"text", "číslo", "datum a čas", "dlouhý text", "číselník"})
        Value(kinds, ++number, QString::fromUtf8(caption));
    TQDMCislstItem& levels = CodeList(*lists, 32, QStringLiteral("SYS"), QStringLiteral("Přístupová oprávnění"));
    // The access levels carry a mask in valint: level 1 has 0, level 2 ("úplné") has 24 and level
    // 3 has 8.
    Value(levels, 1, QStringLiteral("bez cen a správy"), 0);
    Value(levels, 2, QStringLiteral("úplné"), 24);
    Value(levels, 3, QStringLiteral("ceny bez správy"), 8);
    TQDMCislstItem& groups = CodeList(*lists, 59, QStringLiteral("SYS"), QStringLiteral("Skupiny uživatelů"));
    Value(groups, 1, QStringLiteral("Koš"));
    Value(groups, 70, QStringLiteral("Organizace"));
    Value(groups, 90, QStringLiteral("Korespondence"));
    Value(groups, 300, QStringLiteral("Doplňkové parametry"));
    TQDMCislstItem& firms = CodeList(*lists, 101, QStringLiteral("ORG"), QStringLiteral("Druhy organizací"));
    Value(firms, 1, QStringLiteral("odběratel"));
    Value(firms, 2, QStringLiteral("dodavatel"));
    Value(firms, 3, QStringLiteral("banka"));
    Value(firms, 4, QStringLiteral("úřad"));
    TQDMCislstItem& colours = CodeList(*lists, 1500, QStringLiteral("ADM"), QStringLiteral("Barvy obálek"));
    Value(colours, 1, QStringLiteral("bílá"));
    Value(colours, 2, QStringLiteral("hnědá"));
    Value(colours, 3, QStringLiteral("modrá"));
    Value(colours, 4, QStringLiteral("žlutá"));
    // Lists 104 and 105 get no values; 104 and 101 are the lists that the definitions of kind 5
    // name in glopar.
    CodeList(*lists, 104, QStringLiteral("ORG"), QStringLiteral("Kraje"));
    CodeList(*lists, 105, QStringLiteral("POS"), QStringLiteral("Štítky korespondence"));
    return lists;
}

std::unique_ptr<TQDMusrideList> Users()
{
    auto users = NewSQLObject<TQDMusrideList>();
    struct User
    {
        int ident;
        const char* login;
        const char* name;
        const char* mail;
        int level;
    };
    // Each user's level is a value of code list 32; user 3, spravce, has level 2.
    const User rows[] = {
        {3, "spravce", "Jana Správcová", "jana.spravcova@beacon-demo.cz", 2},
        {4, "referent", "Petr Referent", "petr.referent@beacon-demo.cz", 3},
        {5, "dvorakova", "Eva Dvořáková", "eva.dvorakova@beacon-demo.cz", 3},
        {6, "sklad", "Tomáš Šťastný", "sklad@beacon-demo.cz", 1},
    };
    // The mobile number is the ident times 111111 modulo a million, padded to six digits: ident 4
    // gives "+420 603 444444".
    for (const User& u : rows)
        Row<TQDMusrideItem>(*users, {I("ident", u.ident), S("ncknam", QString::fromUtf8(u.login)),
                                     S("realna", QString::fromUtf8(u.name)), S("secema", QString::fromUtf8(u.mail)),
                                     S("konmob", QStringLiteral("+420 603 %1").arg(u.ident * 111111 % 1000000, 6, 10, QLatin1Char('0'))),
                                     I("pripra", u.level), I("sysusr", 0), S("usrpwd", QString()),
                                     S("vocati", QStringLiteral("Dobrý den,")),
                                     S("signat", QStringLiteral("S pozdravem\n%1\nBeacon Demo s.r.o.").arg(QString::fromUtf8(u.name)))});
    return users;
}

std::unique_ptr<TQDMSysgrpList> Groups()
{
    auto groups = NewSQLObject<TQDMSysgrpList>();
    const std::pair<int, const char*> rows[] = {{1, "Koš"}, {70, "Organizace"}, {90, "Korespondence"}, {300, "Doplňkové parametry"},
                                                {1000, "Kalendáře"}, {1001, "Obchod"}};
    // The pre-increment makes the first group ident 8001 and the sixth 8006.
    int ident = 8000;
    for (const auto& [number, caption] : rows) {
        // Each group is a value of code list 59 and owns its member list, so it is marked new.
        auto& group = Row<TQDMSysgrpItem>(*groups, {I("ident", ++ident), I("cislst", 59), I("cisval", number),
                                                    S("ciscap", QString::fromUtf8(caption)), I("cisord", number * 10)},
                                          true);
        // Only the Organizace group (70) gets members; the other groups stay without any.
        if (number != 70)
            continue;
        // Each rights row is user, read, write, delete and create; for example, user 4 may read,
        // write and create but not delete. Member idents run 701 to 704.
        const int rights[][5] = {{3, 1, 1, 1, 1}, {4, 1, 1, 0, 1}, {5, 1, 0, 0, 0}, {6, 1, 1, 0, 0}};
        int row = 700;
        for (const auto& r : rights)
            Row<TQDMGrpusrItem>(group.GetMembers(), {I("ident", ++row), I("sysgrp", 70), I("usride", r[0]), I("isread", r[1]),
                                                     I("iswrit", r[2]), I("isdele", r[3]), I("iscrea", r[4])});
    }
    return groups;
}

std::unique_ptr<TQDMProduktList> Types()
{
    auto types = NewSQLObject<TQDMProduktList>();
    const std::pair<int, const char*> rows[] = {{70, "Organizace"}, {80, "Kontakty"}, {90, "Korespondence"},
                                                {1000, "Kalendáře"}, {300, "Doplňkové parametry"}};
    // Types are values of code list 7 with idents from 7001; their cisord equals the number rather
    // than ten times it.
    int ident = 7000;
    for (const auto& [number, caption] : rows)
        Row<TQDMProduktItem>(*types, {I("ident", ++ident), I("cislst", 7), I("cisval", number), S("ciscap", QString::fromUtf8(caption)),
                                      I("cisord", number), I("sysgrp", 0)});
    return types;
}

std::unique_ptr<TQDMsysparList> Definitions()
{
    auto definitions = NewSQLObject<TQDMsysparList>();
    struct Definition
    {
        int ident;
        const char* name;
        const char* caption;
        int kind;
        int list;
        const char* target;
    };
    // Every definition belongs to object type 70; a kind of 5 names its code list in glopar, and
    // only the organisation e-mail has a reftrg.
    const Definition rows[] = {
        {150, "nazfir", "Název organizace", 1, 0, ""},
        {151, "ulice", "Ulice a číslo popisné", 1, 0, ""},
        {152, "mesto", "Město", 1, 0, ""},
        {153, "psc", "PSČ", 1, 0, ""},
        {154, "kraj", "Kraj", 5, 104, ""},
        {168, "typfir", "Druh organizace", 5, 101, ""},
        {171, "firema", "E-mail organizace", 1, 0, "secema"},
        {175, "datzal", "Založeno", 3, 0, ""},
        {176, "pozn", "Poznámka", 4, 0, ""},
        {180, "obrat", "Roční obrat (tis. Kč)", 2, 0, ""},
    };
    for (const Definition& d : rows)
        Row<TQDMsysparItem>(*definitions, {I("ident", d.ident), I("typobj", 70), S("nazpar", QString::fromLatin1(d.name)),
                                           S("cappar", QString::fromUtf8(d.caption)), I("typpar", d.kind), I("glopar", d.list),
                                           S("defval", QString()), I("hlpint", 0), S("reftrg", QString::fromLatin1(d.target)),
                                           I("stdusr", 0), S("extsql", QString()),
                                           // The kind of organisation is watched by Eva Dvořáková.
                                           I("usrend", d.ident == 168 ? 5 : 0)});
    return definitions;
}

// The global object the scenes share: a scratch installation, an administrator logged in and the
// cached lists above. It stays the process's context: the windows read their lists when painted.
TLNVGlobal& SceneGlobal()
{
    // Both statics live until the process ends, so the scratch folder and the global object are
    // made once and shared by every scene.
    static QTemporaryDir folder;
    static std::unique_ptr<TLNVGlobal> global = [] {
        const QString program = folder.path() + QStringLiteral("/Office Beacon/");
        // The installation is laid out before the global object is made: an ar folder holding the
        // definitions report template, and a global.ini with one CLIENT setting.
        QDir().mkpath(program + QStringLiteral("ar"));
        QFile ini(program + QStringLiteral("global.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[CLIENT]\nUserIniFileDirectory=0\n");
        ini.close();
        QFile::copy(QStringLiteral(BEACON_REPORT_TEMPLATES_DIR "/parametry.ar"), program + QStringLiteral("ar/parametry.ar"));
        auto made = NewSQLObject<TLNVGlobal>();
        made->SetProgramDir(program);
        made->SetArguments({QStringLiteral("beacon.ini")});
        made->InitNew();
        made->SetBuildNumber(2);
        // Mask 24 is the valint of level 2 ("úplné") in code list 32, the level user 3 has in
        // Users.
        made->SetCurrentUser(3, QStringLiteral("spravce"), 24);
        made->SetCachedList(QStringLiteral("cislst"), CodeLists());
        made->SetCachedList(QStringLiteral("usride"), Users());
        made->SetCachedList(QStringLiteral("sysgrp"), Groups());
        made->SetCachedList(QStringLiteral("produkt"), Types());
        made->SetCachedList(QStringLiteral("admin-calendar-choices"), std::make_unique<TSQLListObject>());
        return made;
    }();
    // The context is set on every call, not only the first, so any scene that calls SceneGlobal
    // restores it.
    SetAppContext(global.get());
    return *global;
}

// A list window with the first row active.
template <class Window>
std::unique_ptr<QWidget> ListScene(TSQLListObject& list, const QString& title, QSize size)
{
    auto window = std::make_unique<Window>();
    window->SetList(&list);
    // An empty title keeps the window's own title.
    if (!title.isEmpty())
        window->setWindowTitle(title);
    window->GrdMain->SetActiveRow(1);
    window->resize(size);
    return window;
}

std::unique_ptr<QWidget> UserDialog(int page)
{
    TLNVGlobal& global = SceneGlobal();
    auto dialog = std::make_unique<TFrmiusride>();
    dialog->SetItem(GetUsers(global).FindUser(4));
    // Both password fields get the same text, so the confirmation agrees; the mail scene passes
    // page 1.
    dialog->ePassword->setText(QStringLiteral("tajne-heslo"));
    dialog->eConfirm->setText(QStringLiteral("tajne-heslo"));
    dialog->pcMain->setCurrentIndex(page);
    dialog->resize(629, 329);
    return dialog;
}

std::unique_ptr<QWidget> MemberDialog()
{
    TLNVGlobal& global = SceneGlobal();
    auto dialog = std::make_unique<TFrmItemGrpusr>();
    // This is group 70's member row for user 4 (ident 702): read, write and create, but no delete.
    dialog->SetItem(GetUserGroups(global).FindGroup(70)->GetMembers().FindByUser(4));
    dialog->resize(532, 229);
    return dialog;
}

std::unique_ptr<QWidget> CodeListDialog()
{
    TLNVGlobal& global = SceneGlobal();
    auto dialog = std::make_unique<TFrmicislst>();
    dialog->SetItem(GetCodeLists(global).FindList(1500));
    dialog->resize(485, 186);
    return dialog;
}

std::unique_ptr<QWidget> ValueDialog()
{
    TLNVGlobal& global = SceneGlobal();
    auto dialog = std::make_unique<TFrmicisval>();
    // This is value 3 of the envelope colours list 1500: "modrá", ident 9003.
    dialog->SetItem(GetCodeLists(global).FindValue(1500, 3));
    dialog->resize(420, 250);
    return dialog;
}

TQDMsysparList& SceneDefinitions()
{
    // The definitions are not in the global object's cache; this one static list is shared by the
    // definition list, dialog and report scenes.
    static std::unique_ptr<TQDMsysparList> definitions = Definitions();
    return *definitions;
}

std::unique_ptr<QWidget> DefinitionDialog()
{
    // This call only makes the shared global object the context the dialog reads its lists from.
    SceneGlobal();
    auto dialog = std::make_unique<TFrmisyspar>();
    TQDMsysparItem& definition = *SceneDefinitions().GetDefinition(5);
    // The SQL is written into the shared definition, so later scenes in the same process see it
    // too.
    definition.FieldByName(QStringLiteral("extsql"))
        ->SetAsString(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=101 ORDER BY cisord"));
    dialog->SetItem(&definition);
    dialog->resize(583, 412);
    return dialog;
}

std::unique_ptr<QWidget> DefinitionsReport()
{
    TLNVGlobal& global = SceneGlobal();
    auto window = std::make_unique<TFormReport>();
    window->LoadTemplate(QStringLiteral("parametry.ar"));
    window->Report().setTitle(QStringLiteral("PARAMETRY"));
    FillDefinitionsReport(window->Report(), QStringLiteral("Organizace"), SceneDefinitions(), GetCodeLists(global));
    // The preview is refreshed only after the template, title and rows are all in the document.
    window->UserRep()->refresh();
    window->resize(820, 700);
    return window;
}

std::unique_ptr<QWidget> BackupProgress()
{
    auto wait = std::make_unique<TFrmWait>(nullptr);
    // Two lines at the same 0 of 1: first the caption a backup shows, then a service output line
    // as one arrives.
    wait->Progress(0, 1, QStringLiteral("probíhá zálohování databáze ..."));
    wait->Progress(0, 1, QStringLiteral("gbak:writing data for table EVIORG"));
    return wait;
}

std::unique_ptr<QWidget> RestoreQuestion()
{
    // The question uses fixed names for the database and the backup file; nothing is read from a
    // connection.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Office Beacon"),
                                             QStringLiteral("Databáze /srv/beacon/firma.fdb bude nahrazena obsahem zálohy "
                                                            "/home/jana/zalohy/beacon-240105.bck pro všechny uživatele.\n"
                                                            "Přejete si pokračovat?"),
                                             QMessageBox::Yes | QMessageBox::No);
    return box;
}

} // namespace

void RegisterAdminScenes(SceneRegistry& registry)
{
    // Each factory builds a new window on every call; the first scene built through SceneGlobal
    // creates the shared global object.
    registry.Add(QStringLiteral("admin-users"), [] {
        return ListScene<TFrmlusride>(GetUsers(SceneGlobal()), QString(), QSize(640, 300));
    });
    registry.Add(QStringLiteral("admin-user-dialog"), [] { return UserDialog(0); });
    registry.Add(QStringLiteral("admin-user-dialog-mail"), [] { return UserDialog(1); });
    registry.Add(QStringLiteral("admin-groups"), [] {
        return ListScene<TFrmListSysgrp>(GetUserGroups(SceneGlobal()), QString(), QSize(560, 300));
    });
    registry.Add(QStringLiteral("admin-group-members"), [] {
        return ListScene<TFrmListGrpusr>(GetUserGroups(SceneGlobal()).FindGroup(70)->GetMembers(),
                                         QStringLiteral("Nastavení skupiny: Organizace"), QSize(640, 260));
    });
    registry.Add(QStringLiteral("admin-member-dialog"), MemberDialog);
    registry.Add(QStringLiteral("admin-code-lists"), [] {
        return ListScene<TFrmLcislst>(GetCodeLists(SceneGlobal()), QString(), QSize(640, 300));
    });
    registry.Add(QStringLiteral("admin-code-values"), [] {
        return ListScene<TFrmLcisval>(GetCodeLists(SceneGlobal()).FindList(101)->GetValues(),
                                      QStringLiteral("Druhy organizací"), QSize(560, 240));
    });
    registry.Add(QStringLiteral("admin-code-list-dialog"), CodeListDialog);
    registry.Add(QStringLiteral("admin-value-dialog"), ValueDialog);
    registry.Add(QStringLiteral("admin-applications"), [] {
        return ListScene<TFrmlprodukt>(GetApplications(SceneGlobal()), QString(), QSize(560, 260));
    });
    registry.Add(QStringLiteral("admin-definitions"), [] {
        // SceneDefinitions does not set the context, so SceneGlobal is called first.
        SceneGlobal();
        return ListScene<TFrmlsyspar>(SceneDefinitions(), QStringLiteral("Parametry produktu: Organizace"), QSize(900, 340));
    });
    registry.Add(QStringLiteral("admin-definition-dialog"), DefinitionDialog);
    registry.Add(QStringLiteral("admin-definitions-report"), DefinitionsReport);
    registry.Add(QStringLiteral("admin-backup-progress"), BackupProgress);
    registry.Add(QStringLiteral("admin-restore-question"), RestoreQuestion);
}

} // namespace beacon
