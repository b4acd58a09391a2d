#pragma once
// The order window tests' world: the order record tests' database, logged-in user and fixed
// clock, the organisation classes, the client's linker (the windows make and open records by
// object type), a scripted user interface and the error windows recorded. A suite registers its
// own windows in its SetUp.
#include "modules/orders/records/tests/orderrecordsfixture.h"

#include "linker/objectlinker.h"
#include "modules/organizations/records/registration.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"

#include <memory>

namespace beacon::ordertest {

class OrderWindowsFixture : public OrderRecordsFixture
{
protected:
    using OrderRecordsFixture::OrderRecordsFixture;

    void SetUp() override
    {
        OrderRecordsFixture::SetUp();
        m_context.settings[QStringLiteral("filedir")] = QString();
        RegisterOrganizationClasses();
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    }
    void TearDown() override
    {
        SetLinker(std::move(m_previousLinker));
        OrderRecordsFixture::TearDown();
    }

    coretest::UiServicesScope<shelltest::ScriptedUi> m_ui;
    shelltest::ErrorWindowsScope m_errors;
    std::unique_ptr<TKOBLinker> m_previousLinker;
};

} // namespace beacon::ordertest
