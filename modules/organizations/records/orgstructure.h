#pragma once
// The organisation structure: a tree of the firm's departments. A node is a folder (`dettyp` 200)
// that holds further nodes, or a link to a record of any object type (`dettyp` its type, `detide`
// its ident), in practice a contact of the own organisation: an employee. Nodes are parameter
// records of object type 200 in table `evitre`, whose column `evitre` names the parent node (0
// under the root). The root itself is never stored: CreateOrgStructureRoot makes it with ident 0.
//
// Children are read lazily and can be freed again (ClearChildren), so a tree window that collapses
// a folder reads it afresh on the next expansion and sees what other users added meanwhile.
#include "paramrecords/paramrecord.h"

#include <memory>

namespace beacon {

class TRQMevitreItem;

namespace OrgStructure {
inline constexpr int ObjectType = 200;
// Shared with the calendars; stored values rely on it (the Validace cleanup keeps both tables'
// values).
inline constexpr int TableCode = 14;
inline constexpr int FolderType = 200;
// The rights bits of a node: new folders, new employees.
inline constexpr int BitNewFolder = 0;
inline constexpr int BitNewEmployee = 1;
} // namespace OrgStructure

// The children of one node.
class TRQMEvitreList : public TQDMParametryList
{
public:
    TRQMEvitreList();
    // The ident of the node whose children the list holds (0: the root).
    int ParentIdent() const { return m_parent; }
    void SetParentIdent(int ident) { m_parent = ident; }
    TRQMevitreItem* GetNode(int index) const;

private:
    int m_parent = 0;
};

// What every node of the tree has: a rights byte, its children and its linked record.
class TRQMTreeItem : public TQDMParametryItem
{
public:
    // The node's record: a folder is its own record; a link the record it points to.
    virtual TQDMParametryItem* GetLinkedRecord() = 0;
    // The children, read once ("SELECT * FROM evitre WHERE evitre=" + ident) until ClearChildren.
    virtual TRQMEvitreList& GetChildren();
    // Whether the bit is set in the rights byte; a link's byte is 252 (neither new folders nor
    // new employees under it).
    virtual bool HasRightBit(int bit);
    // Frees the children, so the next GetChildren reads them again.
    void ClearChildren();
    bool ChildrenLoaded() const { return m_children != nullptr; }

    int GetDetailType() const;
    int GetDetailIdent() const;
    void SetDetailType(int type);
    void SetDetailIdent(int ident);
    bool IsFolder() const { return GetDetailType() == OrgStructure::FolderType; }
    // The root: the node CreateOrgStructureRoot made (ident 0, never stored).
    bool IsRoot() const { return Ident() == 0 && !IsNew(); }
    unsigned char Rights() const { return m_rights; }
    void SetRights(unsigned char rights) { m_rights = rights; }

protected:
    unsigned char m_rights = 255;
    std::unique_ptr<TRQMEvitreList> m_children;
    std::unique_ptr<TQDMParametryItem> m_linked;
};

class TRQMevitreItem : public TRQMTreeItem
{
public:
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evitre"); }
    // A new node is a folder under the parent of its list.
    void InitNew() override;
    // A folder: its name (`nazodd`); a link: its record's caption, or "?" and the type number when
    // no class of that type is in the program or the record cannot be read.
    QString GetCaption() override;
    // A link makes its record once by the linker's class of `dettyp` and, while `detide` > 0,
    // loads it on every call; a record that cannot be loaded gets ident -1.
    TQDMParametryItem* GetLinkedRecord() override;
    // `evitre` := the parent ident of the list that holds the node; then the row and values.
    void Save() override;
    // The children removed earlier are deleted first, then the row.
    void Delete() override;
    // The node (to the recycle group), a link's record, then every child. The root is never
    // removed (false). The caller runs it in one bracket and saves the node's list.
    bool Remove() override;
};

// The unsaved root of the tree on the connection (the main one when none is given): "Organizační
// struktura", ident 0; its children are the nodes with `evitre` = 0.
std::unique_ptr<TRQMevitreItem> CreateOrgStructureRoot(TZelDBModel* connection = nullptr);

// What removing a node takes with it: the nodes below it and the linked records (employees' contacts)
// of the node and of them. Reads the children as far down as they go.
struct TOrgRemoval
{
    int nodes = 0;
    int linked = 0;
};
TOrgRemoval CountRemoval(TRQMTreeItem& node);
// The question asked before the removal.
QString RemovalQuestion(TRQMTreeItem& node);

} // namespace beacon
