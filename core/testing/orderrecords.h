#pragma once
// The example record type of the database tests: orders, a parameter-driven record in table
// `zakazk` (table code 5). A record on its own is of object type 40; one in a list takes the
// list's type (a TZakazkList is of type 40).
#include "paramrecords/paramrecord.h"

namespace beacon::dbtest {

class TZakazkItem : public TQDMParametryItem
{
public:
    QString GetTableName() const override { return QStringLiteral("zakazk"); }
    void Create(TSQLObject* owner) override
    {
        TQDMParametryItem::Create(owner);
        SetTableCode(5);
        if (!owner)
            SetObjectType(40);
    }
};

class TZakazkList : public TQDMParametryList
{
public:
    TZakazkList()
    {
        SetTableName(QStringLiteral("zakazk"));
        SetItemClass<TZakazkItem>();
        SetObjectType(40);
    }
};

} // namespace beacon::dbtest
