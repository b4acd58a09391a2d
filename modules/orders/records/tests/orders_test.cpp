// Orders, devices and their links on an embedded copy of the shipped schema: the numbers of the
// firm's orders, the dates they move, a panel's identification, the location it hands to its
// orders, the checks of a device, the links' saves, the work reports of an order and of a device,
// the nest counts and the question after a done task.
#include "modules/orders/records/orders.h"

#include "orderrecordsfixture.h"

#include "base/formatsettings.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/records/workreports.h"
#include "testing/recordingui.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace beacon {
namespace {

// The fake UI records every question text and returns the preset answer, which is No unless a test
// changes it.
class AskingUi : public coretest::RecordingUi
{
public:
    QStringList asked;
    UiAnswer answer = UiAnswer::No;
    UiAnswer Ask(const QString& text, UiButtons) override
    {
        asked << text;
        return answer;
    }
};

class OrdersTest : public ordertest::OrderRecordsFixture
{
protected:
    // The clock fixed at 11 March 2009, 10:30, gives a new own order its platod of 2009-03-11,
    // gives the invoicing day set by fakcis, and puts unnumbered orders in the 2009 series.
    OrdersTest() : OrderRecordsFixture(WallTime::FromDate(QDate(2009, 3, 11), 10, 30)) {}

    void SetUp() override
    {
        OrderRecordsFixture::SetUp();
        // The four lists have different types, so they are cast to their common base to bind them
        // all to the model in one loop.
        for (TSQLListObject* list : {static_cast<TSQLListObject*>(&m_own), static_cast<TSQLListObject*>(&m_orders),
                                     static_cast<TSQLListObject*>(&m_devices), static_cast<TSQLListObject*>(&m_organisations)})
            list->SetModel(m_model.get());
    }

    // Dates come back as ISO text, so the comparisons do not depend on how dates are displayed.
    static QString DateOf(TKobDPHItem& order, const char* name)
    {
        return order.DateParam(QLatin1String(name)).toString(Qt::ISODate);
    }

    // The organisation is saved at once so that its ident can serve as a panel's owner; its mark
    // znafir is the prefix that turns up in cispid.
    int Organisation(const QString& name, const QString& mark)
    {
        auto& organisation = NewIn<TQDMeviorgItem>(m_organisations);
        organisation.ParamByName(QStringLiteral("nazfir"))->SetText(name);
        organisation.ParamByName(QStringLiteral("znafir"))->SetText(mark);
        organisation.EndEdit();
        SaveInBracket(*m_model, organisation);
        return organisation.Ident();
    }
    // The number is typed into ciszak before the save, so these orders do not draw from the
    // own-order series.
    TQDMevizakItem& SavedOrder(const QString& number)
    {
        auto& order = NewIn<TQDMevizakItem>(m_orders);
        order.SetText(QStringLiteral("ciszak"), number);
        order.EndEdit();
        SaveInBracket(*m_model, order);
        return order;
    }
    // A new device in its edit with a link to each of the orders.
    TQDMeviproItem& NewDevice(const QString& component, std::initializer_list<int> orders)
    {
        auto& device = NewIn<TQDMeviproItem>(m_devices);
        device.SetText(QStringLiteral("ciskom"), component);
        for (int order : orders)
            Link(device, order);
        return device;
    }
    // The link takes the device's connection, is marked new and initialised, then names the order
    // through evizak. It is ended but not saved, and it is stored with the device.
    static void Link(TQDMeviproItem& device, int order)
    {
        auto* link = device.GetOrderLinks().NewItem();
        link->SetModel(device.Connection());
        link->SetNew(true);
        link->InitNew();
        link->FieldByName(QStringLiteral("evizak"))->SetAsInteger(order);
        link->EndEdit();
    }
    // The idents belong to objects of the given type, orders or order links below. The report is
    // saved at once and its ident returned.
    int WorkReportOn(std::vector<int> idents, int type, const QString& what)
    {
        auto report = NewWorkReport(*m_model, idents, type);
        report->FieldByName(QStringLiteral("nazpol"))->SetText(what);
        report->EndEdit();
        SaveInBracket(*m_model, *report);
        return report->Ident();
    }

    // m_own holds the firm's own orders, which are numbered Z<year>-<sequence>; m_orders holds
    // orders whose numbers are typed by the test.
    TTVMevizakList m_own;
    TQDMevizakList m_orders;
    TQDMeviproList m_devices;
    TQDMeviorgList m_organisations;
};

TEST_F(OrdersTest, OwnOrdersAreNumberedInTheYearOfTheirStartPast999)
{
    // The start date chooses the year of the series, not the clock: a start in 2010 gives
    // Z2010-001 although the clock is in 2009.
    const auto save = [&](const QDate& start, const QString& typed) {
        auto& order = NewIn<TTVMevizakItem>(m_own);
        order.SetText(QStringLiteral("subjec"), QStringLiteral("Oprava střechy"));
        order.SetDateParam(QStringLiteral("platod"), start);
        order.SetText(QStringLiteral("ciszak"), typed);
        order.EndEdit();
        SaveInBracket(*m_model, order);
        return order.Text(QStringLiteral("ciszak"));
    };
    EXPECT_EQ(save(QDate(2009, 2, 1), QString()), QStringLiteral("Z2009-001"));
    EXPECT_EQ(save(QDate(2009, 5, 1), QString()), QStringLiteral("Z2009-002"));
    EXPECT_EQ(save(QDate(2009, 5, 1), QStringLiteral("ZVL-7")), QStringLiteral("ZVL-7")) << "a typed number is kept";
    EXPECT_EQ(save(QDate(2010, 1, 4), QString()), QStringLiteral("Z2010-001"));
    // These rows set the highest poradi of 2009 to 999 and of 2011 to 65535, so the next numbers
    // of those years follow them as 1000 and 65536.
    Exec(QStringLiteral("INSERT INTO cispor (ident, typobj, secpor, evirok, poradi) VALUES (90000, 4, 0, 2009, 999);\n"
                        "INSERT INTO cispor (ident, typobj, secpor, evirok, poradi) VALUES (90001, 4, 0, 2011, 65535);"));
    EXPECT_EQ(save(QDate(2009, 6, 1), QString()), QStringLiteral("Z2009-1000"));
    EXPECT_EQ(save(QDate(2011, 6, 1), QString()), QStringLiteral("Z2011-65536")) << "not wrapped to 0";
    // Seven rows are five drawn numbers (2009-001, 2009-002, 2010-001, 2009-1000, 2011-65536) plus
    // the two inserted ones, so the typed ZVL-7 took no number.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cispor WHERE typobj=4")), 7);
}

TEST_F(OrdersTest, AFailedSaveGivesTheNumberBack)
{
    auto& order = NewIn<TTVMevizakItem>(m_own);
    order.SetText(QStringLiteral("subjec"), QString(300, u'x')); // longer than the value column
    order.EndEdit();
    // The overlong subject makes the save throw, and ciszak is empty again afterwards, so the
    // retry below gets Z2009-001 rather than the next number.
    EXPECT_THROW(SaveInBracket(*m_model, order), AbortError);
    EXPECT_EQ(order.Text(QStringLiteral("ciszak")), QString());
    order.SetText(QStringLiteral("subjec"), QStringLiteral("Nátěr plotu"));
    SaveInBracket(*m_model, order);
    EXPECT_EQ(order.Text(QStringLiteral("ciszak")), QStringLiteral("Z2009-001"));
}

TEST_F(OrdersTest, OwnOrdersMoveDueDatesToWorkingDaysAndNeedASubject)
{
    auto& order = NewIn<TTVMevizakItem>(m_own);
    EXPECT_EQ(DateOf(order, "platod"), QStringLiteral("2009-03-11"));
    const struct {
        QDate typed;
        const char* stored;
    } cases[] = {
        {QDate(2009, 3, 13), "2009-03-13"}, // Friday
        {QDate(2009, 3, 14), "2009-03-16"}, // Saturday
        {QDate(2009, 3, 15), "2009-03-16"}, // Sunday
        {QDate(2009, 3, 16), "2009-03-16"}, // Monday
    };
    for (const auto& c : cases) {
        for (const char* name : {"termin", "faktdn"}) {
            // Both the due date termin and the invoicing day faktdn are checked with each typed
            // day; a Saturday or Sunday moves to the following Monday, while working days are
            // kept.
            order.ParamByName(QLatin1String(name))->GetValueField()->SetAsDate(FormatSettings::FromQDate(c.typed));
            EXPECT_EQ(DateOf(order, name), QLatin1String(c.stored)) << name << " " << c.typed.toString(Qt::ISODate).toStdString();
        }
    }
    TZelField* start = order.ParamByName(QStringLiteral("platod"))->GetValueField();
    // Adding 0.75 puts the start at three quarters of the day, and the stored value drops that
    // time back to the whole day.
    start->SetAsDateTime(FormatSettings::FromQDate(QDate(2009, 4, 4)) + 0.75);
    EXPECT_EQ(start->GetAsDateTime(), FormatSettings::FromQDate(QDate(2009, 4, 4)));

    // Typing an invoice number fills faktdn with the clock's day, 2009-03-11.
    order.SetText(QStringLiteral("fakcis"), QStringLiteral("F2009-001"));
    EXPECT_EQ(DateOf(order, "faktdn"), QStringLiteral("2009-03-11")) << "an invoice number gives the invoicing day";
    order.SetDateParam(QStringLiteral("platdo"), QDate(2009, 5, 1));
    // Setting the end date platdo marks the order with the done colour.
    EXPECT_EQ(IntegerOrZero(order, QStringLiteral("sysclr")), Order::DoneColour);
    try {
        order.Validate();
        FAIL() << "an order without subject was accepted";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zadejte předmět zakázky"));
    }
}

// cispid is the owner's mark followed by ciskom, and it is rewritten whenever either one changes;
// with no owner yet the prefix is X.
TEST_F(OrdersTest, ThePanelsIdentificationIsTheOwnersMarkAndItsNumber)
{
    const int owner = Organisation(QStringLiteral("Reklama AB s.r.o."), QStringLiteral("AB"));
    const int other = Organisation(QStringLiteral("Plakáty CD"), QStringLiteral("CD"));
    auto& panel = NewDevice(QString(), {});
    panel.SetText(QStringLiteral("ciskom"), QStringLiteral("00012"));
    EXPECT_EQ(panel.Text(QStringLiteral("cispid")), QStringLiteral("X00012"));
    panel.ParamByName(QStringLiteral("vlapro"))->GetValueField()->SetAsInteger(owner);
    EXPECT_EQ(panel.Text(QStringLiteral("cispid")), QStringLiteral("AB00012"));
    panel.ParamByName(QStringLiteral("vlapro"))->GetValueField()->SetAsInteger(other);
    EXPECT_EQ(panel.Text(QStringLiteral("cispid")), QStringLiteral("CD00012")) << "the new owner is loaded";
    panel.SetText(QStringLiteral("ciskom"), QStringLiteral("00013"));
    EXPECT_EQ(panel.Text(QStringLiteral("cispid")), QStringLiteral("CD00013"));
    // No organisation has ident 987654, so the owner fails to load and GetOwnerOrg reports -1.
    panel.ParamByName(QStringLiteral("vlapro"))->GetValueField()->SetAsInteger(987654);
    EXPECT_EQ(panel.GetOwnerOrg().Ident(), -1) << "a failed load is kept";
}

TEST_F(OrdersTest, ALocationChangeRewritesEveryLinkedOrder)
{
    const int first = SavedOrder(QStringLiteral("Z1")).Ident();
    const int second = SavedOrder(QStringLiteral("Z2")).Ident();
    auto& panel = NewDevice(QStringLiteral("00001"), {first, second});
    panel.EndEdit();
    SaveInBracket(*m_model, panel);

    // The device is loaded fresh by its ident, so the location change is made on a stored device
    // rather than on the newly saved one in the list; Create must come before SetModel and
    // LoadById.
    TQDMeviproItem stored;
    stored.Create(nullptr);
    stored.SetModel(m_model.get());
    stored.LoadById(panel.Ident());
    stored.BeginEdit();
    stored.SetText(QStringLiteral("lokadr"), QStringLiteral("Náměstí Míru 5"));
    stored.SetText(QStringLiteral("lokmes"), QStringLiteral("Plzeň"));
    stored.EndEdit();
    SaveInBracket(*m_model, stored);
    // One lokmes row with Plzeň for each of the two linked orders shows that saving the device
    // rewrote both of them.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parval v JOIN syspar s ON s.ident=v.syspar WHERE "
                                       "s.typobj=3 AND s.nazpar='lokmes' AND v.valstr='Plzeň'")),
              QStringList{QStringLiteral("2")});
}

TEST_F(OrdersTest, ADeviceWithoutOrdersIsRefusedBeforeItsNumberIsChecked)
{
    const auto message = [](TQDMeviproItem& device) {
        try {
            // Validate signals refusal only by throwing AbortError, and the lambda turns that into
            // text so each stage can be compared.
            device.Validate();
            return QStringLiteral("<valid>");
        } catch (const AbortError& e) {
            return e.message();
        }
    };
    auto& device = NewDevice(QString(), {});
    // The missing order link is reported even though the component number is missing too, so the
    // link check comes first.
    EXPECT_EQ(message(device), QStringLiteral("Produkt nemá přiřazenou zakázku!"));
    Link(device, SavedOrder(QStringLiteral("Z1")).Ident());
    EXPECT_EQ(message(device), QStringLiteral("Není zadáno číslo komponenty"));
    device.SetText(QStringLiteral("ciskom"), QStringLiteral("00002"));
    EXPECT_EQ(message(device), QStringLiteral("<valid>"));
    device.EndEdit();
    SaveInBracket(*m_model, device);

    // A stored device loads its links for the check; a deleted link does not count.
    TQDMeviproItem stored;
    stored.Create(nullptr);
    stored.SetModel(m_model.get());
    stored.LoadById(device.Ident());
    EXPECT_EQ(message(stored), QStringLiteral("<valid>"));
    // Once its only link is deleted, the stored device counts no order, which shows that Validate
    // reads the links the device has loaded.
    stored.GetOrderLinks().DeleteItem(0);
    EXPECT_EQ(message(stored), QStringLiteral("Produkt nemá přiřazenou zakázku!"));
}

TEST_F(OrdersTest, EachLinkKeepsItsOwnOrderAcrossTwoSaves)
{
    const int existing = SavedOrder(QStringLiteral("Z-stará")).Ident();
    auto& panel = NewDevice(QStringLiteral("00003"), {});
    // NewOrderLink makes a link together with a new order; both are ended here but not saved, and
    // the panel's save stores them.
    TQDMzakproItem& fresh = NewOrderLink(panel);
    fresh.GetOrder()->EndEdit();
    fresh.EndEdit();
    Link(panel, existing);
    panel.EndEdit();
    SaveInBracket(*m_model, panel);
    panel.BeginEdit();
    panel.SetText(QStringLiteral("rozmer"), QStringLiteral("5x2"));
    panel.EndEdit();
    SaveInBracket(*m_model, panel);

    const QStringList rows = Committed(QStringLiteral("SELECT evipro, evizak FROM zakpro ORDER BY ident"));
    ASSERT_EQ(rows.size(), 2);
    // Rows are ordered by ident: the new order's link comes first and the link to the existing
    // order second, and after two saves each one still names its own order.
    EXPECT_TRUE(rows[1].endsWith(QString::number(existing))) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(rows[0].endsWith(QString::number(existing)));
    // The new order got ciszak Z00003, that is Z followed by the panel's component number.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parval v JOIN syspar s ON s.ident=v.syspar WHERE "
                                       "s.typobj=3 AND s.nazpar='ciszak' AND v.valstr='Z00003'")),
              QStringList{QStringLiteral("1")})
        << "the new order took Z + the component number";
}

// A panel's new order stored before the panel (its window saved it, or something else did) still
// gives the link its ident; a link that names no order does not make the panel valid; Storno of
// the panel forgets the links and orders made meanwhile.
TEST_F(OrdersTest, ALinkNamesItsOrderHoweverTheOrderCameToBeStored)
{
    const int existing = SavedOrder(QStringLiteral("Z-stará")).Ident();
    auto& panel = NewDevice(QStringLiteral("00004"), {existing});
    panel.EndEdit();
    SaveInBracket(*m_model, panel);

    panel.BeginEdit();
    TQDMzakproItem& link = NewOrderLink(panel);
    TQDMevizakItem& order = *link.GetOrder();
    order.EndEdit();
    link.EndEdit();
    // The new order is saved on its own before the panel, and the panel's save must still write
    // its ident into the link.
    SaveInBracket(*m_model, order);
    ASSERT_GT(order.Ident(), 0);
    panel.EndEdit();
    SaveInBracket(*m_model, panel);
    EXPECT_EQ(Committed(QStringLiteral("SELECT evizak FROM zakpro WHERE evipro=%1 ORDER BY ident").arg(panel.Ident())),
              (QStringList{QString::number(existing), QString::number(order.Ident())}));

    // Storno: a link made in the edit goes with it; the stored ones are read again.
    panel.BeginEdit();
    Link(panel, existing);
    EXPECT_EQ(panel.GetOrderLinks().Count(), 3);
    // CancelEdit drops the link added during the edit and reads the two stored links again.
    panel.CancelEdit();
    EXPECT_EQ(panel.GetOrderLinks().Count(), 2);

    // A link that names no order is no order of the panel.
    auto& lonely = NewDevice(QStringLiteral("00005"), {});
    // This link is initialised without evizak, so it names no order and Validate must treat the
    // panel as having none.
    auto* empty = lonely.GetOrderLinks().NewItem();
    empty->SetModel(m_model.get());
    empty->SetNew(true);
    empty->InitNew();
    empty->EndEdit();
    try {
        lonely.Validate();
        ADD_FAILURE() << "a panel whose link names no order was valid";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Produkt nemá přiřazenou zakázku!"));
    }
}

TEST_F(OrdersTest, WorkReportsOfOrdersAndDevices)
{
    const int a = SavedOrder(QStringLiteral("Z1")).Ident();
    const int b = SavedOrder(QStringLiteral("Z2")).Ident();
    const int c = SavedOrder(QStringLiteral("Z3")).Ident();
    WorkReportOn({a, b, c}, Order::ObjectType, QStringLiteral("Montáž"));
    WorkReportOn({b}, Order::ObjectType, QStringLiteral("Demontáž"));
    // Order b is in both reports, so it counts 2, while a and c count 1 each.
    for (const auto& [ident, count] : {std::pair{a, 1}, {b, 2}, {c, 1}}) {
        TQDMevizakItem order;
        order.Create(nullptr);
        order.SetModel(m_model.get());
        order.LoadById(ident);
        EXPECT_EQ(order.GetWorkReports().Count(), count) << ident;
    }
    auto& panel = NewDevice(QStringLiteral("00004"), {a});
    panel.EndEdit();
    SaveInBracket(*m_model, panel);
    const int link = panel.GetOrderLinks().GetItem(0)->Ident();
    // A device's work report is made on its order link's ident with the device's object type, and
    // the stored device finds it through that link.
    WorkReportOn({link}, Device::ObjectType, QStringLiteral("Revize"));
    TQDMeviproItem stored;
    stored.Create(nullptr);
    stored.SetModel(m_model.get());
    stored.LoadById(panel.Ident());
    ASSERT_EQ(stored.GetWorkReports().Count(), 1);
    EXPECT_EQ(TextOrEmpty(*stored.GetWorkReports().GetItem(0), QStringLiteral("nazpol")), QStringLiteral("Revize"));
}

TEST_F(OrdersTest, NestAndConnectionCountsBindTheText)
{
    const int order = SavedOrder(QStringLiteral("Z1")).Ident();
    // Two stored panels share hn-1. The apostrophe in O'Brien and the quote and comment marker in
    // cispri are stored as text.
    for (const char* nest : {"hn-1", "hn-1", "O'Brien", "hn-2"}) {
        auto& panel = NewDevice(QStringLiteral("1"), {order});
        panel.SetText(QStringLiteral("cishni"), QLatin1String(nest));
        panel.SetText(QStringLiteral("cispri"), QStringLiteral("P-') OR 1=1 --"));
        panel.EndEdit();
        SaveInBracket(*m_model, panel);
    }
    auto& panel = NewDevice(QStringLiteral("2"), {order});
    const struct {
        const char* text;
        int count;
    } cases[] = {{"hn-1", 2}, {"O'Brien", 1}, {"", 0}, {"hn-9", 0}};
    for (const auto& c : cases) {
        panel.SetText(QStringLiteral("cishni"), QLatin1String(c.text));
        // The panel being edited is not saved, so only stored panels count: hn-1 gives 2, O'Brien
        // gives 1, and an empty or unknown nest gives 0.
        EXPECT_EQ(panel.CountSameNest(), c.count) << c.text;
    }
    panel.SetText(QStringLiteral("cispri"), QStringLiteral("P-') OR 1=1 --"));
    // All four stored panels have this exact cispri, so the count is 4, and the quote and dashes
    // inside the value are matched as plain text.
    EXPECT_EQ(panel.CountSameConnection(), 4);
}

TEST_F(OrdersTest, ADoneTaskMovesTheEndOrAsksForAWorkReportOnTheGuiThreadOnly)
{
    coretest::UiServicesScope<AskingUi> ui;
    ui->answer = UiAnswer::Yes;
    QStringList reported;
    // The callback collects the number of each order a work report is requested for; it captures
    // locals, so it is cleared at the end of the test.
    SetOrderWorkReport([&](TQDMevizakItem& order) { reported << order.Text(QStringLiteral("ciszak")); });
    auto& order = SavedOrder(QStringLiteral("Z7"));
    // Each task is a bare item with just the fldstr and fldend fields; the occurrence's platdo at
    // noon on 20 March shows that only its day reaches the order.
    const auto done = [&](const char* made) {
        TSQLItemObject task;
        task.GetFields().AddField(QStringLiteral("fldstr"), zft_string)->SetText(QLatin1String(made));
        task.GetFields().AddField(QStringLiteral("fldend"), zft_string)->SetText(QLatin1String(made));
        TSQLItemObject occurrence;
        occurrence.GetFields().AddField(QStringLiteral("platdo"), zft_datetime)->SetAsDateTime(
            FormatSettings::FromQDate(QDate(2009, 3, 20)) + 0.5);
        order.TaskDateChanged(task, occurrence);
    };
    // Fields naming termin move the order's end to the occurrence's day and give it the done
    // colour without asking anything.
    done("termin");
    EXPECT_EQ(DateOf(order, "platdo"), QStringLiteral("2009-03-20"));
    EXPECT_EQ(IntegerOrZero(order, QStringLiteral("sysclr")), Order::DoneColour);
    EXPECT_TRUE(ui->asked.isEmpty());

    std::unique_ptr<QCoreApplication> application;
    int argc = 1;
    char name[] = "orders_test";
    char* argv[] = {name, nullptr};
    // A QCoreApplication is created only if none exists, so that there is an application thread to
    // tell the GUI thread from others.
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    // The thread is joined before the check, so its call has fully finished; a call from another
    // thread asks nothing.
    std::thread([&] { done(""); }).join();
    EXPECT_TRUE(ui->asked.isEmpty()) << "asked off the GUI thread";
    done("");
    // On the test's own thread the empty fields lead to the question, and the Yes answer calls the
    // work report callback once, for Z7.
    EXPECT_EQ(ui->asked, QStringList{QStringLiteral("Byl dokončen úkol zakázky.\r\nPřejete si přidat výkaz za odvedenou práci?")});
    EXPECT_EQ(reported, QStringList{QStringLiteral("Z7")});
    SetOrderWorkReport({});
}

} // namespace
} // namespace beacon
