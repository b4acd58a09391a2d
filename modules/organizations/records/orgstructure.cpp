/*
 * Implements the organisation tree's records: one list per parent node, the tree-item behaviour,
 * and the `evitre` node with a linked record that it makes on demand. GetChildren makes and loads
 * a child list on first use and caches it in m_children. GetLinkedRecord likewise caches one
 * record object in m_linked and reloads it by `detide` on every call. Remove walks down the tree:
 * it removes the node through the base class, then its linked record, then every child, and saves
 * the child list once at the end. CountRemoval and RemovalQuestion walk the same children to tell
 * the user in advance what a removal will take.
 */
#include "modules/organizations/records/orgstructure.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "linker/objectlinker.h"

#include <vector>

namespace beacon {

namespace {

// Looks a column up by its Latin-1 name and throws std::logic_error when the row lacks it, so the
// setters below never write through a null field.
TZelField& Column(const TSQLItemObject& record, const char* name)
{
    TZelField* field = record.FieldByName(QString::fromLatin1(name));
    if (!field)
        throw std::logic_error(std::string("an organisation-tree row without the column ") + name);
    return *field;
}

// The records of a list, every one (also those the user may not read), taken before a removal
// changes what the list shows.
std::vector<TRQMevitreItem*> Nodes(TRQMEvitreList& list)
{
    std::vector<TRQMevitreItem*> nodes;
    // The show-all flag is switched on only while the pointers are collected, then set back to
    // whatever it was before, even if that was already true.
    const bool showAll = list.ShowAll();
    list.SetShowAll(true);
    for (int i = 0; i < list.Count(); ++i)
        nodes.push_back(list.GetNode(i));
    list.SetShowAll(showAll);
    return nodes;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TRQMEvitreList

TRQMEvitreList::TRQMEvitreList()
{
    // The item class set here makes every row the list loads a TRQMevitreItem, which GetNode's
    // static_cast depends on.
    SetTableName(QStringLiteral("evitre"));
    SetItemClass<TRQMevitreItem>();
    SetObjectType(OrgStructure::ObjectType);
}

// Unchecked downcast, correct only because the constructor registered TRQMevitreItem as the item
// class.
TRQMevitreItem* TRQMEvitreList::GetNode(int index) const
{
    return static_cast<TRQMevitreItem*>(GetItem(index));
}

// ------------------------------------------------------------------------------------------------
// TRQMTreeItem

TRQMEvitreList& TRQMTreeItem::GetChildren()
{
    // The query runs on the first call only, and later calls return the cached list until
    // ClearChildren resets it. The parent ident is set before loading, so items created in this
    // list take it as their `evitre` (see InitNew and Save). For the root, ident 0 selects the
    // top-level nodes.
    if (!m_children) {
        auto children = NewSQLObject<TRQMEvitreList>(this);
        children->SetModel(Connection());
        children->SetParentIdent(Ident());
        children->LoadSQL(QStringLiteral("SELECT * FROM evitre WHERE evitre=%1").arg(Ident()));
        // The list is moved into m_children only after LoadSQL returns, so a throw while loading
        // leaves m_children empty and the next call tries again.
        m_children = std::move(children);
    }
    return *m_children;
}

// A node that is not a folder has its rights byte overwritten with 252 on every call. That is
// binary 11111100, which clears bits 0 and 1. Any bit outside 0..7 gives false instead of shifting
// past the byte.
bool TRQMTreeItem::HasRightBit(int bit)
{
    if (GetDetailType() != OrgStructure::FolderType)
        m_rights = 252;
    return bit >= 0 && bit < 8 && (m_rights & (1u << bit)) != 0;
}

void TRQMTreeItem::ClearChildren()
{
    m_children.reset();
}

int TRQMTreeItem::GetDetailType() const
{
    return IntegerOrZero(*this, QStringLiteral("dettyp"));
}

int TRQMTreeItem::GetDetailIdent() const
{
    return IntegerOrZero(*this, QStringLiteral("detide"));
}

void TRQMTreeItem::SetDetailType(int type)
{
    // Unlike the getter, this throws through Column when the row has no `dettyp` field.
    Column(*this, "dettyp").SetAsInteger(type);
}

void TRQMTreeItem::SetDetailIdent(int ident)
{
    Column(*this, "detide").SetAsInteger(ident);
}

// ------------------------------------------------------------------------------------------------
// TRQMevitreItem

void TRQMevitreItem::Create(TSQLObject* owner)
{
    // After the base class creates the object, the object type and table code mark it as an
    // organisation-tree row. Rights start with every bit set, and HasRightBit narrows them for
    // links.
    TRQMTreeItem::Create(owner);
    SetObjectType(OrgStructure::ObjectType);
    SetTableCode(OrgStructure::TableCode);
    m_rights = 255;
}

// A new row defaults to a folder with no linked ident. When it sits in a tree list, its `evitre`
// is that list's parent ident: for example, a folder added under node 12 gets evitre=12.
void TRQMevitreItem::InitNew()
{
    TRQMTreeItem::InitNew();
    SetDetailType(OrgStructure::FolderType);
    SetDetailIdent(0);
    if (auto* list = dynamic_cast<TRQMEvitreList*>(OwnerList()))
        Column(*this, "evitre").SetAsInteger(list->ParentIdent());
}

// A folder shows its `nazodd` parameter, or an empty string when it has none. A link shows its
// record's caption only when the record has a positive ident. An AbortError from GetLinkedRecord
// falls through to "?" and the type, e.g. "? 50" for dettyp 50.
QString TRQMevitreItem::GetCaption()
{
    if (IsFolder()) {
        const TQDMparamsItem* name = FindParam(QStringLiteral("nazodd"));
        return name ? name->GetText() : QString();
    }
    try {
        TQDMParametryItem* record = GetLinkedRecord();
        if (record && record->Ident() > 0)
            return record->GetCaption();
    } catch (const AbortError&) {
    }
    return QStringLiteral("? %1").arg(GetDetailType());
}

TQDMParametryItem* TRQMevitreItem::GetLinkedRecord()
{
    if (IsFolder())
        return this;
    if (!m_linked) {
        // The linker makes a fresh object of the class registered for `dettyp`. The unique_ptr
        // frees it if the cast fails and the AbortError below is thrown.
        std::unique_ptr<TSQLObject> object = Linker().GetItemClass(GetDetailType()).NewObject(nullptr);
        auto* record = dynamic_cast<TQDMParametryItem*>(object.get());
        if (!record)
            throw AbortError(QStringLiteral("Typ objektu %1 nemá třídu záznamu s parametry").arg(GetDetailType()));
        // release only gives up ownership, since the cast already holds the same pointer; m_linked
        // then becomes its single owner.
        object.release();
        m_linked.reset(record);
        m_linked->SetModel(Connection());
    }
    // The record is reloaded on every call while `detide` is positive, so the caption follows
    // later edits of it. A failed load sets ident -1, which GetCaption and Remove treat as no
    // record. With detide 0 no load happens.
    if (GetDetailIdent() > 0) {
        try {
            m_linked->LoadById(GetDetailIdent());
        } catch (const AbortError&) {
            m_linked->SetIdent(-1);
        }
    }
    return m_linked.get();
}

void TRQMevitreItem::Save()
{
    // `evitre` is rewritten from the holding list before every save, so the stored parent always
    // matches the list that holds the node.
    if (auto* list = dynamic_cast<TRQMEvitreList*>(OwnerList()))
        Column(*this, "evitre").SetAsInteger(list->ParentIdent());
    TRQMTreeItem::Save();
}

void TRQMevitreItem::Delete()
{
    // m_children is null when the children were never read, and then nothing is saved before the
    // row.
    if (m_children)
        m_children->Save();
    TRQMTreeItem::Delete();
}

bool TRQMevitreItem::Remove()
{
    // The root has ident 0 and is not new. It is refused before anything changes.
    if (IsRoot())
        return false;
    // When the base removal refuses, neither the linked record nor the children are touched.
    if (!TRQMTreeItem::Remove())
        return false;
    // Only a link with a stored target removes that record. A record whose load failed has ident
    // -1 and is left alone.
    if (!IsFolder() && GetDetailIdent() > 0) {
        TQDMParametryItem* record = GetLinkedRecord();
        if (record && record->Ident() > 0)
            record->Remove();
    }
    // GetChildren may read the children at this point. Each child's Remove recurses into its own
    // subtree, and this list is saved once after all of them.
    TRQMEvitreList& children = GetChildren();
    for (TRQMevitreItem* child : Nodes(children))
        child->Remove();
    children.Save();
    return true;
}

// The root is made as a new folder so that InitNew fills its defaults. It has no owner list, so
// `evitre` stays unset. It is then given ident 0 and marked not new, which is exactly what IsRoot
// tests, and its rights allow new folders and employees.
std::unique_ptr<TRQMevitreItem> CreateOrgStructureRoot(TZelDBModel* connection)
{
    auto root = NewSQLObject<TRQMevitreItem>();
    root->SetModel(connection ? connection : &App().GetConnection());
    root->SetNew(true);
    root->InitNew();
    root->ParamByName(QStringLiteral("nazodd"))->SetText(QStringLiteral("Organizační struktura"));
    root->SetIdent(0);
    root->SetNew(false);
    root->SetRights(255);
    return root;
}

// Recursive count: a link with detide > 0 adds one linked record, and each child adds itself plus
// its subtree; the node itself is not counted. Example: a folder holding one subfolder with two
// linked employees gives nodes 3 and linked 2. Every visited node reads its children, and they
// stay cached.
TOrgRemoval CountRemoval(TRQMTreeItem& node)
{
    TOrgRemoval count;
    if (!node.IsFolder() && node.GetDetailIdent() > 0)
        ++count.linked;
    for (TRQMevitreItem* child : Nodes(node.GetChildren())) {
        const TOrgRemoval below = CountRemoval(*child);
        count.nodes += 1 + below.nodes;
        count.linked += below.linked;
    }
    return count;
}

// The caption line comes first. A line for nested items and a line for linked records are
// appended, each after CRLF, only when their count is positive.
QString RemovalQuestion(TRQMTreeItem& node)
{
    const TOrgRemoval count = CountRemoval(node);
    QString text = QStringLiteral("Odstranit „%1“?").arg(node.GetCaption());
    if (count.nodes > 0)
        text += QStringLiteral("\r\nOdstraní se i vnořené položky: %1.").arg(count.nodes);
    if (count.linked > 0)
        text += QStringLiteral("\r\nOdstraní se i propojené záznamy (kontakty pracovníků): %1.").arg(count.linked);
    return text;
}

} // namespace beacon
