// Speed of the list window "Fakturace" on an embedded database in this process: N invoices with
// their values (number, kind, customer, dates, symbols, totals) for 50 customers, opened as the
// client opens them (the list query, the bulk load of the values, the window with its columns and
// the customers' names of the rows on screen, its first picture), then scrolled to the last row,
// against fetching the same rows and values (and the customers' names) with plain selects. Counts
// the statements the window ran. Goal: opening within 2x the plain selects.
// Usage: QT_QPA_PLATFORM=offscreen modules_invoicelist_bench [invoices]   (default 10000).
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"

#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/statementlog.h"
#include "fbtestdb.h"
#include "testing/parambenchdata.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace beacon;
using benchdata::Millis;
using benchdata::StatementsIn;

namespace {

constexpr int kCustomers = 50;

// A script statement ends at a line that ends with ";": each block runs as one line.
void ExecBlock(TZelDBModel& model, const QString& block)
{
    model.ExecScriptText(QString(block).replace(u'\n', u' '));
}

void Fill(TZelDBModel& model, int invoices)
{
    ExecBlock(model, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE v INTEGER = 1000000; BEGIN\n"
        "WHILE (i <= %1) DO BEGIN\n"
        "  INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (:i + 1, 70, 7, 70, 0);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v, 7, :i + 1, 150, 'Odběratel č. ' || :i || ' s.r.o.');\n"
        "  v = v + 1; i = i + 1; END\n"
        "END\n").arg(kCustomers));
    ExecBlock(model, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE v INTEGER = 2000000; BEGIN\n"
        "WHILE (i <= %1) DO BEGIN\n"
        "  INSERT INTO evifak (ident, typobj, usride, sysgrp, sysclr) VALUES (:i, 50, 7, 50, 0);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v, 5, :i, 700, 'F2024-' || LPAD(:i, 3, '0'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 1, 5, :i, 701, 2);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 2, 5, :i, 702, MOD(:i, %2) + 2);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valdat) VALUES (:v + 3, 5, :i, 703, DATEADD(MOD(:i, 365) DAY TO DATE '2024-01-01'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valdat) VALUES (:v + 4, 5, :i, 704, DATEADD(MOD(:i, 365) DAY TO DATE '2024-01-01'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valdat) VALUES (:v + 5, 5, :i, 705, DATEADD(MOD(:i, 365) + 14 DAY TO DATE '2024-01-01'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v + 6, 5, :i, 708, '0308');\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v + 7, 5, :i, 709, '2024' || LPAD(:i, 3, '0'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 8, 5, :i, 710, 1);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 9, 5, :i, 712, 1000 + :i);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 10, 5, :i, 713, (1000 + :i) * 1.21);\n"
        "  v = v + 11; i = i + 1; END\n"
        "END\n").arg(invoices).arg(kCustomers));
}

double PlainSelectsMs(TZelDBModel& model)
{
    QElapsedTimer clock;
    clock.start();
    for (const char* sql : {"SELECT * FROM evifak", "SELECT * FROM parval WHERE reftbl=5",
                            "SELECT refeid, valstr FROM parval WHERE reftbl=7 AND syspar=150"}) {
        TZelSelector rows(&model);
        rows.SQL << QString::fromLatin1(sql);
        rows.Execute();
    }
    return Millis(clock);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int invoices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    RegisterNativeInterbase();
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    coretest::TestContext context;
    context.user = 7;
    context.connection = model.get();
    AppContextScope scope(&context);
    Fill(*model, invoices);
    std::printf("%d invoices with 11 values each, %d customers\n", invoices, kCustomers);

    // Each side runs three times in turns; the best time of each counts (the machine is shared).
    double plainMs = 1e300;
    double openMs = 1e300;
    double scrollMs = 1e300;
    int statements = 0;
    int scrollStatements = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < 3; ++round) {
        plainMs = std::min(plainMs, PlainSelectsMs(*model));
        const QString openLog = tmp.filePath(QStringLiteral("open%1.log").arg(round));
        auto log = std::make_unique<TZelStatementLog>(openLog);
        model->StatementLog = log.get();
        QElapsedTimer timer;
        timer.start();
        auto list = NewSQLObject<TQDMevifakList>();
        list->SetModel(model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM evifak WHERE 1=1"));
        TFrmlevifak form;
        form.resize(1000, 700);
        form.SetObject(list.get());
        form.show();
        QApplication::processEvents();
        form.GrdMain->viewport()->repaint();
        openMs = std::min(openMs, Millis(timer));
        model->StatementLog = nullptr;
        log.reset();
        statements = StatementsIn(openLog);

        const QString scrollLog = tmp.filePath(QStringLiteral("scroll%1.log").arg(round));
        log = std::make_unique<TZelStatementLog>(scrollLog);
        model->StatementLog = log.get();
        timer.restart();
        form.GrdMain->scrollToBottom();
        form.GrdMain->viewport()->repaint();
        scrollMs = std::min(scrollMs, Millis(timer));
        model->StatementLog = nullptr;
        log.reset();
        scrollStatements = StatementsIn(scrollLog);
        if (form.GrdMain->model()->rowCount() != invoices) {
            std::fprintf(stderr, "the window shows %d rows instead of %d\n", form.GrdMain->model()->rowCount(), invoices);
            return 1;
        }
    }
    std::printf("%-52s %10.1f ms\n", "plain selects (invoices, values, customer names)", plainMs);
    std::printf("%-52s %10.1f ms\n", "list window opened with its first picture", openMs);
    std::printf("%-52s %10.1f ms\n", "scrolled to the last row", scrollMs);
    std::printf("statements run by the window: %d to open, %d to scroll\n", statements, scrollStatements);
    std::printf("window / plain selects: %.2f (goal <= 2)\n", openMs / plainMs);
    return 0;
}
