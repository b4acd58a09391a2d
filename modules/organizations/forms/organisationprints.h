#pragma once
// The two prints of an organisation, filled into a report window that the caller shows (as a
// child window, modally or as a preview) or exports:
// - the long envelope ("obalka_podlouhla.ar"): the own firm as the sender, the organisation as the
//   addressee (its parameters as variables "t" + name);
// - the contact sheet ("organizace.ar"): the organisation with the map of its place, a line per
//   contact and empty lines to fill by hand (four, nine when it has no contacts).
#include <memory>

namespace beacon {

class TFormReport;
class TQDMeviorgItem;

std::unique_ptr<TFormReport> PrintLongEnvelope(TQDMeviorgItem& organisation);
std::unique_ptr<TFormReport> PrintContactSheet(TQDMeviorgItem& organisation);

} // namespace beacon
