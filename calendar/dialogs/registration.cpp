#include "calendar/dialogs/calendardialogs.h"
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/dialogs/frmicalmsg.h"
#include "calendar/dialogs/frmievical.h"
#include "linker/classregistry.h"

namespace beacon {

void RegisterCalendarDialogClasses()
{
    RegisterFormClass<TFrmiCalitm>(QStringLiteral("TFrmiCalitm"));
    RegisterFormClass<TFrmItemCalmsg>(QStringLiteral("TFrmItemCalmsg"));
    RegisterFormClass<TFrmiEvical>(QStringLiteral("TFrmiEvical"));
}

} // namespace beacon
