#pragma once
// A compiled-in add-in of the tests: people (type 100: name, note, age) stored generically, the
// own-table list of addresses (type 300, its table named by the handler's text) whose items are
// of type 200 (street, town), and a handler that can refuse an event by name.
#include "service/objects/addins.h"

namespace beacon::objects::test {

constexpr int kPerson = 100;
constexpr int kAddress = 200;
constexpr int kAddressList = 300;

class PersonHandler : public TPelExtension
{
public:
    QString Name() const override { return QStringLiteral("person"); }
    void DefineFields(TPelItemObject& item) override
    {
        if (!item.Fields.Contains(QStringLiteral("name")))
            item.Fields.AddField(QStringLiteral("name"), zft_string);
        if (!item.Fields.Contains(QStringLiteral("note")))
            item.Fields.AddField(QStringLiteral("note"), zft_memo);
        if (!item.Fields.Contains(QStringLiteral("age")))
            item.Fields.AddField(QStringLiteral("age"), zft_integer);
    }
    QString Text() const override { return QStringLiteral("person"); }
};

class AddressHandler : public TPelExtension
{
public:
    QString Name() const override { return QStringLiteral("address"); }
    void DefineFields(TPelItemObject& item) override
    {
        if (!item.Fields.Contains(QStringLiteral("street")))
            item.Fields.AddField(QStringLiteral("street"), zft_string);
        if (!item.Fields.Contains(QStringLiteral("town")))
            item.Fields.AddField(QStringLiteral("town"), zft_string);
    }
};

// The text of an address list is its table's name; tests change it.
inline QString& AddressTableName()
{
    static QString name = QStringLiteral("peladresy");
    return name;
}

class AddressListHandler : public TPelExtension
{
public:
    QString Name() const override { return QStringLiteral("addresslist"); }
    QString Text() const override { return AddressTableName(); }
};

// Refuses every event whose name is in the list (all phases).
inline QStringList& RefusedEvents()
{
    static QStringList events;
    return events;
}

class RefusingHandler : public TPelExtension
{
public:
    QString Name() const override { return QStringLiteral("refusing"); }
    bool HandleEvent(const TPelEventArgs&, const QString& event, int) override { return !RefusedEvents().contains(event); }
};

inline TPelAddinDefinition TestAddin()
{
    TPelAddinDefinition addin;
    addin.fileName = QStringLiteral("peltest.bpl");
    addin.major = 1;
    addin.minor = 2;
    addin.build = 3;
    auto ofType = [](int type) { return [type](const TPelObject& o) { return o.ObjectType == type; }; };
    addin.extensions.push_back({QStringLiteral("person"), ofType(kPerson),
                                [](TPelObject&) { return std::make_unique<PersonHandler>(); }});
    addin.extensions.push_back({QStringLiteral("address"), ofType(kAddress),
                                [](TPelObject&) { return std::make_unique<AddressHandler>(); }});
    addin.extensions.push_back({QStringLiteral("addresslist"), ofType(kAddressList),
                                [](TPelObject&) { return std::make_unique<AddressListHandler>(); }});
    addin.extensions.push_back({QStringLiteral("refusing"), nullptr, [](TPelObject&) { return std::make_unique<RefusingHandler>(); }});
    return addin;
}

// An application with the test add-in live in a registry of its own.
struct TestApplication
{
    TestApplication()
    {
        libraries.Application = &app;
        app.Libraries = &libraries;
        libraries.RegisterAddin(TestAddin());
        libraries.LoadLibrary(QStringLiteral("peltest.bpl"));
        RefusedEvents().clear();
        AddressTableName() = QStringLiteral("peladresy");
    }
    TPelApplication app;
    TPelLibraryList libraries;
};

} // namespace beacon::objects::test
