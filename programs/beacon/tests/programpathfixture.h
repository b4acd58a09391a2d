#pragma once
// What the tests that walk a user's path through the program's windows read back, beside the client
// of programfixture.h: a stored parameter value of a record, the one number of a statement.
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/demo.h"
#include "programfixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTabWidget>

namespace beacon::pathtest {

using shelltest::UserPath;

class ProgramPathTest : public programtest::ClientOfTheProgram
{
protected:
    // The stored value of a record's parameter (by table code, record and parameter name) in its
    // column: "valstr" for a text line, "valnum" for a number or a code-list value, "valdat" for a
    // date, "valtxt" for a long text. "<0 rows>" when the record has no such value.
    QString Stored(int tableCode, int ident, const QString& name, const char* column = "valstr") const
    {
        return path->Value(QStringLiteral("SELECT p.%1 FROM parval p JOIN syspar s ON s.ident=p.syspar"
                                          " WHERE p.reftbl=%2 AND p.refeid=%3 AND s.nazpar='%4'")
                               .arg(QLatin1String(column))
                               .arg(tableCode)
                               .arg(ident)
                               .arg(name));
    }
    // The same for a number or a code-list value, as an integer (-1 when there is none).
    int StoredNumber(int tableCode, int ident, const QString& name) const
    {
        bool ok = false;
        const int value = Stored(tableCode, ident, name, "valnum").toInt(&ok);
        return ok ? value : -1;
    }
    // The one number a statement returns (-1 when it returns no single number).
    int Number(const QString& sql) const
    {
        bool ok = false;
        const int value = path->Value(sql).toInt(&ok);
        return ok ? value : -1;
    }

    // A named button of a window (nullptr fails the test at the click).
    template <class Button = QAbstractButton>
    static Button* Named(QWidget& window, const char* name)
    {
        return window.findChild<Button*>(QString::fromLatin1(name));
    }
    // The page of a window's tabs the user clicks on.
    static void ShowPage(QTabWidget& pages, QWidget* page) { pages.setCurrentWidget(page); }
};

// The codes of the record kinds whose parameters the tests read back from the stored rows.
inline constexpr int kDocumentCode = 4;
inline constexpr int kInvoiceCode = 5;
inline constexpr int kLineCode = 6;
inline constexpr int kOrganisationCode = 7;
inline constexpr int kContactCode = 8;
inline constexpr int kLetterCode = 9;
inline constexpr int kConnectorCode = 10;

inline const QString kOwnFirm = QStringLiteral("Beacon Demo s.r.o.");

inline const QString kOwnStaff = QStringLiteral("Jana Správcová");

// The database of a firm past its first start: its own organisation (record 1) with one member of
// its staff is there, so the organisations the user makes are business partners.
class FirmPathTest : public ProgramPathTest
{
protected:
    // The firm below has its name already.
    bool NamesOwnFirm() const override { return false; }
    void BeforeLogin(TLNVGlobal& global) override
    {
        // The firm is made as the demo makes it, in place of the empty row a new database has.
        global.GetConnection().ExecScriptText(
            QStringLiteral("DELETE FROM eviorg WHERE ident = %1;\nSET GENERATOR GEN_EVIORG TO 0;").arg(Organisation::OwnIdent));
        auto firms = NewSQLObject<TQDMeviorgList>();
        firms->SetModel(&global.GetConnection());
        auto& own = NewDemoRecord<TQDMeviorgItem>(*firms, 0);
        own.ParamByName(QStringLiteral("nazfir"))->SetText(kOwnFirm);
        own.EndEdit();
        auto& staff = NewDemoRecord<TQDMevikonItem>(own.GetContacts(), 0);
        staff.ParamByName(QStringLiteral("jmepri"))->SetText(kOwnStaff);
        staff.EndEdit();
        SaveInBracket(global.GetConnection(), own);
        if (own.Ident() != Organisation::OwnIdent)
            throw std::logic_error("the own organisation is not the first");
        m_staff = staff.Ident();
        // The report templates the program ships, where an installation has them.
        const QDir shipped(QStringLiteral(BEACON_DATA_DIR "ar"));
        const QDir installed(QDir(global.GetAppDir()).filePath(QStringLiteral("ar")));
        installed.mkpath(QStringLiteral("."));
        for (const QString& name : shipped.entryList({QStringLiteral("*.ar"), QStringLiteral("*.AR")}, QDir::Files))
            QFile::copy(shipped.filePath(name), installed.filePath(name));
        ProgramPathTest::BeforeLogin(global);
    }

    int m_staff = 0;
};

} // namespace beacon::pathtest
