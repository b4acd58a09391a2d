#pragma once
// Registration of the cash book's record and list classes in the class registry, so that the
// `cfgcls` row of object type 40 can name them. Programs call it from `main`; a second call does
// nothing.
namespace beacon {

// TQDMpendenList, TQDMpendenItem, TRQMpendenList, TRQMpendenItem.
void RegisterCashBookClasses();

} // namespace beacon
