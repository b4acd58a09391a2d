#pragma once
// A new record of a list made the way a window makes one, for the record and window tests: on
// the list's connection, marked new, prepared (InitNew, so the defaults of its type are in) and
// in its edit. The list owns it.
namespace beacon::coretest {

template <class Item, class List>
Item& NewRecordIn(List& list)
{
    auto* record = static_cast<Item*>(list.NewItem());
    record->SetModel(list.Connection());
    record->SetNew(true);
    record->InitNew();
    record->BeginEdit();
    return *record;
}

} // namespace beacon::coretest
