#pragma once
// Extra parameters (TQDMEviparItem, object type 300, table `evipar`, table code 18): free name and
// value pairs a user attaches to any parameter-driven record, grouped, with a catalogue of names
// per object type and group (`cispar`) and suggestions of values used before with the same name.
// The value typed by the user is bound as a query parameter, never pasted into the SQL text.
#include "paramrecords/paramrecord.h"

#include <QStringList>

namespace beacon {

// ------------------------------------------------------------------------------------------------
// Extra parameters

class TQDMcisparItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("cispar"); }
};

class TQDMcisparList : public TSQLListObject
{
public:
    TQDMcisparList()
    {
        SetTableName(QStringLiteral("cispar"));
        SetItemClass<TQDMcisparItem>();
    }
};

class TQDMEviparList : public TQDMParametryList
{
public:
    static constexpr int kObjectType = 300;
    static constexpr int kTableCode = 18;

    TQDMEviparList();
    // The record the extra parameters belong to.
    void SetOwnerRecord(int reftyp, int refeid)
    {
        m_reftyp = reftyp;
        m_refeid = refeid;
    }
    int OwnerType() const { return m_reftyp; }
    int OwnerIdent() const { return m_refeid; }

private:
    int m_reftyp = 0;
    int m_refeid = 0;
};

class TQDMEviparItem : public TQDMParametryItem
{
public:
    // The fixed definitions of the value and the name, referred to by their idents.
    static constexpr int kHodparDefinition = 394;
    static constexpr int kNazparDefinition = 395;

    TQDMEviparItem();
    ~TQDMEviparItem() override;

    void Create(TSQLObject* owner) override;
    // Inherited; the group := the setting `lst-skupar` (a caption finds its value), no name.
    void InitNew() override;
    // The owning record's ident and type, then inherited.
    void Save() override;
    void ParamChanged(TQDMparamsItem& parameter) override;
    // The name shows the catalogue's text of the stored name.
    QString GetParamText(const TQDMparamsItem& parameter) const override;

    TQDMEviparList* EviparList() const;
    TQDMcisparList& GetNameCatalogue();
    // The names of the owning record's object type in the group, sorted; then the suggestions.
    void ReloadNameCatalogue();
    const QStringList& GetSuggestions();
    // The values used before with the same name, sorted.
    void ReloadSuggestions();
    std::function<void(TQDMEviparItem&)> OnListsChanged;

private:
    std::unique_ptr<TQDMcisparList> m_catalogue;
    QStringList m_suggestions;
    bool m_suggestionsLoaded = false;
};

} // namespace beacon
