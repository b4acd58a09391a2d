/*
 * Registers the organisation, contact, correspondence and tree record and list classes in the
 * class registry under their own class names, at most once.
 */
#include "modules/organizations/records/registration.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/orgstructure.h"

#include "linker/classregistry.h"

namespace beacon {

void RegisterOrganizationClasses()
{
    // Finding TQDMeviorgItem is taken as proof that the whole set is registered, so this check
    // must name a class that this function itself registers.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMeviorgItem")))
        return;
    RegisterObjectClass<TQDMeviorgList>(QStringLiteral("TQDMeviorgList"));
    RegisterObjectClass<TQDMeviorgItem>(QStringLiteral("TQDMeviorgItem"));
    RegisterObjectClass<TQDMeviorgSelList>(QStringLiteral("TQDMeviorgSelList"));
    RegisterObjectClass<TQDMevikonList>(QStringLiteral("TQDMevikonList"));
    RegisterObjectClass<TQDMevikonItem>(QStringLiteral("TQDMevikonItem"));
    RegisterObjectClass<TQDMeviposList>(QStringLiteral("TQDMeviposList"));
    RegisterObjectClass<TQDMeviposItem>(QStringLiteral("TQDMeviposItem"));
    RegisterObjectClass<TRQMEvitreList>(QStringLiteral("TRQMEvitreList"));
    RegisterObjectClass<TRQMevitreItem>(QStringLiteral("TRQMevitreItem"));
}

} // namespace beacon
