#pragma once
// The organisation tests' database: a copy of the schema template (the shipped scripts make the
// tables, views, code lists and definitions of organisations, contacts and correspondence), a
// context whose logged-in user is 7, and the statement log to count what ran.
#include "testing/dbtestutil.h"
#include "testing/linkerfixture.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "db/statementlog.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::orgtest {

class OrganisationsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        m_db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        model = Open();
        m_context.connection = model.get();
        ASSERT_TRUE(m_tmp.isValid());
        m_log = std::make_unique<TZelStatementLog>(m_tmp.filePath(QStringLiteral("statements.log")));
        model->StatementLog = m_log.get();
        m_counter = dbtest::StatementCounter(m_log.get());
    }

    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db->path(), QString(), QString());
    }

    void Exec(const QString& script) { model->ExecScriptText(script); }
    void SetUser(int user) { m_context.user = user; }

    // What another connection sees: the rows of a query, each row's values joined by "|".
    QStringList Committed(const QString& sql) const
    {
        auto observer = Open();
        return dbtest::QueryRows(observer.get(), sql);
    }
    QString One(const QString& sql) const
    {
        const QStringList rows = Committed(sql);
        return rows.size() == 1 ? rows.front() : QStringLiteral("<%1 rows>").arg(rows.size());
    }

    // The statements written since the last call, by kind.
    std::map<QString, int> NewStatements() { return m_counter.NewStatements(); }

    template <class Item, class List>
    Item& NewIn(List& list)
    {
        auto* record = static_cast<Item*>(list.NewItem());
        record->SetModel(list.Connection());
        record->SetNew(true);
        record->InitNew();
        record->BeginEdit();
        return *record;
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
        list->SetModel(model.get());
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

    linkertest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    std::unique_ptr<fbtest::TestDatabase> m_db;
    std::unique_ptr<TZelDBModel> model;
    QTemporaryDir m_tmp{QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("orgs-XXXXXX"))};
    std::unique_ptr<TZelStatementLog> m_log;
    dbtest::StatementCounter m_counter{nullptr};
};

} // namespace beacon::orgtest
