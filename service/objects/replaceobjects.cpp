/*
 * Replaces placeholders: Execute walks each input line character by character, copies text outside
 * markers, and asks the virtual GetValue for each upper-cased name found between two markers.
 * TTvConstReplace answers from its own name list before falling back to OnGetValue.
 */
#include "replaceobjects.h"

namespace beacon::objects {

QString TTvReplaceObject::GetValue(const QString& name)
{
    QString value;
    if (OnGetValue)
        OnGetValue(name, value);
    return value;
}

void TTvReplaceObject::Execute()
{
    Output.clear();
    if (Marker.isEmpty()) {
        Output = Input;
        return;
    }
    const QChar marker = Marker.front();
    for (const QString& line : std::as_const(Input)) {
        QString out;
        qsizetype i = 0;
        while (i < line.size()) {
            if (line[i] != marker) {
                out += line[i++];
                continue;
            }
            const qsizetype close = line.indexOf(marker, i + 1);
            if (close < 0)
                break; // no closing marker: the rest of the line goes
            const QString name = line.mid(i + 1, close - i - 1);
            // With marker '%', "a%%b" gives "a%b", and "%len%" asks GetValue("LEN").
            out += name.isEmpty() ? QString(marker) : GetValue(name.toUpper());
            i = close + 1;
        }
        Output << out;
    }
}

void TTvConstReplace::AddConst(const QString& name, const QString& value)
{
    Names << name.toUpper();
    Values << value;
}

QString TTvConstReplace::GetValue(const QString& name)
{
    // Names are stored upper-cased, so the lookup ignores case; for a name added twice, the first
    // value wins.
    const qsizetype index = Names.indexOf(name.toUpper());
    if (index >= 0)
        return Values[index];
    return TTvReplaceObject::GetValue(name);
}

} // namespace beacon::objects
