#pragma once
// The client on every class the program registers, for the tests that walk its paths across the
// modules: the main window of shelltest::ClientPathTest after the program's own wiring before the
// log-in (the own organisation, named unless a test wants the first run), optionally on a database
// the demo filled first.
#include "clientclasses.h"
#include "demofill.h"
#include "modules/organizations/records/organisations.h"
#include "shell/testing/clientpathfixture.h"

namespace beacon::programtest {

class ClientOfTheProgram : public shelltest::ClientPathTest
{
protected:
    void SetUp() override
    {
        RegisterClientClasses();
        shelltest::ClientPathTest::SetUp();
    }

    void BeforeLogin(TLNVGlobal& global) override
    {
        InstallOwnOrganisation(global);
        if (WithDemo())
            FillDemoDatabase(global.GetConnection(), 0, [](const QString&) {});
        else if (NamesOwnFirm())
            Exec(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) "
                                "VALUES (GEN_ID(GEN_PARVAL, 1), 7, %1, 150, 'Zkušební firma s.r.o.')")
                     .arg(Organisation::OwnIdent));
    }

    // Whether the database gets the demo's records before the log-in.
    virtual bool WithDemo() const { return false; }
    // Whether the own firm of a database without the demo has its name (else the first show of
    // the main window asks for the firm's data).
    virtual bool NamesOwnFirm() const { return true; }
};

class ClientOnTheDemo : public ClientOfTheProgram
{
protected:
    bool WithDemo() const override { return true; }
};

} // namespace beacon::programtest
