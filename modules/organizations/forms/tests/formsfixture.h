#pragma once
// The window tests' world: the organisation tests' database (schema template, logged-in user 7),
// user 7 in the group that the new records of organisations, contacts and correspondence get
// (unless a test takes a right away), the client's linker over the shipped class table, the
// windows registered, a scripted user interface and the report templates in the application
// folder.
#include "../../records/tests/organisationsfixture.h"

#include "linker/objectlinker.h"
#include "modules/mail/forms/connectorforms.h"
#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/registration.h"
#include "shell/forms/frmreport.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace beacon::orgtest {

inline QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The linker, the registered classes and the report templates, for any test's context.
class FormsWorld
{
public:
    explicit FormsWorld(coretest::TestContext& context)
    {
        RegisterOrganizationClasses();
        RegisterMailConnectorClasses();
        RegisterOrganizationForms();
        RegisterMailForms();
        m_previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        QDir().mkpath(m_folder.filePath(QStringLiteral("ar")));
        for (const char* name : {"obalka_podlouhla.ar", "organizace.ar"})
            QFile::copy(QStringLiteral(BEACON_REPORT_TEMPLATES_DIR "/") + QLatin1String(name),
                        m_folder.filePath(QStringLiteral("ar/")) + QLatin1String(name));
        context.appDir = m_folder.path() + u'/';
        context.settings[QStringLiteral("filedir")] = QString();
    }
    ~FormsWorld() { SetLinker(std::move(m_previous)); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TKOBLinker> m_previous;
};

class FormsFixture : public OrganisationsFixture
{
protected:
    void SetUp() override
    {
        OrganisationsFixture::SetUp();
        m_world = std::make_unique<FormsWorld>(m_context);
        Exec(QStringLiteral("INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"));
        GrantAll(7, m_mayCreate);
    }
    void TearDown() override
    {
        m_world.reset();
        OrganisationsFixture::TearDown();
    }

    // The user may read, write, delete and create in every group but the recycle group (1).
    void GrantAll(int user, bool create = true)
    {
        Exec(QStringLiteral("DELETE FROM grpusr WHERE usride=%1;\n"
                            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea)"
                            " SELECT GEN_ID(GEN_GRPUSR, 1), cisval, %1, 1, 1, 1, %2 FROM cisval WHERE cislst=59 AND cisval<>1;\n"
                            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea)"
                            " SELECT GEN_ID(GEN_GRPUSR, 1), 0, %1, 1, 1, 1, %2 FROM RDB$DATABASE;\n")
                 .arg(user)
                 .arg(create ? 1 : 0));
    }

    // Set before SetUp: the rights are read once and kept by the process's cached lists.
    bool m_mayCreate = true;
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<FormsWorld> m_world;
};

} // namespace beacon::orgtest
