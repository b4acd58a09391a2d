// Storno undoes, walked from the main window on the demo: a record opened from its list, changed
// in its dialog and cancelled shows its stored values in the list and when opened again, and a
// later OK stores only what is on screen then; a date typed wrong does not keep Storno from
// closing the dialog.
#include "modules/assets/forms/assetforms.h"
#include "shell/forms/filterdialogs.h"
#include "shell/forms/frmlparams.h"
#include "programfixture.h"

#include <QLineEdit>
#include <QTest>

using namespace beacon;
using programtest::ClientOnTheDemo;
using shelltest::UserPath;

namespace {

class Storno : public ClientOnTheDemo
{
protected:
    // The small-assets list with the first card under the cursor.
    TFrmlParams& OpenAssets()
    {
        path->Expect<TFrmlParqry>(UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("DHIM")});
        auto& list = path->Child<TFrmlParams>();
        list.GrdMain->SetActiveRow(1);
        return list;
    }

    int ActiveIdent(TFrmlParams& list) const { return list.ActiveRecord() ? list.ActiveRecord()->Ident() : 0; }

    QString StoredName(int ident) const
    {
        return path->Value(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar "
                                          "WHERE s.typobj=100 AND s.nazpar='nazvyr' AND p.refeid=%1")
                               .arg(ident));
    }
};

TEST_F(Storno, ACancelledChangeLeavesTheListAndTheStoredRecordAsTheyWere)
{
    TFrmlParams& list = OpenAssets();
    const int ident = ActiveIdent(list);
    ASSERT_GT(ident, 0);
    const QString stored = StoredName(ident);
    ASSERT_FALSE(stored.isEmpty());

    path->Expect<TFrmiEvihimItem>([](TFrmiEvihimItem& dialog) {
        UserPath::Type(dialog, QStringLiteral("enazvyr"), QStringLiteral("Zrušený název"));
        UserPath::PressCancel(dialog);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(list.GrdMain->ParamText(list.ActiveRecord(), QStringLiteral("nazvyr")), stored)
        << "the list shows the cancelled text";
    path->Reopen<TFrmiEvihimItem>(100, ident, [&](TFrmiEvihimItem& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("enazvyr"))->text(), stored);
    });

    // OK now stores what the dialog shows, and only that.
    path->Expect<TFrmiEvihimItem>([](TFrmiEvihimItem& dialog) {
        UserPath::Type(dialog, QStringLiteral("evyrcis"), QStringLiteral("NOVÉ-1"));
        UserPath::PressOk(dialog);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(StoredName(ident), stored);
    EXPECT_EQ(path->Value(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar "
                                         "WHERE s.typobj=100 AND s.nazpar='vyrcis' AND p.refeid=%1")
                              .arg(ident)),
              QStringLiteral("NOVÉ-1"));
}

TEST_F(Storno, ClosesTheDialogOverADateTypedWrong)
{
    TFrmlParams& list = OpenAssets();
    const int ident = ActiveIdent(list);
    const QStringList before = path->Rows(QStringLiteral("SELECT syspar, valstr, valnum, valdat FROM parval WHERE reftbl=10 "
                                                         "AND refeid=%1 ORDER BY syspar")
                                              .arg(ident));
    path->Expect<TFrmiEvihimItem>([](TFrmiEvihimItem& dialog) {
        UserPath::Type(dialog, QStringLiteral("edatpor"), QStringLiteral("31.2.20x"));
        UserPath::PressCancel(dialog);
    });
    path->Click(list.bEdit);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT syspar, valstr, valnum, valdat FROM parval WHERE reftbl=10 AND refeid=%1 "
                                        "ORDER BY syspar")
                             .arg(ident)),
              before);
}

} // namespace
