#include "paramrecords/clientparamservices.h"

#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "definitions/paramdefinitions.h"

#include <cmath>

namespace beacon {

namespace {

int IntOf(const TSQLItemObject& item, const QString& column)
{
    const TZelField* field = item.FieldByName(column);
    if (!field || field->GetText().isEmpty())
        return 0;
    bool ok = false;
    const int value = field->GetText().toInt(&ok);
    return ok ? value : static_cast<int>(std::lround(field->GetAsFloat()));
}

QString TextOf(const TSQLItemObject& item, const QString& column)
{
    const TZelField* field = item.FieldByName(column);
    return field ? field->GetText() : QString();
}

const QString kCisval = QStringLiteral("cisval");
const QString kCiscap = QStringLiteral("ciscap");

// The values a kind-5 parameter offers, read from a list the client keeps: the merged values of a
// code list (which can take new values) or the pick list of a definition's `extsql` (which
// cannot). The list itself stays the one owner of its rows; nothing is copied.
class TCachedValueList : public TParamValueList
{
public:
    TCachedValueList(TSQLListObject& values, TQDMCislstItem* codeList) : m_values(values), m_codeList(codeList) {}

    QString CaptionOf(int value) override
    {
        for (int i = 0; i < m_values.Count(); ++i) {
            const TSQLItemObject* item = m_values.GetItem(i);
            if (!TextOf(*item, kCisval).isEmpty() && IntOf(*item, kCisval) == value)
                return TextOf(*item, kCiscap);
        }
        return QString();
    }

    std::optional<int> FindByCaption(const QString& caption) override
    {
        for (int i = 0; i < m_values.Count(); ++i) {
            const TSQLItemObject* item = m_values.GetItem(i);
            if (TextOf(*item, kCiscap).compare(caption, Qt::CaseInsensitive) == 0)
                return IntOf(*item, kCisval);
        }
        return std::nullopt;
    }

    bool HasTable() const override { return m_codeList != nullptr; }

    // The code list numbers the value (and renumbers it when another user took the number
    // meanwhile). A value added to a user's own list is a row of the user table, like the rest of
    // that list.
    int AddValue(TZelDBModel& connection, const QString& caption) override
    {
        if (!m_codeList)
            throw AbortError(QStringLiteral("Výběr hodnot nelze doplnit: %1").arg(caption));
        TQDMCisvalList& values = m_codeList->GetValues();
        auto* item = static_cast<TQDMCisvalItem*>(values.NewItem());
        try {
            item->SetModel(&connection);
            item->InitNew();
            item->SetNew(true);
            item->SetSystem(m_codeList->IsSystem());
            item->BeginEdit();
            item->FieldByName(kCiscap)->SetText(caption);
            item->EndEdit(); // appends it to the cached values
            item->Save();
        } catch (...) {
            values.FreeItem(item);
            throw;
        }
        // Written inside the caller's bracket; kept afterwards on the list's own connection,
        // which lives as long as the cached list.
        item->SetModel(values.Connection());
        return item->Value();
    }

private:
    TSQLListObject& m_values;
    TQDMCislstItem* m_codeList;
};

} // namespace

TGlobalParamServices::TGlobalParamServices(TLNVGlobal& global) : m_global(global) {}

const std::vector<TParamDefinition>& TGlobalParamServices::Definitions(TZelDBModel&, int typobj)
{
    const auto found = m_definitions.find(typobj);
    if (found != m_definitions.end())
        return found->second;
    std::vector<TParamDefinition> definitions;
    if (TQDMsysparList* rows = GetApplications(m_global).GetDefinitions(typobj)) {
        definitions.reserve(rows->Count());
        for (int i = 0; i < rows->Count(); ++i) {
            TQDMsysparItem& row = *rows->GetDefinition(i);
            TParamDefinition d;
            d.Ident = row.Ident();
            d.Typobj = typobj;
            d.Nazpar = row.Name();
            d.Typpar = row.Kind();
            d.Defval = TextOf(row, QStringLiteral("defval"));
            d.Glopar = IntOf(row, QStringLiteral("glopar"));
            d.Cappar = TextOf(row, QStringLiteral("cappar"));
            d.Hlpint = IntOf(row, QStringLiteral("hlpint"));
            d.Reftrg = TextOf(row, QStringLiteral("reftrg"));
            d.Stdusr = IntOf(row, QStringLiteral("stdusr"));
            if (d.Typpar == ParamKind::CodeValue) {
                if (TSQLListObject* values = row.GetValueList()) {
                    const bool pickList = !TextOf(row, QStringLiteral("extsql")).trimmed().isEmpty();
                    d.Values = std::make_shared<TCachedValueList>(
                        *values, pickList ? nullptr : GetCodeLists(m_global).FindList(d.Glopar));
                }
            }
            definitions.push_back(std::move(d));
        }
    }
    return m_definitions.emplace(typobj, std::move(definitions)).first->second;
}

QString TGlobalParamServices::TypeCaption(TZelDBModel&, int typobj)
{
    return GetCodeLists(m_global).FindValueCaption(CodeList::ObjectTypes, typobj);
}

QString TGlobalParamServices::AddReadRights(const QString& text, int user)
{
    return AddReadRightsCondition(text, user);
}

bool TGlobalParamServices::HasRight(TZelDBModel&, const TQDMParametryItem& record, const QString& right, int user)
{
    return RecordHasRight(record, m_rights, right, user, m_global);
}

} // namespace beacon
