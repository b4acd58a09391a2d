#pragma once
// The connection-type registry: the nine connection types by name, with the model class and the
// DDL dialect class each one names. A back-end library registers the factory of its model here
// (an explicit call from the program's start-up; there are no static initialisers), and
// OpenModel makes and connects a model from a connection type, a database string, a login and a
// password, as the settings give them.
#include "db/dbmodel.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {


using TZelModelFactory = std::function<std::unique_ptr<TZelDBModel>()>;

struct TZelModelCaption
{
    QString Name;            // "NATIVE-INTERBASE"
    QString Caption;         // "Native Interbase Driver not BDE"
    QString ModelClass;      // "TZelNativeInterbase"
    QString PropertiesClass; // the DDL dialect class, "TZelInterbaseProperties"
    QString DatabaseKind;    // what the database string names: "*.gdb", "DIR" ...
    TZelModelFactory Factory; // empty until the back-end's library registers it
};

// The nine connection types in registry order.
std::vector<TZelModelCaption> ModelCaptions();
// Registers the factory of a back-end for its connection-type name (any case). A name that is not
// in the registry fails with "Can not exists %s model!".
void RegisterModelFactory(const QString& connectionType, TZelModelFactory factory);
// A new, unconnected model of the type (the name is upper-cased). An unknown name fails with
// "Can not exists %s model!" showing the name as passed; a back-end that is not available or whose
// set-up fails gives "Cannot open database" and the reason on the next line.
std::unique_ptr<TZelDBModel> CreateModel(const QString& connectionType);
// CreateModel, then the database string, type, login, password and connection character set
// (empty: the back-end's default) are stored and the model connects. A failed connect frees the
// model and fails with "Cannot open database %s. %s" (the database string and the failure's
// message, passwords masked).
std::unique_ptr<TZelDBModel> OpenModel(const QString& connectionType, const QString& database,
                                       const QString& login, const QString& password,
                                       const QString& charset = QString());
// The DDL dialect class of the row whose name equals the text exactly (case-sensitive); an empty
// text when there is none.
QString GetPropertiesClass(const QString& connectionType);

} // namespace beacon
