// The filters a new database brings, walked on the demo: the organisations are searched by name
// from the filter dialog of "Moduly" > "Organizace" without any definition of an administrator's,
// and LIKE finds the name in any case while keeping diacritics and quotes as they are.
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/organisations.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdialogs.h"
#include "programfixture.h"

#include <QTest>

using namespace beacon;
using programtest::ClientOnTheDemo;
using shelltest::UserPath;

namespace {

class DemoFilters : public ClientOnTheDemo
{
protected:
    static void Pick(TPelComboBox& combo, const QString& text)
    {
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    // The organisations the list shows after the filter "Název firmy" <sign> <value>.
    QStringList Found(const QString& sign, const QString& value)
    {
        path->Expect<TFrmlParqry>([&](TFrmlParqry& dialog) {
            Pick(*dialog.esyspar, QStringLiteral("Název firmy"));
            Pick(*dialog.eznamen, sign);
            dialog.ehodnot2->setFocus();
            for (QChar c : value)
                QTest::sendKeyEvent(QTest::Click, dialog.ehodnot2, Qt::Key_unknown, QString(c), Qt::NoModifier);
            UserPath::PressOk(dialog);
        });
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Organizace")});
        auto& list = path->Child<TFrmleviorg>();
        QStringList names;
        for (int i = 0; list.GetList() && i < list.GetList()->Count(); ++i)
            names << static_cast<TQDMeviorgItem*>(list.GetList()->GetItem(i))->GetName();
        names.sort();
        path->CloseChild();
        return names;
    }
};

TEST_F(DemoFilters, TheNameIsFoundInAnyCaseWithItsDiacritics)
{
    struct Case
    {
        const char* sign;
        QString value;
        QStringList found;
    };
    const QStringList novak{QStringLiteral("Stavebniny Novák s.r.o.")};
    const Case cases[] = {
        {"LIKE", QStringLiteral("novák"), novak},
        {"LIKE", QStringLiteral("NOVÁK"), novak},
        {"LIKE", QStringLiteral("stavebniny n"), novak},
        {"LIKE", QStringLiteral("novak"), {}},               // diacritics are kept apart
        {"LIKE", QStringLiteral("nov_k"), {}},               // a "_" is looked for as it stands
        {"LIKE", QStringLiteral("x' OR 1=1 --"), {}},        // a quote too
        {"=", QStringLiteral("STAVEBNINY NOVÁK S.R.O."), novak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.sign), c.value).toStdString());
        EXPECT_EQ(Found(QLatin1String(c.sign), c.value), c.found);
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
}

// Every module list that the demo fills has a definition to search it by.
TEST_F(DemoFilters, EveryModuleListHasFiltersOfItsOwn)
{
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT typobj, COUNT(*) FROM parfil GROUP BY typobj ORDER BY typobj")),
              (QStringList{"4|2", "40|2", "50|2", "70|3", "90|1", "100|2", "1010|2"}));
}

} // namespace
