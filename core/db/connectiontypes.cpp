/*
 * Keeps a process-wide table of connection types, guarded by a mutex and filled once by Registry's
 * constructor on first use. RegisterModelFactory attaches a factory to a row. CreateModel copies a
 * row out and runs its factory with the lock released. OpenModel builds on CreateModel: it stores
 * the credentials, connects, and turns any failure into one message with passwords masked. Names
 * are upper-cased before lookup everywhere except in GetPropertiesClass.
 */
#include "db/connectiontypes.h"

#include "db/connectrefused.h"

#include "base/asciitext.h"

#include <stdexcept>
#include <QMutex>
#include <QMutexLocker>

namespace beacon {

// ------------------------------------------------------------------------------------------------
// The connection-type registry

namespace {

struct Registry
{
    QMutex mutex;
    std::vector<TZelModelCaption> rows;

    Registry()
    {
        // The lambda takes name, kind, properties, caption and model class, while the struct
        // stores name, caption, model class, properties and kind; keep this mapping when adding
        // rows.
        auto add = [this](const char* name, const char* kind, const char* properties, const char* caption,
                          const char* modelClass) {
            rows.push_back(TZelModelCaption{QLatin1String(name), QLatin1String(caption), QLatin1String(modelClass),
                                            QLatin1String(properties), QLatin1String(kind), {}});
        };
        add("BDE", "BDE", "TZelDefaultProperties", "Standart connection (BDE)", "TZelBdeModel");
        add("BDE-PDX", "DIR", "TZelParadoxProperties", "Paradox tables (BDE)", "TZelBdePdxModel");
        add("ADO", "ADO", "TZelDefaultProperties", "Active Data Object", "TZelAdoModel");
        add("ADO-MSSQL", "ADO-MSSQL", "TZelDefaultProperties", "Active Data Object", "TZelAdoMSSQLModel");
        add("ADO-MSACCESS", "ADO-MSACCESS", "TZelDefaultProperties", "Active Data Object", "TZelAdoMSAccessModel");
        add("NATIVE-INTERBASE", "*.gdb", "TZelInterbaseProperties", "Native Interbase Driver not BDE",
            "TZelNativeInterbase");
        add("NATIVE-DBF", "DIR", "TZelDBFProperties", "Native DBase/ForPro drivers", "TZelDBFModel");
        add("NATIVE-TXT", "DIR", "TZelTXTProperties", "Text files", "TZelTXTModel");
        add("NATIVE-XML", "DIR", "TZelXMLProperties", "XML files", "TZelXMLModel");
    }

    // The comparison is exact, so callers pass the name already upper-cased; "native-dbf" finds
    // nothing unless it goes through AsciiUpper first.
    TZelModelCaption* Find(const QString& upperName)
    {
        for (TZelModelCaption& row : rows) {
            if (row.Name == upperName)
                return &row;
        }
        return nullptr;
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

[[noreturn]] void UnknownModel(const QString& connectionType)
{
    throw AbortError(QStringLiteral("Can not exists %1 model!").arg(connectionType));
}

} // namespace

std::vector<TZelModelCaption> ModelCaptions()
{
    Registry& registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    // A copy is returned, so callers can read it after the lock has been released.
    return registry.rows;
}

void RegisterModelFactory(const QString& connectionType, TZelModelFactory factory)
{
    Registry& registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    TZelModelCaption* row = registry.Find(AsciiUpper(connectionType));
    if (!row)
        UnknownModel(connectionType);
    row->Factory = std::move(factory);
}

std::unique_ptr<TZelDBModel> CreateModel(const QString& connectionType)
{
    TZelModelCaption row;
    {
        Registry& registry = TheRegistry();
        QMutexLocker lock(&registry.mutex);
        const TZelModelCaption* found = registry.Find(AsciiUpper(connectionType));
        if (!found)
            UnknownModel(connectionType);
        // The row is copied, factory included, so that the factory and Create run without the lock
        // and a concurrent registration cannot change them midway.
        row = *found;
    }
    const QString failed = QStringLiteral("Cannot open database");
    if (!row.Factory) {
        throw AbortError(failed + QStringLiteral("\r\nThe connection type %1 is not available in this build")
                                      .arg(row.Name));
    }
    std::unique_ptr<TZelDBModel> model;
    try {
        model = row.Factory();
        // An empty result becomes an exception here, so it leaves through the same "Cannot open
        // database" path as a failing factory or Create.
        if (!model)
            throw std::logic_error("the factory of " + row.Name.toStdString() + " made no model");
        model->ConnectionType = row.Name;
        model->Create();
    } catch (const std::exception& e) {
        ThrowWithContext(failed, e);
    }
    return model;
}

std::unique_ptr<TZelDBModel> OpenModel(const QString& connectionType, const QString& database,
                                       const QString& login, const QString& password, const QString& charset)
{
    std::unique_ptr<TZelDBModel> model = CreateModel(connectionType);
    model->Database = database;
    model->Charset = charset.trimmed();
    // This is the same value as the row's name that CreateModel set, since the lookup matched
    // AsciiUpper(connectionType).
    model->ConnectionType = AsciiUpper(connectionType);
    model->User = login;
    model->Password = password;
    QString failure;
    QString reason;
    try {
        model->Connect();
        return model;
    } catch (const std::exception& e) {
        failure = ErrorText(e);
        // A non-empty reason from ConnectRefusedReason makes the failure a ConnectRefused instead
        // of an AbortError; the text and reason are captured here, and the model is freed before
        // either exception is thrown.
        reason = ConnectRefusedReason(e);
    }
    model.reset();
    const QString message = QStringLiteral("Cannot open database %1. %2")
                                .arg(MaskPasswords(database, password), MaskPasswords(failure, password));
    if (!reason.isEmpty())
        throw ConnectRefused(message, reason);
    throw AbortError(message);
}

QString GetPropertiesClass(const QString& connectionType)
{
    Registry& registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    for (const TZelModelCaption& row : registry.rows) {
        // Unlike the other lookups this one does not upper-case the name, so "native-dbf" returns
        // an empty text.
        if (row.Name == connectionType)
            return row.PropertiesClass;
    }
    return QString();
}

} // namespace beacon

