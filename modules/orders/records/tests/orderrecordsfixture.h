#pragma once
// The order record tests' database: a copy of the schema template, user 7 logged in with it as
// the main connection, the clock fixed at the moment a suite's dates count from (its numbers and
// prefilled dates depend on it), and new records made the way the windows make them.
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "paramrecords/paramrecord.h"
#include "testing/embeddeddatabase.h"
#include "testing/newrecords.h"
#include "testing/testcontext.h"

#include <gtest/gtest.h>

namespace beacon::ordertest {

class OrderRecordsFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    explicit OrderRecordsFixture(WallTime now) : m_clock(now) {}

    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
    }

    // A new record of the list, prepared and in its edit.
    template <class Item>
    static Item& NewIn(TQDMParametryList& list)
    {
        return coretest::NewRecordIn<Item>(list);
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    FixedClock m_clock;
    ClockScope m_clockScope{&m_clock};
};

} // namespace beacon::ordertest
