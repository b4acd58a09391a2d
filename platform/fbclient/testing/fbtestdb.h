#pragma once
// Test fixtures for suites that need Firebird.
//
// An embedded database of your own: register the suite with
//     beacon_fb_test(my_test SOURCES my_test.cpp LIBS my_library)
// (a wrapper of beacon_test from platform/fbclient/testing/CMakeLists.txt that links this helper,
// waits for the template databases and points FIREBIRD_LOCK / FIREBIRD_TMP at private folders of
// the build), then in the test:
//     beacon::fbtest::TestDatabase db;                  // empty WIN1250 database, copied from the template
//     auto att = beacon::fb::Attachment::attach(db.params());
// The build makes each template once (beacon_fbmktemplate makes the two empty ones; a layer above
// may make its own template and pass its path), and every TestDatabase is a fresh copy in its
// own file under BEACON_TEST_TMP, removed again when the object goes. A copy takes milliseconds,
// so every test, and every process ctest runs in parallel, has a database nobody else opens.
//
// The loopback server (started by scripts/services.d/firebird.sh, variables BEACON_FB_SERVER_*):
//     auto server = beacon::fbtest::loopbackServer();
//     if (!server) GTEST_SKIP() << beacon::fbtest::kNoServerReason;
#include "fbclient.h"

#include <QString>
#include <optional>

namespace beacon::fbtest {

enum class TemplateCharset { Win1250, None };

// Sets FIREBIRD_LOCK and FIREBIRD_TMP to private folders under BEACON_TEST_TMP when the test
// runner has not set them, so the embedded engine never shares lock files with a server.
void ensurePrivateEngineEnvironment();

class TestDatabase
{
public:
    // A copy of one of the two empty templates.
    explicit TestDatabase(TemplateCharset charset = TemplateCharset::Win1250);
    // A copy of the template database at that path.
    explicit TestDatabase(const QString& templatePath);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& path() const { return m_path; }
    // Embedded attachment parameters with the WIN1250 connection character set.
    fb::ConnectParams params() const;

private:
    QString m_path;
};

// A fresh path for a database file the test creates itself (removed by the caller or with the
// scratch folder).
QString scratchPath(const QString& fileName);

struct LoopbackServer
{
    int port = 0;
    QString user;
    QString password;
    QString dir; // a folder the server may create databases in
    // "localhost/<port>:<path>" for a database file of the server.
    QString databaseString(const QString& path) const;
    QString serviceServer() const; // "localhost/<port>"
};

inline constexpr const char* kNoServerReason =
    "BEACON_FB_SERVER_PORT is not set: start the loopback server with scripts/services.sh";

std::optional<LoopbackServer> loopbackServer();

// A server keeps a killed client's attachment until it has finished the statement it was running
// for it and found the connection closed, seconds on a loaded machine; until then the attachment's
// transaction holds its locks, and a program started again meets them (a no-wait transaction fails
// at once). Tests that kill a client and start another wait here first, as a person starting the
// program again comes after the server has let go: until no attachment but the caller's own is on
// the database. An empty answer, or what still holds on after the time.
QString waitUntilOthersDetached(const fb::ConnectParams& params, int timeoutMs = 300000);

} // namespace beacon::fbtest
