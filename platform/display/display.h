#pragma once
// Whether a Qt program of ours can make its GUI application object here. Without a display Qt
// aborts with a message about platform plugins: the desktop programs say what to do instead, and
// the tools that only draw into files choose the offscreen platform.
namespace beacon {

// A display (X11 or Wayland) or a Qt platform chosen by QT_QPA_PLATFORM.
bool DisplayAvailable();

} // namespace beacon
