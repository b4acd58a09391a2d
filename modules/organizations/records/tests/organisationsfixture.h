#pragma once
// The organisation tests' database: a copy of the schema template (the shipped scripts make the
// tables, views, code lists and definitions of organisations, contacts and correspondence), a
// context whose logged-in user is 7, and the statement log to count what ran.
#include "testing/embeddeddatabase.h"
#include "testing/newrecords.h"
#include "testing/testcontext.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include <gtest/gtest.h>

namespace beacon::orgtest {

class OrganisationsFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        LogStatements();
    }

    void SetUser(int user) { m_context.user = user; }

    QString One(const QString& sql) const
    {
        const QStringList rows = Committed(sql);
        return rows.size() == 1 ? rows.front() : QStringLiteral("<%1 rows>").arg(rows.size());
    }

    template <class Item, class List>
    Item& NewIn(List& list)
    {
        return coretest::NewRecordIn<Item>(list);
    }

    static void Set(TQDMParametryItem& record, const QString& name, const QString& text)
    {
        record.ParamByName(name)->SetText(text);
    }
    static QString Text(TQDMParametryItem& record, const QString& name) { return record.ParamByName(name)->GetText(); }
    // The stored text of a value (a code-list value as its number).
    static QString Raw(TQDMParametryItem& record, const QString& name)
    {
        return record.ParamByName(name)->GetValueField()->GetText();
    }

    // A saved organisation with the given name (and contacts with names and addresses).
    std::unique_ptr<TQDMeviorgList> SavedOrganisation(const QString& name,
                                                       const QList<std::pair<QString, QString>>& contacts = {})
    {
        auto list = NewSQLObject<TQDMeviorgList>();
        list->SetModel(m_model.get());
        auto& organisation = NewIn<TQDMeviorgItem>(*list);
        Set(organisation, QStringLiteral("nazfir"), name);
        organisation.EndEdit();
        for (const auto& [person, email] : contacts) {
            auto& contact = NewIn<TQDMevikonItem>(organisation.GetContacts());
            Set(contact, QStringLiteral("jmepri"), person);
            Set(contact, QStringLiteral("firema"), email);
            contact.EndEdit();
        }
        organisation.Save();
        return list;
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
};

} // namespace beacon::orgtest
