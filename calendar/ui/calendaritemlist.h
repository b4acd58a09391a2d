#pragma once
// The list window of all calendar items: the generic parameter list window with one column, the
// subject, sorted; its records open in the item window the linker names for calendar items.
#include "shell/forms/frmlparams.h"

namespace beacon {

class TFrmlcalitm : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlcalitm(QWidget* parent = nullptr);
};

} // namespace beacon
