#pragma once
// Registration of the record and list classes of organisations, contacts and correspondence in the
// class registry, so that `cfgcls` rows can name them. Programs call it from `main` (and tests
// before they make records by object type); a second call does nothing.
namespace beacon {

// TQDMeviorgList, TQDMeviorgItem, TQDMeviorgSelList, TQDMevikonList, TQDMevikonItem,
// TQDMeviposList, TQDMeviposItem, and the organisation tree's TRQMEvitreList, TRQMevitreItem.
void RegisterOrganizationClasses();

} // namespace beacon
