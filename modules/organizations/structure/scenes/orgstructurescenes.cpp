// The scenes of the organisation structure on a database of its own (embedded Firebird made from
// the shipped schema): the tree with a department expanded down to its employees, the tree as a
// picker with "Vybrat", and the folder dialog of a department.
#include "shell/scenes/scenes.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/orgstructure.h"
#include "modules/organizations/records/registration.h"
#include "modules/organizations/structure/orgstructureforms.h"

#include "testing/newrecords.h"
#include "testing/scenedatabase.h"

#include <QTreeWidget>

namespace beacon {

namespace {

struct TreeData : coretest::SceneDatabase
{
    // Freed in the destructor body, so the nodes go while the base SceneDatabase's model still
    // exists.
    std::unique_ptr<TRQMevitreItem> root;

    TreeData()
    {
        RegisterOrganizationClasses();
        InstallClientLinker();
        root = CreateOrgStructureRoot(model.get());
        // Departments with their employees: each a folder, then contacts of the own firm linked
        // under it.
        const std::pair<const char*, std::vector<const char*>> departments[] = {
            {"Vedení", {"Ing. Karel Šťastný"}},
            {"Montáže", {"Jan Dvořák", "Petr Malý", "Tomáš Řezníček"}},
            {"Servis", {"Eva Růžičková"}},
        };
        // Each folder is saved before its links so that they can be saved under it as children.
        for (const auto& [name, people] : departments) {
            TRQMevitreItem& folder = NewNode(root->GetChildren());
            folder.ParamByName(QStringLiteral("nazodd"))->SetText(QString::fromUtf8(name));
            folder.EndEdit();
            folder.Save();
            for (const char* person : people) {
                auto contact = NewRecordOn<TQDMevikonItem>(*model);
                contact->BeginEdit();
                contact->ParamByName(QStringLiteral("jmepri"))->SetText(QString::fromUtf8(person));
                contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(1);
                contact->EndEdit();
                contact->Save();
                TRQMevitreItem& link = NewNode(folder.GetChildren());
                // 80 is the detail type of a contact link, the number Contact::ObjectType stands
                // for.
                link.SetDetailType(80);
                link.SetDetailIdent(contact->Ident());
                link.EndEdit();
                link.Save();
            }
        }
        // The children are dropped so the window reads the tree back from the database, as on a
        // real start.
        root->ClearChildren();
    }
    TRQMevitreItem& NewNode(TRQMEvitreList& list)
    {
        return coretest::NewRecordIn<TRQMevitreItem>(list);
    }
    ~TreeData() override { root.reset(); }
};

std::unique_ptr<TFrmlevitre> Tree(bool picker)
{
    auto window = std::make_unique<TFrmlevitre>();
    auto* data = &coretest::AttachSceneData<TreeData>(*window);
    window->SetObject(data->root.get());
    window->SetPicker(picker);
    QTreeWidgetItem* top = window->Tree->topLevelItem(0);
    // expandItem emits itemExpanded, whose slot fills the item, so child(1)->child(1) exists on
    // the next line; index 1 is the second department and its second employee in the order the
    // tree reads them.
    window->Tree->expandItem(top->child(1));
    window->Tree->setCurrentItem(top->child(1)->child(1));
    window->resize(380, 360);
    return window;
}

std::unique_ptr<QWidget> FolderDialog()
{
    auto dialog = std::make_unique<TFrmiEvitre>();
    auto* data = &coretest::AttachSceneData<TreeData>(*dialog);
    TRQMevitreItem& folder = *data->root->GetChildren().GetNode(1);
    // The folder is put into editing before the department value 3 is set, and the dialog then
    // binds to the edited parameters.
    folder.BeginEdit();
    folder.ParamByName(QStringLiteral("cisodd"))->GetValueField()->SetAsInteger(3);
    dialog->SetItem(&folder);
    dialog->resize(460, 260);
    return dialog;
}

} // namespace

void RegisterOrgStructureScenes(SceneRegistry& registry)
{
    // Both tree scenes share one builder and differ only in the picker menu "Vybrat".
    registry.Add(QStringLiteral("orgstructure-tree"), [] { return std::unique_ptr<QWidget>(Tree(false)); });
    registry.Add(QStringLiteral("orgstructure-picker"), [] { return std::unique_ptr<QWidget>(Tree(true)); });
    registry.Add(QStringLiteral("orgstructure-folder"), FolderDialog);
}

} // namespace beacon
