#include "modules/invoices/records/bankstatement.h"

#include "base/appcontext.h"
#include "base/codepagetext.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "rights/recordrights.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>
#include <set>

namespace beacon {

namespace {

constexpr int kMaxValue = 255;
// Where the value of a "ČSOB txt" key line begins (0-based): key and colon fill 18 characters.
constexpr int kValueColumn = 18;
const QString kRecordKey = QStringLiteral("Datum zaúčtování");

[[noreturn]] void Fail(int line, const QString& what)
{
    throw AbortError(QStringLiteral("Řádek %1: %2").arg(line).arg(what));
}

QString Fitted(const QString& text)
{
    return FitToCodePage(text.left(kMaxValue)).text.trimmed();
}

QStringList SplitLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

// A decimal amount: "." or "," as the decimal mark, an optional sign, blanks between thousands.
double ParseAmount(const QString& raw, int line)
{
    QString text = raw.trimmed();
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x00A0));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    double value = 0.0;
    bool plain = !text.isEmpty();
    for (QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char('+'))
            plain = false;
    }
    if (!plain || !Fmt().TryStrToFloat(text, value) || !std::isfinite(value) || std::fabs(value) >= 1e12)
        Fail(line, QStringLiteral("částka \"%1\" není číslo").arg(raw.trimmed().left(40)));
    return value;
}

// The counter account "number/bank": the number, and the bank code (an unknown code goes to the note).
void SplitAccount(const QString& text, StatementPayment& payment, QString& noteExtra)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        // Without a bank code the text is no account number the cash book could use.
        payment.account.clear();
        return;
    }
    payment.account = Fitted(text.left(slash));
    const QString bank = text.mid(slash + 1).trimmed();
    bool ok = false;
    const int code = bank.toInt(&ok);
    if (!bank.isEmpty() && ok && code > 0)
        payment.bankCode = code;
    else if (!bank.isEmpty())
        noteExtra = QStringLiteral("Banka: ") + Fitted(bank);
}

// --- "ČSOB txt" ---------------------------------------------------------------------------------

struct KeyLine
{
    QString key;
    QString value;
    bool isKey = false;
};

KeyLine ReadKeyLine(const QString& line)
{
    KeyLine result;
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return result;
    result.isKey = true;
    result.key = line.left(colon);
    // The value starts in the 19th column; a line that puts it nearer the colon still gives it.
    if (colon < kValueColumn && line.mid(colon + 1, kValueColumn - colon - 1).trimmed().isEmpty())
        result.value = line.mid(kValueColumn);
    else
        result.value = line.mid(colon + 1);
    result.value = result.value.left(kMaxValue).trimmed();
    return result;
}

} // namespace

QString DecodeStatement(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1250("windows-1250");
    return cp1250.isValid() ? cp1250.decode(bytes) : QString::fromLatin1(bytes);
}

QList<StatementPayment> ParseCsobText(const QString& text)
{
    const QStringList lines = SplitLines(text);
    QList<StatementPayment> payments;
    int i = 1; // the first line is the statement's heading
    while (i < lines.size()) {
        const KeyLine first = ReadKeyLine(lines[i]);
        if (!first.isKey || first.key != kRecordKey) {
            ++i;
            continue;
        }
        StatementPayment payment;
        payment.line = i + 1;
        int end = i + 1;
        while (end < lines.size()) {
            const KeyLine next = ReadKeyLine(lines[end]);
            if (next.isKey && next.key == kRecordKey)
                break;
            ++end;
        }
        // The keys of this payment only: a key it lacks is empty, never the next payment's.
        auto value = [&](const QString& key, int* where = nullptr) -> QString {
            for (int k = i + 1; k < end; ++k) {
                const KeyLine line = ReadKeyLine(lines[k]);
                if (line.isKey && line.key == key) {
                    if (where)
                        *where = k + 1;
                    return line.value;
                }
            }
            return QString();
        };
        payment.date = QDate::fromString(first.value, QStringLiteral("d.M.yyyy"));
        if (!payment.date.isValid())
            Fail(payment.line, QStringLiteral("datum \"%1\" není platné").arg(first.value.left(40)));
        int amountLine = 0;
        const QString amountText = value(QStringLiteral("Částka"), &amountLine);
        if (amountLine == 0)
            Fail(payment.line, QStringLiteral("platbě chybí částka"));
        const double amount = ParseAmount(amountText, amountLine);
        payment.amount = std::fabs(amount);
        payment.direction = amount >= 0 ? CashBook::Income : CashBook::Expense;
        payment.variableSymbol = Fitted(value(QStringLiteral("VS")));
        payment.constantSymbol = Fitted(value(QStringLiteral("KS")));
        payment.specificSymbol = Fitted(value(QStringLiteral("SS")));
        payment.operationText = Fitted(value(QStringLiteral("Označení operace")));
        QString bankNote;
        SplitAccount(value(QStringLiteral("Protiúčet")), payment, bankNote);
        payment.note = Fitted(value(QStringLiteral("Název protiúčtu"))) + QStringLiteral("\r\n")
                       + Fitted(value(QStringLiteral("Poznámka")));
        if (!bankNote.isEmpty())
            payment.note += QStringLiteral("\r\n") + bankNote;
        payments.append(payment);
        i = end;
    }
    return payments;
}

// --- "Interní sestava" --------------------------------------------------------------------------

namespace {

bool StartsInternalRecord(const QString& line)
{
    return line.size() > 3 && line.at(2) == QLatin1Char('/');
}

int OperationCode(const QString& code)
{
    static const struct
    {
        const char* code;
        int value;
    } table[] = {{"DWCOJB", 14}, {"DWITBJB", 2}, {"DDJPU", 15}, {"DWCARD", 5}, {"HDW", 9}, {"NPDW", 13}};
    for (const auto& row : table) {
        if (code == QLatin1String(row.code))
            return row.value;
    }
    return 0;
}

} // namespace

QList<StatementPayment> ParseCsobInternal(const QString& text)
{
    const QStringList lines = SplitLines(text);
    QList<StatementPayment> payments;
    int i = 1;
    while (i < lines.size() && !StartsInternalRecord(lines[i]))
        ++i;
    while (i < lines.size()) {
        int end = i + 1;
        while (end < lines.size() && !StartsInternalRecord(lines[end]))
            ++end;
        const QString& first = lines[i];
        StatementPayment payment;
        payment.line = i + 1;
        bool okYear = false, okMonth = false, okDay = false;
        const int year = first.mid(0, 2).toInt(&okYear);
        const int month = first.mid(3, 2).toInt(&okMonth);
        const int day = first.mid(6, 2).toInt(&okDay);
        payment.date = okYear && okMonth && okDay ? QDate(2000 + year, month, day) : QDate();
        if (!payment.date.isValid() || first.mid(0, 2).size() != 2)
            Fail(payment.line, QStringLiteral("datum \"%1\" není platné").arg(first.left(8)));
        const QString code = first.mid(28, 10).trimmed();
        const double amount = ParseAmount(first.mid(39, 10), payment.line);
        payment.amount = std::fabs(amount);
        payment.operationCode = OperationCode(code);
        auto tag = [&](const QString& name) -> QString {
            for (int k = i; k < end; ++k) {
                const int at = lines[k].indexOf(name);
                if (at >= 0) {
                    QString value = lines[k].mid(at + name.size()).left(kMaxValue);
                    const int tilde = value.indexOf(QLatin1Char('~'));
                    if (tilde >= 0)
                        value.truncate(tilde);
                    return Fitted(value);
                }
            }
            return QString();
        };
        // The tags are the bank's own field names in its file and must be matched as written:
        // VAR#, KON# and SPEC# are the variable, constant and specific symbols of the payment.
        const QString payer = tag(QStringLiteral("SCID#"));
        payment.direction = payer.isEmpty() ? CashBook::Expense : CashBook::Income;
        payment.variableSymbol = tag(QStringLiteral("VAR#"));
        payment.constantSymbol = tag(QStringLiteral("KON#"));
        payment.specificSymbol = tag(QStringLiteral("SPEC#"));
        payment.account = Fitted(payer + tag(QStringLiteral("RCID#")));
        const QString bank = tag(QStringLiteral("SINST#")) + tag(QStringLiteral("RINS#"));
        bool ok = false;
        const int bankCode = bank.toInt(&ok);
        if (ok && bankCode > 0)
            payment.bankCode = bankCode;
        payment.note = tag(QStringLiteral("71-1#")) + tag(QStringLiteral("71-2#"));
        if (!bank.isEmpty() && !(ok && bankCode > 0))
            payment.note += QStringLiteral(" Banka: ") + bank;
        payment.appendNote = true;
        payments.append(payment);
        i = end;
    }
    return payments;
}

QList<StatementPayment> ParseStatement(StatementFormat format, const QString& text)
{
    return format == StatementFormat::CsobText ? ParseCsobText(text) : ParseCsobInternal(text);
}

// --- import -------------------------------------------------------------------------------------

namespace {

// The idents of the documents a payment can be: same day booked, same direction, the same amount
// to half a haléř, and the same variable symbol when the payment has one.
QList<int> Candidates(TZelDBModel& connection, const StatementPayment& payment)
{
    TZelSelector s(&connection);
    QString sql = QStringLiteral(
                      "SELECT d.ident FROM penden d WHERE (d.sysgrp IS NULL OR d.sysgrp <> %1) "
                      "AND d.ident IN (SELECT refeid FROM parval WHERE reftbl = %2 AND syspar = %3 AND valdat >= :dayfrom AND valdat < :dayto) "
                      "AND d.ident IN (SELECT refeid FROM parval WHERE reftbl = %2 AND syspar = %4 AND valnum > :amountlow AND valnum < :amounthigh) "
                      "AND d.ident IN (SELECT refeid FROM parval WHERE reftbl = %2 AND syspar = %5 AND valnum = :direction)")
                      .arg(kRecycleGroup)
                      .arg(CashBook::TableCode)
                      .arg(CashBook::SysparBooked)
                      .arg(CashBook::SysparAmount)
                      .arg(CashBook::SysparDirection);
    TZelFields& params = s.GetParams();
    params.AddField(QStringLiteral("dayfrom"), zft_date)->SetAsDate(FormatSettings::FromQDate(payment.date));
    params.AddField(QStringLiteral("dayto"), zft_date)->SetAsDate(FormatSettings::FromQDate(payment.date.addDays(1)));
    params.AddField(QStringLiteral("amountlow"), zft_float)->SetAsFloat(payment.amount - 0.005);
    params.AddField(QStringLiteral("amounthigh"), zft_float)->SetAsFloat(payment.amount + 0.005);
    params.AddField(QStringLiteral("direction"), zft_integer)->SetAsInteger(payment.direction);
    if (!payment.variableSymbol.isEmpty()) {
        sql += QStringLiteral(" AND d.ident IN (SELECT refeid FROM parval WHERE reftbl = %1 AND syspar = %2 AND valstr = :vs)")
                   .arg(CashBook::TableCode)
                   .arg(CashBook::SysparVariableSymbol);
        params.AddField(QStringLiteral("vs"), zft_string)->SetAsString(payment.variableSymbol);
    }
    s.SQL << sql + QStringLiteral(" ORDER BY d.ident");
    s.Execute();
    QList<int> idents;
    for (int r = 0; r < s.Rows.Count(); ++r)
        idents.append(s.Rows.GetRow(r)->GetField(0)->GetAsInteger());
    return idents;
}

TQDMpendenItem* HeldDocument(TQDMpendenList& list, int ident)
{
    for (int k = 0; k < list.TSQLListObject::Count(); ++k) {
        auto* document = dynamic_cast<TQDMpendenItem*>(list.TSQLListObject::GetItem(k));
        if (document && !document->IsNew() && document->Ident() == ident)
            return document;
    }
    return nullptr;
}

void Fill(TQDMpendenItem& document, const StatementPayment& payment)
{
    document.BeginEdit();
    if (payment.appendNote && !payment.note.isEmpty()) {
        const QString present = document.Text(QStringLiteral("poznam"));
        // A statement imported again leaves the note as the first import made it.
        if (!present.contains(payment.note))
            document.SetValueText(QStringLiteral("poznam"), present + QStringLiteral("\r\n") + payment.note);
    }
    document.SetDate(QStringLiteral("datode"), payment.date);
    document.SetDate(QStringLiteral("datpri"), payment.date);
    document.SetNumber(QStringLiteral("privyd"), payment.direction);
    document.SetNumber(QStringLiteral("castka"), payment.amount);
    document.SetNumber(QStringLiteral("zpupla"), CashBook::Bank);
    document.SetValueText(QStringLiteral("kssymb"), payment.constantSymbol);
    document.SetValueText(QStringLiteral("vssymb"), payment.variableSymbol);
    document.SetValueText(QStringLiteral("sssymb"), payment.specificSymbol);
    if (payment.operationCode > 0)
        document.SetNumber(QStringLiteral("operac"), payment.operationCode);
    else if (!payment.operationText.isEmpty()) {
        if (TQDMparamsItem* operation = document.FindParam(QStringLiteral("operac")))
            operation->SetText(payment.operationText);
    }
    document.SetValueText(QStringLiteral("uctcis"), payment.account);
    if (payment.bankCode > 0)
        document.SetNumber(QStringLiteral("uctban"), payment.bankCode);
    document.EndEdit();
}

} // namespace

StatementImportResult ImportStatement(TQDMpendenList& list, const QList<StatementPayment>& payments)
{
    if (!list.Connection())
        throw std::logic_error("the cash book list has no connection");
    TZelDBModel& connection = *list.Connection();
    StatementImportResult result;
    std::vector<TQDMpendenItem*> added;
    std::vector<TQDMpendenItem*> touched;
    std::set<int> taken;
    try {
        RunInCallersBracket(connection, [&] {
            int position = 0;
            for (const StatementPayment& payment : payments) {
                TQDMpendenItem* document = nullptr;
                QList<int> candidates = Candidates(connection, payment);
                candidates.removeIf([&](int ident) { return taken.count(ident) > 0; });
                if (candidates.size() == 1) {
                    document = HeldDocument(list, candidates.front());
                    if (document) {
                        touched.push_back(document);
                    } else {
                        auto* loaded = static_cast<TQDMpendenItem*>(list.NewItem());
                        added.push_back(loaded);
                        loaded->SetModel(&connection);
                        try {
                            loaded->LoadById(candidates.front());
                            document = loaded;
                        } catch (const AbortError&) {
                            // One the user may not read is none to update.
                            added.pop_back();
                            list.FreeItem(loaded);
                        }
                    }
                }
                if (document) {
                    taken.insert(document->Ident());
                    ++result.updated;
                } else {
                    document = &list.AddDocument();
                    added.push_back(document);
                    document->BeginEdit();
                    document->SetNumber(QStringLiteral("zaucto"), CashBook::NotPosted);
                    if (!payment.appendNote)
                        document->SetValueText(QStringLiteral("poznam"), payment.note);
                    document->EndEdit();
                    ++result.added;
                }
                Fill(*document, payment);
                // The internal report marks what it imported in the list.
                if (payment.appendNote)
                    document->SetSelected(true);
                document->Save();
                if (document->Ident() > 0)
                    taken.insert(document->Ident());
                list.Notify(QStringLiteral("Import výpisu"), ++position, static_cast<int>(payments.size()));
            }
        });
    } catch (...) {
        for (TQDMpendenItem* document : added)
            list.FreeItem(document);
        for (TQDMpendenItem* document : touched) {
            try {
                document->LoadById(document->Ident());
            } catch (const AbortError& e) {
                WriteLog(QStringLiteral("Doklad %1 nelze znovu načíst: %2").arg(document->Ident()).arg(e.message()));
            }
        }
        throw;
    }
    return result;
}

StatementImportResult ImportStatementFile(TQDMpendenList& list, StatementFormat format, const QString& path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.size() > MaxStatementFileSize)
        throw AbortError(QStringLiteral("Soubor výpisu %1 je příliš velký (%2 MB); výpis banky má nejvýše %3 MB.")
                             .arg(info.fileName())
                             .arg(info.size() / (1024 * 1024))
                             .arg(MaxStatementFileSize / (1024 * 1024)));
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("Soubor výpisu %1 nelze otevřít: %2").arg(path, file.errorString()));
    const QString text = DecodeStatement(file.read(MaxStatementFileSize + 1));
    const QList<StatementPayment> payments = ParseStatement(format, text);
    if (payments.isEmpty())
        throw AbortError(QStringLiteral("Soubor %1 neobsahuje žádnou platbu ve zvoleném formátu.").arg(info.fileName()));
    return ImportStatement(list, payments);
}

} // namespace beacon
