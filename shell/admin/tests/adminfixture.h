#pragma once
// The fixture of the administration tests: a running client on a fresh embedded database with the
// shipped schema, an administrator ("spravce", level 2) and a clerk ("referent", level 3, no
// administration), both with every right in every group, scripted answers and recorded error
// windows. LogIn makes one of them the current user with the rights mask of his level.
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/admin/adminright.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testing/embeddeddatabase.h"
#include "testing/failures.h"
#include "testing/scratchclient.h"

namespace beacon::admintest {

inline const QString kPassword = QStringLiteral("Modrá-Lampa-42");

class AdminTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        coretest::EmbeddedDatabaseTest::SetUp();
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        Global().SetBuildNumber(2);
        TQDMusrideList& users = GetUsers(Global());
        admin = AddUserWithAllRights(users, GetUserGroups(Global()), QStringLiteral("spravce"), QStringLiteral("Jana Správcová"),
                                     kPassword, 2)
                    .Ident();
        clerk = AddUserWithAllRights(users, GetUserGroups(Global()), QStringLiteral("referent"), QStringLiteral("Petr Referent"),
                                     kPassword, 3)
                    .Ident();
    }

    void TearDown() override
    {
        m_client.reset();
        coretest::EmbeddedDatabaseTest::TearDown();
    }

    TLNVGlobal& Global() const { return m_client->Global(); }

    // The user becomes the current user with the mask of his level.
    void LogIn(int user)
    {
        TQDMusrideItem* row = GetUsers(Global()).FindUser(user);
        ASSERT_NE(row, nullptr);
        Global().SetCurrentUser(user, row->LoginName(), RightsMaskOfLevel(Global(), row->RightsLevel()));
    }

    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<coretest::ScratchClient> m_client;
    int admin = 0;
    int clerk = 0;
};

} // namespace beacon::admintest
