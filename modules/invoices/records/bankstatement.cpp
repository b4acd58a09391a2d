#include "modules/invoices/records/bankstatement.h"

#include "modules/money/records/moneyrounding.h"

#include "base/appcontext.h"
#include "base/codepagetext.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "rights/recordrights.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace beacon {

namespace {

constexpr int kMaxValue = 255;
// Where the value of a "ČSOB txt" key line begins (0-based): key and colon fill 18 characters.
constexpr int kValueColumn = 18;
const QString kRecordKey = QStringLiteral("Datum zaúčtování");
// The keys of a payment besides its first line.
const QStringList kPaymentKeys = {QStringLiteral("Částka"),           QStringLiteral("VS"),
                                  QStringLiteral("KS"),               QStringLiteral("SS"),
                                  QStringLiteral("Označení operace"), QStringLiteral("Protiúčet"),
                                  QStringLiteral("Název protiúčtu"),  QStringLiteral("Poznámka")};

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

// A decimal amount: an optional sign, digits (blanks may group the thousands), and "." or "," with
// the two digits of the haléře. An amount whose haléře have one digit, or none after the mark, is
// cut: it is refused rather than read as another amount.
double ParseAmount(const QString& raw, int line)
{
    static const QRegularExpression amount(QStringLiteral("^[+-]?(?:[0-9]+|[0-9]{1,3}(?: [0-9]{3})+)(?:[.,][0-9]{2})?$"));
    static const QRegularExpression cut(QStringLiteral("^[+-]?(?:[0-9 ]*[0-9])?[.,][0-9]?$"));
    QString text = raw.trimmed();
    text.replace(QChar(0x00A0), u' ');
    const QString shown = text.left(40);
    if (cut.match(text).hasMatch())
        Fail(line, QStringLiteral("částka \"%1\" je useknutá: haléře mají dvě číslice").arg(shown));
    double value = 0.0;
    const bool formed = amount.match(text).hasMatch();
    text.remove(u' ');
    text.replace(u'.', u',');
    if (!formed || !Fmt().TryStrToFloat(text, value) || !std::isfinite(value) || std::fabs(value) >= 1e12)
        Fail(line, QStringLiteral("částka \"%1\" není číslo").arg(shown));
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
    const bool marked = view.startsWith("\xEF\xBB\xBF");
    if (marked)
        view = view.sliced(3);
    // Each line by itself: one with letters beyond ASCII is UTF-8 when its bytes are, else
    // windows-1250. A file of both (a block pasted from another file) would lose the keys of the
    // other block to wrong letters, so it is refused with the first line that differs.
    int firstUtf8 = 0, firstOther = 0;
    int number = 1;
    for (QByteArrayView rest = view; !rest.isEmpty(); ++number) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(line); // decoding happens on the conversion
        int& first = utf8.hasError() ? firstOther : firstUtf8;
        if (first == 0)
            first = number;
        if (firstUtf8 > 0 && firstOther > 0)
            break;
    }
    if (firstOther > 0 && (firstUtf8 > 0 || marked)) {
        const int differing = marked ? firstOther : std::max(firstUtf8, firstOther);
        const int other = marked ? 1 : std::min(firstUtf8, firstOther);
        throw AbortError(QStringLiteral("Řádek %1: řádek je v jiném kódování znaků (UTF-8 nebo windows-1250) než řádek %2; "
                                        "výpis smíšený ze dvou kódování nelze načíst.")
                             .arg(differing)
                             .arg(other));
    }
    if (firstOther == 0)
        return QStringDecoder(QStringDecoder::Utf8).decode(view);
    QStringDecoder cp1250("windows-1250");
    return cp1250.isValid() ? cp1250.decode(bytes) : QString::fromLatin1(bytes);
}

QList<StatementPayment> ParseCsobText(const QString& text)
{
    const QStringList lines = SplitLines(text);
    QList<StatementPayment> payments;
    // The key lines of the payment being read: key -> (value, 1-based line).
    QHash<QString, std::pair<QString, int>> keys;
    int start = 0; // 1-based line of the payment's "Datum zaúčtování", 0 before the first
    QString date;
    const auto finish = [&] {
        if (start == 0)
            return;
        StatementPayment payment;
        payment.line = start;
        payment.date = QDate::fromString(date, QStringLiteral("d.M.yyyy"));
        if (!payment.date.isValid())
            Fail(start, QStringLiteral("datum \"%1\" není platné").arg(date.left(40)));
        const auto amount = keys.constFind(QStringLiteral("Částka"));
        if (amount == keys.constEnd())
            Fail(start, QStringLiteral("platbě chybí částka"));
        const double value = ParseAmount(amount->first, amount->second);
        payment.amount = std::fabs(value);
        payment.direction = value >= 0 ? CashBook::Income : CashBook::Expense;
        const auto value_of = [&](const char* key) { return keys.value(QString::fromUtf8(key)).first; };
        payment.variableSymbol = Fitted(value_of("VS"));
        payment.constantSymbol = Fitted(value_of("KS"));
        payment.specificSymbol = Fitted(value_of("SS"));
        payment.operationText = Fitted(value_of("Označení operace"));
        QString bankNote;
        SplitAccount(value_of("Protiúčet"), payment, bankNote);
        payment.note = Fitted(value_of("Název protiúčtu")) + QStringLiteral("\r\n") + Fitted(value_of("Poznámka"));
        if (!bankNote.isEmpty())
            payment.note += QStringLiteral("\r\n") + bankNote;
        payments.append(payment);
        keys.clear();
    };
    // Every line after the heading is blank or a key line of a payment, and every payment is
    // read whole: a key before any "Datum zaúčtování", a key a payment has twice (the line that
    // should start the next payment is not one) or a line that is no key line of the format
    // refuses the file, so a payment is never dropped or merged into the one before it.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const int number = i + 1;
        const KeyLine line = ReadKeyLine(lines[i]);
        const QString key = line.key.trimmed();
        if (line.isKey && key == kRecordKey) {
            finish();
            start = number;
            date = line.value;
            continue;
        }
        if (!line.isKey || !kPaymentKeys.contains(key))
            Fail(number, QStringLiteral("řádek \"%1\" není řádkem platby (neznámý klíč)").arg(lines[i].trimmed().left(40)));
        if (start == 0)
            Fail(number, QStringLiteral("klíč \"%1\" nepatří k žádné platbě: před ním chybí řádek \"%2\"").arg(key, kRecordKey));
        if (const auto seen = keys.constFind(key); seen != keys.constEnd())
            Fail(number, QStringLiteral("platba z řádku %1 má klíč \"%2\" podruhé (z řádku %3): chybí před ním řádek \"%4\" "
                                        "další platby?")
                             .arg(start)
                             .arg(key)
                             .arg(seen->second)
                             .arg(kRecordKey));
        keys.insert(key, {line.value, number});
    }
    finish();
    return payments;
}

// --- "Interní sestava" --------------------------------------------------------------------------

namespace {

// The amount's columns (0-based start, width): characters 40 to 49.
constexpr int kAmountColumn = 39;
constexpr int kAmountWidth = 10;
// The bank's names of a payment's symbols in the file, matched as the bank writes them (the
// specific symbol's tag is its Czech abbreviation, "specifický").
const QString kVariableSymbolTag = QStringLiteral("VAR#");
const QString kConstantSymbolTag = QStringLiteral("KON#");
const QString kSpecificSymbolTag = QStringLiteral("SPEC#");
// The tags of a payment's lines.
const QStringList kInternalTags = {kVariableSymbolTag,     kConstantSymbolTag,       kSpecificSymbolTag,
                                   QStringLiteral("SCID#"), QStringLiteral("RCID#"), QStringLiteral("SINST#"),
                                   QStringLiteral("RINS#"), QStringLiteral("71-1#"), QStringLiteral("71-2#")};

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
    for (; i < lines.size() && !StartsInternalRecord(lines[i]); ++i) {
        if (!lines[i].trimmed().isEmpty())
            Fail(i + 1, QStringLiteral("řádek \"%1\" nepatří k žádné platbě: platba začíná datem \"rr/mm/dd\"")
                            .arg(lines[i].trimmed().left(40)));
    }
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
        const QString amountText = first.mid(kAmountColumn, kAmountWidth);
        const double amount = ParseAmount(amountText, payment.line);
        // The amount is right-aligned in its columns: a line that ends before their end, or a digit
        // just outside them, means the amount was cut or the columns moved.
        const auto outside = [&](qsizetype at) { return at < first.size() && !first.at(at).isSpace(); };
        if (first.size() < kAmountColumn + kAmountWidth || outside(kAmountColumn - 1) || outside(kAmountColumn + kAmountWidth)) {
            // The amount as the line has it, beyond its columns.
            qsizetype from = kAmountColumn, to = std::min<qsizetype>(first.size(), kAmountColumn + kAmountWidth);
            while (from > 0 && outside(from - 1))
                --from;
            while (outside(to))
                ++to;
            Fail(payment.line, QStringLiteral("částka \"%1\" je useknutá: nevyplňuje přesně sloupce %2 až %3")
                                   .arg(first.mid(from, to - from).trimmed().left(40))
                                   .arg(kAmountColumn + 1)
                                   .arg(kAmountColumn + kAmountWidth));
        }
        payment.amount = std::fabs(amount);
        payment.operationCode = OperationCode(code);
        // Every line of the payment after its first holds tags, each tag at most once: a line the
        // format does not know, or a tag twice (the next payment's first line is not one), refuses
        // the file instead of merging two payments.
        QHash<QString, std::pair<int, QString>> tags; // tag -> (1-based line, the rest of its line)
        for (int k = i; k < end; ++k) {
            bool tagged = false;
            for (const QString& name : kInternalTags) {
                for (qsizetype at = lines[k].indexOf(name); at >= 0; at = lines[k].indexOf(name, at + name.size())) {
                    tagged = true;
                    if (const auto seen = tags.constFind(name); seen != tags.constEnd())
                        Fail(k + 1, QStringLiteral("značka %1 je v platbě z řádku %2 podruhé (poprvé na řádku %3): "
                                                   "nezačíná tu další platba?")
                                        .arg(name)
                                        .arg(payment.line)
                                        .arg(seen->first));
                    tags.insert(name, {k + 1, lines[k].mid(at + name.size())});
                }
            }
            if (k > i && !tagged && !lines[k].trimmed().isEmpty())
                Fail(k + 1, QStringLiteral("řádek \"%1\" nepatří k platbě z řádku %2: nemá žádnou její značku")
                                .arg(lines[k].trimmed().left(40))
                                .arg(payment.line));
        }
        auto tag = [&](const QString& name) -> QString {
            QString value = tags.value(name).second.left(kMaxValue);
            const int tilde = value.indexOf(QLatin1Char('~'));
            if (tilde >= 0)
                value.truncate(tilde);
            return Fitted(value);
        };
        // The tags are the bank's own field names in its file and must be matched as written.
        const QString payer = tag(QStringLiteral("SCID#"));
        payment.direction = payer.isEmpty() ? CashBook::Expense : CashBook::Income;
        payment.variableSymbol = tag(kVariableSymbolTag);
        payment.constantSymbol = tag(kConstantSymbolTag);
        payment.specificSymbol = tag(kSpecificSymbolTag);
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

// A payment's match in the cash book: the day booked, the amount in haléře and the direction.
using MatchKey = std::tuple<qint64, qint64, int>;

MatchKey KeyOf(const QDate& day, double amount, int direction)
{
    return {day.toJulianDay(), Money::FromDouble(amount).Halere(), direction};
}

// What else a payment writes into its document besides the match: the constant and specific
// symbols and the counter account. A document with the same ones is the one an import of that
// payment made.
QString TraceOf(const QString& constantSymbol, const QString& specificSymbol, const QString& account)
{
    return constantSymbol.trimmed() + u'\x1f' + specificSymbol.trimmed() + u'\x1f' + account.trimmed();
}

// A document a payment can be: its ident, variable symbol and trace.
struct Candidate
{
    int ident = 0;
    QString variableSymbol;
    QString trace;
};
using Candidates = std::map<MatchKey, std::vector<Candidate>>;

// The documents the statement's payments can be, by day, amount and direction, each list in ident
// order: every document outside the recycle group booked within the statement's days, read in one
// select, so that matching costs the same for every payment however long the statement is.
Candidates LoadCandidates(TZelDBModel& connection, const QList<StatementPayment>& payments)
{
    Candidates candidates;
    if (payments.isEmpty())
        return candidates;
    QDate first = payments.front().date, last = first;
    for (const StatementPayment& payment : payments) {
        first = std::min(first, payment.date);
        last = std::max(last, payment.date);
    }
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT d.ident, b.valdat, a.valnum, r.valnum, v.valstr, k.valstr, p.valstr, u.valstr FROM penden d "
                            "JOIN parval b ON b.reftbl = %2 AND b.refeid = d.ident AND b.syspar = %3 "
                            "JOIN parval a ON a.reftbl = %2 AND a.refeid = d.ident AND a.syspar = %4 "
                            "JOIN parval r ON r.reftbl = %2 AND r.refeid = d.ident AND r.syspar = %5 "
                            "LEFT JOIN parval v ON v.reftbl = %2 AND v.refeid = d.ident AND v.syspar = %6 "
                            "LEFT JOIN parval k ON k.reftbl = %2 AND k.refeid = d.ident AND k.syspar = %7 "
                            "LEFT JOIN parval p ON p.reftbl = %2 AND p.refeid = d.ident AND p.syspar = %8 "
                            "LEFT JOIN parval u ON u.reftbl = %2 AND u.refeid = d.ident AND u.syspar = %9 "
                            "WHERE (d.sysgrp IS NULL OR d.sysgrp <> %1) AND b.valdat >= :dayfrom AND b.valdat < :dayto "
                            "ORDER BY d.ident")
                 .arg(kRecycleGroup)
                 .arg(CashBook::TableCode)
                 .arg(CashBook::SysparBooked)
                 .arg(CashBook::SysparAmount)
                 .arg(CashBook::SysparDirection)
                 .arg(CashBook::SysparVariableSymbol)
                 .arg(CashBook::SysparConstantSymbol)
                 .arg(CashBook::SysparSpecificSymbol)
                 .arg(CashBook::SysparAccount);
    TZelFields& params = s.GetParams();
    params.AddField(QStringLiteral("dayfrom"), zft_date)->SetAsDate(FormatSettings::FromQDate(first));
    params.AddField(QStringLiteral("dayto"), zft_date)->SetAsDate(FormatSettings::FromQDate(last.addDays(1)));
    s.Execute();
    for (int r = 0; r < s.Rows.Count(); ++r) {
        const TZelFields& row = *s.Rows.GetRow(r);
        const QDate day = FormatSettings::ToQDate(row.GetField(1)->GetAsDateTime());
        const MatchKey key = KeyOf(day, row.GetField(2)->GetAsFloat(), row.GetField(3)->GetAsInteger());
        candidates[key].push_back({row.GetField(0)->GetAsInteger(), row.GetField(4)->GetText().trimmed(),
                                   TraceOf(row.GetField(5)->GetText(), row.GetField(6)->GetText(), row.GetField(7)->GetText())});
    }
    return candidates;
}

// Which document each payment updates (its ident; 0 for a new document). The payments that are
// alike form a group, and so do the documents they can be: a group of payments takes its
// documents pair by pair, in the order of the file and of the idents, when it has at least as many
// payments as documents; a group with more documents than payments cannot tell which are its own,
// and leaves them to the next, looser round. Three rounds:
//  1. alike in the day, amount, direction, variable symbol and trace: the documents an import of
//     these payments made, so that documents entered by hand beside them do not stop a statement
//     imported again from updating what its first import made;
//  2. alike in the day, amount, direction and a variable symbol;
//  3. alike in the day, amount and direction, for payments without a variable symbol: any document
//     of theirs still free, whatever its symbol.
// The payments left become new documents.
std::vector<int> MatchDocuments(const QList<StatementPayment>& payments, Candidates candidates)
{
    std::vector<int> matched(size_t(payments.size()), 0);
    std::set<int> taken;
    enum class Round { Traced, WithSymbol, WithoutSymbol };
    for (const Round round : {Round::Traced, Round::WithSymbol, Round::WithoutSymbol}) {
        // The payments still without a document, by their day, amount, direction, symbol and trace
        // (the trace only in the first round).
        std::map<std::tuple<MatchKey, QString, QString>, std::vector<qsizetype>> groups;
        for (qsizetype p = 0; p < payments.size(); ++p) {
            const StatementPayment& payment = payments[p];
            if (matched[size_t(p)] != 0 || (round == Round::WithSymbol && payment.variableSymbol.isEmpty()) ||
                (round == Round::WithoutSymbol && !payment.variableSymbol.isEmpty()))
                continue;
            const QString trace = round == Round::Traced
                                      ? TraceOf(payment.constantSymbol, payment.specificSymbol, payment.account)
                                      : QString();
            groups[{KeyOf(payment.date, payment.amount, payment.direction), payment.variableSymbol, trace}].push_back(p);
        }
        for (const auto& [group, members] : groups) {
            const auto& [key, symbol, trace] = group;
            std::vector<int> free;
            for (const Candidate& candidate : candidates[key]) {
                if (taken.count(candidate.ident) != 0)
                    continue;
                if (round != Round::WithoutSymbol && candidate.variableSymbol != symbol)
                    continue;
                if (round == Round::Traced && candidate.trace != trace)
                    continue;
                free.push_back(candidate.ident);
            }
            if (free.size() > members.size())
                continue;
            for (size_t k = 0; k < free.size(); ++k) {
                matched[size_t(members[k])] = free[k];
                taken.insert(free[k]);
            }
        }
    }
    return matched;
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
    // The documents the list holds already, by ident: a matched one is updated there.
    QHash<int, TQDMpendenItem*> held;
    for (int k = 0; k < list.TSQLListObject::Count(); ++k) {
        auto* document = dynamic_cast<TQDMpendenItem*>(list.TSQLListObject::GetItem(k));
        if (document && !document->IsNew() && !held.contains(document->Ident()))
            held.insert(document->Ident(), document);
    }
    try {
        RunInCallersBracket(connection, [&] {
            const std::vector<int> matched = MatchDocuments(payments, LoadCandidates(connection, payments));
            int position = 0;
            for (const StatementPayment& payment : payments) {
                TQDMpendenItem* document = nullptr;
                if (const int ident = matched[size_t(position)]; ident > 0) {
                    document = held.value(ident);
                    if (document) {
                        touched.push_back(document);
                    } else {
                        auto* loaded = static_cast<TQDMpendenItem*>(list.NewItem());
                        added.push_back(loaded);
                        loaded->SetModel(&connection);
                        try {
                            loaded->LoadById(ident);
                            document = loaded;
                        } catch (const AbortError&) {
                            // One the user may not read is none to update.
                            added.pop_back();
                            list.FreeItem(loaded);
                        }
                    }
                }
                if (document) {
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
