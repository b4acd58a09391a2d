#pragma once
// The services of parameter-driven records inside the running client: definitions, code lists and
// rights come from the client's cached shared lists instead of queries of their own, so that the
// records see what the rest of the client sees:
//  - definitions from the object types (code list 7) and their `syspar` rows;
//  - the values of a code list merged from the system and the user tables, or the pick list of a
//    definition's `extsql`;
//  - rights by the record-rights rule (the owner from before the current edit, the cached groups).
// A record or list picks these when the process's context is the client's global object and no
// other services are installed.
#include "rights/recordrights.h"
#include "paramrecords/paramrecord.h"

#include <map>
#include <vector>

namespace beacon {

class TLNVGlobal;

class TGlobalParamServices : public TParamServices
{
public:
    explicit TGlobalParamServices(TLNVGlobal& global);

    // The definitions of the object type's `syspar` rows; empty when code list 7 has no such type.
    const std::vector<TParamDefinition>& Definitions(TZelDBModel& connection, int typobj) override;
    QString TypeCaption(TZelDBModel& connection, int typobj) override;
    QString AddReadRights(const QString& text, int user) override;
    bool HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right,
                  int user) override;

private:
    TLNVGlobal& m_global;
    std::map<int, std::vector<TParamDefinition>> m_definitions;
    TRecordRights m_rights;
};

} // namespace beacon
