#pragma once
// The service tests' world: a scratch service folder with a settings file pointing at the test's
// embedded database, and the service's log read back as lines.
#include "service/serviceglobal.h"

#include "testing/embeddeddatabase.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace beacon::servicetest {

class ServiceFolderTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_folder = ScratchPath() + QStringLiteral("/service/");
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // Writes a file of the service folder with mode 0600.
    void WriteFile(const QString& name, const QByteArray& text) const
    {
        QFile file(m_folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        QFile::setPermissions(m_folder + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A settings file for the test database; `extra` lines are added to section "setting".
    void WriteSettings(const QByteArray& extra = QByteArray()) const
    {
        WriteFile(QStringLiteral("beacon.ini"),
                  "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=" + m_db->path().toUtf8()
                      + "\nconnection-login=sysdba\nconnection-passwd=test\n" + extra);
    }

    // The log's lines (each ended by CR alone).
    QStringList LogLines() const
    {
        QFile file(m_folder + QStringLiteral("beacon.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\r');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The log's lines without their 21-character stamps.
    QStringList LogTexts() const
    {
        QStringList texts;
        for (const QString& line : LogLines())
            texts << line.mid(21);
        return texts;
    }

    std::unique_ptr<service::TLNVGlobal> NewGlobal() const
    {
        auto global = NewSQLObject<service::TLNVGlobal>();
        global->SetServiceFolder(m_folder);
        global->InitNew();
        return global;
    }

    QString m_folder;
};

} // namespace beacon::servicetest
