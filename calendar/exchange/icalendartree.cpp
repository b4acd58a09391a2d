#include "calendar/exchange/icalendartree.h"

#include "base/errors.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace beacon {

namespace {

const QString kAttr = QStringLiteral("attr");

// Components written as BEGIN/END blocks.
bool IsComponent(const QString& upperName)
{
    static const QSet<QString> names{QStringLiteral("VCALENDAR"), QStringLiteral("VTIMEZONE"), QStringLiteral("DAYLIGHT"),
                                     QStringLiteral("STANDARD"),  QStringLiteral("VEVENT"),    QStringLiteral("VALARM"),
                                     QStringLiteral("VTODO"),     QStringLiteral("VJOURNAL"),  QStringLiteral("VFREEBUSY")};
    return names.contains(upperName);
}

// Properties whose value is a list of NAME=value parts.
bool IsRule(const QString& upperName)
{
    return upperName == QLatin1String("RRULE") || upperName == QLatin1String("EXRULE");
}

[[noreturn]] void Damaged(const ICalendarLine& line, const QString& what)
{
    throw AbortError(QStringLiteral("Chybný soubor iCalendar, řádek %1: %2\r\n%3").arg(line.number).arg(what, line.text.left(200)));
}

// The index of the colon that ends name and parameters: the first outside double quotes.
qsizetype ValueColon(const QString& text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (c == u':' && !quoted)
            return i;
    }
    return -1;
}

// Parameters split at ";" outside quotes.
QStringList SplitParameters(const QString& attr)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : attr) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

bool AllDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

// A time that the zone's clock skips is taken one gap later; Qt gives no valid value for it.
QDateTime ZoneTime(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    QDateTime value(date, time, zone);
    for (int hour = 1; !value.isValid() && hour <= 3; ++hour)
        value = QDateTime(date, time.addSecs(3600 * hour), zone);
    return value;
}

void CheckTime(const ICalendarLine& line, const QDomElement& property, const QString& value)
{
    if (!ParseICSDateTime(value.trimmed(), ICalendarParameter(property.attribute(kAttr), QStringLiteral("TZID"))))
        Damaged(line, QStringLiteral("datum a čas \"%1\" nejsou ve tvaru RRRRMMDD nebo RRRRMMDDTHHMMSS").arg(value.trimmed()));
}

// The checks of an event's values that the import relies on, made where the line is known.
void CheckEventProperty(const ICalendarLine& line, const QDomElement& property, const QString& name, const QString& value)
{
    if (name == QLatin1String("DTSTART") || name == QLatin1String("DTEND") || name == QLatin1String("RECURRENCE-ID")) {
        CheckTime(line, property, value);
    } else if (name == QLatin1String("DURATION")) {
        if (!ParseICSDuration(value.trimmed()))
            Damaged(line, QStringLiteral("délka \"%1\" není ve tvaru podle RFC 5545").arg(value.trimmed()));
    } else if (name == QLatin1String("RRULE")) {
        for (QDomElement part = property.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
            const QString text = part.text().trimmed();
            if (part.tagName() == QLatin1String("UNTIL") && !ParseICSDateTime(text))
                Damaged(line, QStringLiteral("konec opakování \"%1\" není datum").arg(text));
            if ((part.tagName() == QLatin1String("COUNT") || part.tagName() == QLatin1String("INTERVAL")) && !AllDigits(text))
                Damaged(line, QStringLiteral("%1 \"%2\" není číslo").arg(part.tagName(), text));
        }
    }
}

} // namespace

std::vector<ICalendarLine> ICalendarLinesOf(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    std::vector<ICalendarLine> lines;
    int number = 0;
    for (QString physical : text.split(u'\n')) {
        ++number;
        if (physical.endsWith(u'\r'))
            physical.chop(1);
        // An empty line is no line: a continuation after it still belongs to the line before.
        if (physical.isEmpty())
            continue;
        if ((physical.startsWith(u' ') || physical.startsWith(u'\t')) && !lines.empty()) {
            lines.back().text += physical.mid(1);
            continue;
        }
        lines.push_back(ICalendarLine{number, physical});
    }
    return lines;
}

std::unique_ptr<TWRMainXML> ParseICalendarLines(const std::vector<ICalendarLine>& lines)
{
    auto tree = std::make_unique<TWRMainXML>();
    QDomDocument& dom = tree->DOM();
    QDomElement root;
    QDomElement current;
    for (const ICalendarLine& line : lines) {
        if (line.text.trimmed().isEmpty())
            continue;
        const qsizetype colon = ValueColon(line.text);
        if (colon <= 0)
            Damaged(line, QStringLiteral("řádek nemá tvar NÁZEV:hodnota"));
        const QString head = line.text.left(colon);
        const QString value = line.text.mid(colon + 1);
        const qsizetype semicolon = head.indexOf(u';');
        const QString name = (semicolon < 0 ? head : head.left(semicolon)).trimmed().toUpper();
        if (name.isEmpty())
            Damaged(line, QStringLiteral("řádek nemá název"));
        if (name == QLatin1String("BEGIN")) {
            const QString component = value.trimmed().toUpper();
            if (!IsValidXMLName(component))
                Damaged(line, QStringLiteral("neplatný název bloku \"%1\"").arg(component));
            if (current.isNull()) {
                if (root.isNull()) {
                    tree->New(component);
                    tree->SetEncoding(QStringLiteral("UTF-8"));
                    root = dom.documentElement();
                    current = root;
                } else if (root.tagName() == component) {
                    current = root; // another calendar of the file: read into the same tree
                } else {
                    Damaged(line, QStringLiteral("druhý kořenový blok \"%1\"").arg(component));
                }
            } else {
                current = current.appendChild(dom.createElement(component)).toElement();
            }
        } else if (name == QLatin1String("END")) {
            const QString component = value.trimmed().toUpper();
            if (current.isNull() || current.tagName() != component) {
                throw AbortError(QStringLiteral("iCalendar import - unclose element %1\r\nřádek %2: %3")
                                     .arg(value.trimmed()).arg(line.number).arg(line.text.left(200)));
            }
            const QDomNode parent = current.parentNode();
            current = parent.isElement() ? parent.toElement() : QDomElement();
        } else {
            if (current.isNull())
                Damaged(line, QStringLiteral("vlastnost mimo blok BEGIN/END"));
            if (!IsValidXMLName(name))
                Damaged(line, QStringLiteral("neplatný název vlastnosti \"%1\"").arg(name));
            QDomElement property = current.appendChild(dom.createElement(name)).toElement();
            property.appendChild(dom.createTextNode(value));
            if (semicolon >= 0)
                property.setAttribute(kAttr, head.mid(semicolon + 1));
            if (IsRule(name)) {
                for (const QString& rawPart : value.split(u';', Qt::SkipEmptyParts)) {
                    const QString part = rawPart.trimmed();
                    if (part.isEmpty())
                        break;
                    const qsizetype equals = part.indexOf(u'=');
                    const QString partName = (equals < 0 ? part : part.left(equals)).trimmed().toUpper();
                    if (!IsValidXMLName(partName))
                        Damaged(line, QStringLiteral("neplatná část pravidla \"%1\"").arg(part));
                    QDomElement child = property.appendChild(dom.createElement(partName)).toElement();
                    if (equals >= 0)
                        child.appendChild(dom.createTextNode(part.mid(equals + 1).trimmed()));
                }
            }
            if (current.tagName() == QLatin1String("VEVENT"))
                CheckEventProperty(line, property, name, value);
        }
    }
    if (root.isNull())
        throw AbortError(QStringLiteral("Soubor neobsahuje žádný kalendář iCalendar (chybí BEGIN:VCALENDAR)."));
    if (!current.isNull()) {
        throw AbortError(QStringLiteral("iCalendar import - unclose element %1\r\nsoubor končí bez END:%1 (řádek %2)")
                             .arg(current.tagName()).arg(lines.empty() ? 0 : lines.back().number));
    }
    // The wrappers see the finished document.
    tree->SetModified(false);
    return tree;
}

std::unique_ptr<TWRMainXML> ParseICalendar(const QByteArray& bytes)
{
    return ParseICalendarLines(ICalendarLinesOf(bytes));
}

void WriteICalendarLines(const QDomElement& element, QStringList& lines)
{
    const QString name = element.tagName().toUpper();
    if (IsComponent(name)) {
        lines << QStringLiteral("BEGIN:%1").arg(name);
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            WriteICalendarLines(child, lines);
        lines << QStringLiteral("END:%1").arg(name);
        return;
    }
    QString data;
    if (element.firstChildElement().isNull()) {
        QString text;
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
            if (node.isText() || node.isCDATASection())
                text += node.toCharacterData().data();
        data = text;
    } else {
        QStringList parts;
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            parts << child.tagName().toUpper() + u'=' + child.text();
        data = parts.join(u';');
    }
    const QString attr = element.attribute(kAttr);
    lines << name + (attr.isEmpty() ? QString() : u';' + attr) + u':' + data;
}

QByteArray ICalendarBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8();
        qsizetype start = 0;
        qsizetype limit = 75;
        while (bytes.size() - start > limit) {
            qsizetype end = start + limit;
            // Never inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
            while (end > start && (quint8(bytes.at(end)) & 0xC0) == 0x80)
                --end;
            out += bytes.mid(start, end - start);
            out += "\r\n ";
            start = end;
            limit = 74; // the blank that begins a continuation counts
        }
        out += bytes.mid(start);
        out += "\r\n";
    }
    return out;
}

QByteArray ICalendarBytes(TWRMainXML& tree)
{
    QStringList lines;
    WriteICalendarLines(tree.DOM().documentElement(), lines);
    return ICalendarBytes(lines);
}

QString EscapeICalendarText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString UnescapeICalendarText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += (next == u'n' || next == u'N') ? QStringLiteral("\r\n") : QString(next);
        } else {
            out += c;
        }
    }
    return out;
}

QString ICalendarParameter(const QString& attr, const QString& name)
{
    if (attr.isEmpty())
        return QString();
    for (const QString& part : SplitParameters(attr)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0 || part.left(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

std::optional<ICalendarTime> ParseICSDateTime(const QString& text, const QString& tzid)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(\\d{2})(Z?))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (!m.hasCaptured(4) || m.captured(4).isEmpty())
        return ICalendarTime{WallTime::FromDate(date), true};
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = std::min(m.captured(6).toInt(), 59); // a leap second is the minute's last
    if (hour > 23 || minute > 59 || m.captured(6).toInt() > 60)
        return std::nullopt;
    const QTime time(hour, minute, second);
    if (m.captured(7) == QLatin1String("Z"))
        return ICalendarTime{WallTime::FromInstant(QDateTime(date, time, Qt::UTC)), false};
    if (!tzid.isEmpty()) {
        QByteArray id = tzid.toUtf8();
        if (id.startsWith('/'))
            id.remove(0, 1); // a "globally unique" zone id names an IANA zone after its slash
        QTimeZone zone(id);
        if (!zone.isValid()) {
            const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
            if (!iana.isEmpty())
                zone = QTimeZone(iana);
        }
        if (zone.isValid()) {
            const QDateTime instant = ZoneTime(date, time, zone);
            if (instant.isValid())
                return ICalendarTime{WallTime::FromInstant(instant), false};
        }
        // A zone the system does not know (one defined only by the file's VTIMEZONE): its wall time.
    }
    return ICalendarTime{WallTime::FromDate(date, hour, minute, second), false};
}

QString FormatICSDateTime(WallTime time)
{
    return time.ToInstant().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString FormatICSLocalDateTime(WallTime time)
{
    return time.Date().toString(QStringLiteral("yyyyMMdd")) + u'T' + time.Time().toString(QStringLiteral("HHmmss"));
}

QString FormatICSDate(qint64 day)
{
    return DateOfDay(day).toString(QStringLiteral("yyyyMMdd"));
}

std::optional<qint64> ParseICSDuration(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)P(?:(\\d+)W|(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?)$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch() || text.trimmed().endsWith(u'P') || text.trimmed().endsWith(u'T'))
        return std::nullopt;
    const auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toLongLong(); };
    const qint64 seconds = number(2) * 7 * WallTime::SecondsPerDay + number(3) * WallTime::SecondsPerDay
                           + number(4) * WallTime::SecondsPerHour + number(5) * WallTime::SecondsPerMinute + number(6);
    return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

std::optional<WallTime> ParseCompactDateTime(const QString& text)
{
    const QString day = text.left(8).trimmed();
    if (day.size() != 8 || !AllDigits(day))
        return std::nullopt;
    const QDate date(day.left(4).toInt(), day.mid(4, 2).toInt(), day.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    const QString clock = text.mid(9, 6);
    if (clock.size() == 6 && AllDigits(clock)) {
        const int hour = clock.left(2).toInt();
        const int minute = clock.mid(2, 2).toInt();
        const int second = clock.mid(4, 2).toInt();
        if (hour < 24 && minute < 60 && second < 60)
            return WallTime::FromDate(date, hour, minute, second);
    }
    return WallTime::FromDate(date);
}

} // namespace beacon
