#include "modules/invoices/records/numberseries.h"

#include "db/dbmodel.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace beacon {

namespace {

// The longest single wait before the highest number is read again.
constexpr int kLongestWaitMs = 32;

// The highest number of the series stored so far (committed by others, or written in this
// connection's own bracket); 0 for a series without a row.
int HighestNumber(TZelDBModel& connection, int evirok, int secpor, int typobj)
{
    TZelSelector selector(&connection);
    selector.SQL << QStringLiteral(
        "SELECT MAX(poradi) AS poradi FROM cispor WHERE typobj = :typobj AND secpor = :secpor AND evirok = :evirok");
    TZelFields& params = selector.GetParams();
    params.AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(typobj);
    params.AddField(QStringLiteral("secpor"), zft_integer)->SetAsInteger(secpor);
    params.AddField(QStringLiteral("evirok"), zft_integer)->SetAsInteger(evirok);
    selector.Execute();
    return selector.Rows.IsEmpty() ? 0 : IntegerOrZero(selector.Rows.GetRow(0), QStringLiteral("poradi"));
}

} // namespace

QString TQDMcisporItem::GetTableName() const
{
    return QStringLiteral("cispor");
}

int TQDMcisporItem::NextNumber(int evirok, int secpor, int typobj)
{
    TZelDBModel* connection = Connection();
    if (!connection)
        throw std::logic_error("TQDMcisporItem::NextNumber needs a connection");
    const auto setColumn = [this](const char* name, int value) {
        TZelField* field = FieldByName(QLatin1String(name));
        if (!field)
            throw AbortError(QStringLiteral("Tabulka cispor nemá sloupec %1").arg(QLatin1String(name)));
        field->SetAsInteger(value);
    };
    const QDeadlineTimer deadline(HeldLimit);
    int longestWaitMs = 1;
    for (;;) {
        const int number = HighestNumber(*connection, evirok, secpor, typobj) + 1;
        InitNew();
        BeginEdit();
        SetNew(true);
        setColumn("evirok", evirok);
        setColumn("secpor", secpor);
        setColumn("typobj", typobj);
        setColumn("poradi", number);
        EndEdit();
        try {
            Save();
            return number;
        } catch (const WriteConflictError& e) {
            // Another client stored this number, or holds it in a transaction still open: read
            // the highest number again once that one has had a moment to end. The waits are
            // random so that two clients that collided do not collide again in step.
            if (deadline.hasExpired()) {
                throw AbortError(QStringLiteral("Číslo dokladu se nepodařilo přidělit: číselnou řadu právě "
                                                "používá jiný uživatel. Zkuste to prosím znovu.\r\n") +
                                 e.message());
            }
            const int waitMs = int(QRandomGenerator::global()->bounded(longestWaitMs)) + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            longestWaitMs = std::min(longestWaitMs * 2, kLongestWaitMs);
        }
    }
}

QString ZeroPaddedNumber(qint64 number, int width)
{
    if (number < 0)
        throw std::invalid_argument("ZeroPaddedNumber takes a number of 0 or more");
    QString digits = QString::number(number);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), u'0'));
    return digits;
}

QString FormatDocumentNumber(const QString& prefix, int year, qint64 number)
{
    return prefix + QString::number(year) + u'-' + ZeroPaddedNumber(number, 3);
}

} // namespace beacon
