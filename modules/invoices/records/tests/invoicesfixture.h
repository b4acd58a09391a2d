#pragma once
// The invoice tests' database: a copy of the schema template (the shipped scripts make the
// invoice, line, organisation and numbering tables with their definitions), a logged-in user 7,
// and helpers that make invoices with lines the way the windows do.
#include "testing/embeddeddatabase.h"
#include "testing/newrecords.h"
#include "testing/testcontext.h"

#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/organisations.h"

#include <gtest/gtest.h>

namespace beacon::invoicetest {

class InvoicesFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
    }

    template <class Item, class List>
    static Item& NewIn(List& list)
    {
        return coretest::NewRecordIn<Item>(list);
    }

    static TZelField& Value(TQDMParametryItem& record, const QString& name)
    {
        TQDMparamsItem* parameter = record.FindParam(name);
        if (!parameter || !parameter->GetValueField())
            throw std::logic_error("no parameter " + name.toStdString());
        return *parameter->GetValueField();
    }
    static void SetNumber(TQDMParametryItem& record, const QString& name, double value)
    {
        Value(record, name).SetAsFloat(value);
    }
    static double Number(TQDMParametryItem& record, const QString& name)
    {
        return Value(record, name).GetAsFloat();
    }
    static QString Text(TQDMParametryItem& record, const QString& name)
    {
        return record.ParamByName(name)->GetText();
    }

    // A new invoice in a list of its own.
    TQDMevifakItem& NewInvoice(bool usesVat = true)
    {
        if (!m_invoices) {
            m_invoices = NewSQLObject<TQDMevifakList>();
            m_invoices->SetModel(m_model.get());
        }
        auto& invoice = NewIn<TQDMevifakItem>(*m_invoices);
        SetNumber(invoice, QStringLiteral("usedph"), usesVat ? 1 : 0);
        return invoice;
    }

    // A line added as the line window adds it: fields typed in order, then OK.
    struct Typed
    {
        const char* name;
        double value;
    };
    static TQDMfakpolItem& AddLine(TQDMevifakItem& invoice, const QString& text, std::initializer_list<Typed> typed)
    {
        auto& line = NewIn<TQDMfakpolItem>(invoice.GetLines());
        line.ParamByName(QStringLiteral("nazpol"))->SetText(text);
        for (const Typed& t : typed)
            SetNumber(line, QString::fromLatin1(t.name), t.value);
        line.EndEdit();
        return line;
    }

    // A saved organisation with that name; its ident.
    int SavedOrganisation(const QString& name)
    {
        if (!m_organisations) {
            m_organisations = NewSQLObject<TQDMeviorgList>();
            m_organisations->SetModel(m_model.get());
        }
        auto& organisation = NewIn<TQDMeviorgItem>(*m_organisations);
        organisation.ParamByName(QStringLiteral("nazfir"))->SetText(name);
        organisation.EndEdit();
        organisation.Save();
        return organisation.Ident();
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    std::unique_ptr<TQDMevifakList> m_invoices;
    std::unique_ptr<TQDMeviorgList> m_organisations;
};

} // namespace beacon::invoicetest
