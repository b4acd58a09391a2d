/*
 * Keeps the process-wide class registry. Register appends each class to the singleton's owned list
 * and records only the first class under each lower-cased name in a separate function-local index.
 * FindClass and GetClass read that index. RegisterCoreClasses adds the extra-parameter list and
 * record classes.
 */
#include "linker/classregistry.h"

#include "base/appcontext.h"
#include "global/clientglobal.h"
#include "paramrecords/extraparams.h"
#include "paramrecords/paramrecord.h"
#include "db/dbmodel.h"
#include "base/uiservices.h"

#include <stdexcept>
#include <QHash>

namespace beacon {

namespace {

// The lower-cased name → first class registered under it.
QHash<QString, const TClassRef*>& Index()
{
    // A function-local static, so the index exists before the first registration whatever the
    // order of static initialisation.
    static QHash<QString, const TClassRef*> index;
    return index;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Windows

TKOBWindow::~TKOBWindow() = default;

void TKOBWindow::Create(TKOBWindow*) {}

// ------------------------------------------------------------------------------------------------
// The class registry

TMyClasses& TMyClasses::Instance()
{
    static TMyClasses registry;
    return registry;
}

void TMyClasses::Register(TClassRef ref)
{
    if (ref.Name.trimmed().isEmpty())
        throw std::logic_error("a class without a name cannot be registered");
    m_classes.push_back(std::make_unique<TClassRef>(std::move(ref)));
    // Each TClassRef sits on the heap behind its own unique_ptr, so this pointer stays valid when
    // the vector later reallocates.
    const TClassRef* added = m_classes.back().get();
    const QString key = added->Name.toLower();
    // Duplicates are still appended and listed by Item, but look-up keeps returning the first
    // class under that name.
    if (!Index().contains(key))
        Index().insert(key, added);
}

const TClassRef* TMyClasses::FindClass(const QString& name) const
{
    // The queried name is trimmed and lower-cased, so " TQDMEviparItem " finds the class
    // registered as "TQDMEviparItem".
    return Index().value(name.trimmed().toLower(), nullptr);
}

const TClassRef& TMyClasses::GetClass(const QString& name) const
{
    const TClassRef* ref = FindClass(name);
    if (!ref)
        throw AbortError(QStringLiteral("Třída %1 není registrována").arg(name));
    return *ref;
}

void RegisterCoreClasses()
{
    RegisterObjectClass<TQDMEviparList>(QStringLiteral("TQDMEviparList"));
    RegisterObjectClass<TQDMEviparItem>(QStringLiteral("TQDMEviparItem"));
}

} // namespace beacon
