/*
 * Fills an empty organisation tree with demo departments and links the own firm's contacts into
 * them as employees. AddFolder and AddEmployee each create a demo record in a parent's child list,
 * set its values, end the edit and save it at once. That way a folder has a stored ident before
 * children are added beneath it. FillOrgStructureDemo reads the staff before the bracket and
 * builds the tree inside it, starting from an unsaved root.
 */
#include "modules/organizations/records/orgstructuredemo.h"

#include "modules/organizations/records/demo.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/orgstructure.h"

#include "db/dbmodel.h"
#include "db/fields.h"

namespace beacon {

namespace {

TRQMevitreItem& AddFolder(TRQMTreeItem& parent, int owner, const QString& name, int department)
{
    TRQMevitreItem& folder = NewDemoRecord<TRQMevitreItem>(parent.GetChildren(), owner);
    folder.ParamByName(QStringLiteral("nazodd"))->SetText(name);
    folder.ParamByName(QStringLiteral("cisodd"))->GetValueField()->SetAsInteger(department);
    folder.EndEdit();
    folder.Save();
    return folder;
}

void AddEmployee(TRQMTreeItem& folder, int owner, int contact)
{
    TRQMevitreItem& link = NewDemoRecord<TRQMevitreItem>(folder.GetChildren(), owner);
    // The new node starts as a folder from InitNew; setting the detail type turns it into a link
    // to the contact.
    link.SetDetailType(Contact::ObjectType);
    link.SetDetailIdent(contact);
    link.EndEdit();
    link.Save();
}

} // namespace

bool FillOrgStructureDemo(TZelDBModel& connection, int owner)
{
    // Any existing row in `evitre`, at any depth, leaves the tree untouched.
    if (DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM evitre")) > 0)
        return false;
    // The own firm's staff, in the order they were entered.
    TZelSelector staff(&connection);
    staff.SQL << QStringLiteral("SELECT ident FROM evikon WHERE eviorg=1 ORDER BY ident");
    staff.Execute();
    QList<int> people;
    for (int i = 0; i < staff.Rows.Count(); ++i)
        people << IntegerOrZero(staff.Rows.GetRow(i)->FindField(QStringLiteral("ident")));
    RunInBracket(connection, [&] {
        auto root = CreateOrgStructureRoot(&connection);
        TRQMevitreItem& management = AddFolder(*root, owner, QStringLiteral("Vedení"), 1);
        TRQMevitreItem& installations = AddFolder(*root, owner, QStringLiteral("Montáže"), 3);
        TRQMevitreItem& south = AddFolder(installations, owner, QStringLiteral("Parta Jih"), 3);
        AddFolder(*root, owner, QStringLiteral("Servis"), 4);
        // The first staff member goes under management and all the others into the south team.
        // With no staff, only the four folders are made.
        if (!people.isEmpty())
            AddEmployee(management, owner, people.front());
        for (int i = 1; i < people.size(); ++i)
            AddEmployee(south, owner, people.at(i));
    });
    return true;
}

} // namespace beacon
