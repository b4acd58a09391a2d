/*
 * Registers the four cash book record and list classes with RegisterObjectClass under their own
 * class names.
 */
#include "modules/invoices/records/cashbookregistration.h"

#include "modules/invoices/records/cashbook.h"

#include "linker/classregistry.h"

namespace beacon {

void RegisterCashBookClasses()
{
    // Finding TQDMpendenItem is taken to mean all four are registered, so a repeated call returns
    // before registering anything.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMpendenItem")))
        return;
    RegisterObjectClass<TQDMpendenList>(QStringLiteral("TQDMpendenList"));
    RegisterObjectClass<TQDMpendenItem>(QStringLiteral("TQDMpendenItem"));
    RegisterObjectClass<TRQMpendenList>(QStringLiteral("TRQMpendenList"));
    RegisterObjectClass<TRQMpendenItem>(QStringLiteral("TRQMpendenItem"));
}

} // namespace beacon
