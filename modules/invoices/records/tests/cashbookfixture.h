#pragma once
// The cash book tests' database: a copy of the schema template (the shipped scripts make the
// cash book's table, code lists and definitions), a context whose logged-in user is 7, and helpers
// that make documents and read them back as another connection sees them.
#include "testing/embeddeddatabase.h"
#include "testing/testcontext.h"

#include "base/formatsettings.h"
#include "modules/invoices/records/cashbook.h"
#include "modules/organizations/records/organisations.h"

#include <gtest/gtest.h>

namespace beacon::cashtest {

class CashBookFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        m_list = NewSQLObject<TQDMpendenList>();
        m_list->SetModel(m_model.get());
    }

    // A document in the fixture's list, filled and saved: direction, payment method, amount, day
    // booked (= day sent), posted or not, variable symbol.
    TQDMpendenItem& Saved(int direction, int payment, double amount, const QDate& day, bool posted = true,
                          const QString& vs = QString())
    {
        TQDMpendenItem& document = m_list->AddDocument();
        document.BeginEdit();
        document.SetNumber(QStringLiteral("privyd"), direction);
        document.SetNumber(QStringLiteral("zpupla"), payment);
        document.SetNumber(QStringLiteral("castka"), amount);
        document.SetDate(QStringLiteral("datode"), day);
        document.SetNumber(QStringLiteral("zaucto"), posted ? CashBook::Posted : CashBook::NotPosted);
        if (!vs.isEmpty())
            document.SetValueText(QStringLiteral("vssymb"), vs);
        document.EndEdit();
        SaveInBracket(*m_model, document);
        return document;
    }

    // A saved organisation with the name, account number and bank code (0: none).
    TQDMeviorgItem& SavedOrganisation(const QString& name, const QString& account = QString(), int bank = 0)
    {
        if (!m_organisations) {
            m_organisations = NewSQLObject<TQDMeviorgList>();
            m_organisations->SetModel(m_model.get());
        }
        auto* firm = static_cast<TQDMeviorgItem*>(m_organisations->NewItem());
        firm->SetModel(m_model.get());
        firm->SetNew(true);
        firm->InitNew();
        firm->BeginEdit();
        firm->ParamByName(QStringLiteral("nazfir"))->SetText(name);
        firm->ParamByName(QStringLiteral("uctcis"))->SetText(account);
        if (bank > 0)
            firm->ParamByName(QStringLiteral("uctban"))->GetValueField()->SetAsInteger(bank);
        firm->EndEdit();
        SaveInBracket(*m_model, *firm);
        return *firm;
    }

    // The stored value of a document's parameter as another connection reads it.
    QString Stored(int ident, int syspar, const char* column = "valnum") const
    {
        const QStringList rows = Committed(QStringLiteral("SELECT %1 FROM parval WHERE reftbl = 4 AND refeid = %2 AND syspar = %3")
                                               .arg(QLatin1String(column))
                                               .arg(ident)
                                               .arg(syspar));
        return rows.size() == 1 ? rows.front() : QStringLiteral("<%1 rows>").arg(rows.size());
    }

    int Documents() const { return CountRows(QStringLiteral("SELECT COUNT(*) FROM penden")); }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    std::unique_ptr<TQDMpendenList> m_list;
    std::unique_ptr<TQDMeviorgList> m_organisations;
};

} // namespace beacon::cashtest
