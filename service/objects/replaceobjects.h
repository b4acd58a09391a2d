#pragma once
// Lines of text rebuilt with every placeholder written between two marker characters
// ("%LENGTH%") replaced by a value. Two markers in a row give one marker character; a marker
// without a closing one on its line drops the rest of the line; a name without a value becomes
// empty.
#include <QString>
#include <QStringList>

#include <functional>

namespace beacon::objects {

class TTvReplaceObject
{
public:
    virtual ~TTvReplaceObject() = default;

    QStringList Input;
    QStringList Output;
    QString Marker = QStringLiteral("%"); // its first character is the marker
    std::function<void(const QString& name, QString& value)> OnGetValue;

    // The value of an upper-cased name: OnGetValue when set, else empty.
    virtual QString GetValue(const QString& name);
    // Rebuilds the output lines from the input lines.
    virtual void Execute();
};

class TTvConstReplace : public TTvReplaceObject
{
public:
    // Appends a name (stored upper-cased) and its value.
    void AddConst(const QString& name, const QString& value);
    // The first value stored for the name (without regard to case), else as the base.
    QString GetValue(const QString& name) override;

    QStringList Names;
    QStringList Values;
};

} // namespace beacon::objects
