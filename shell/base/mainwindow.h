#pragma once
// The program's main window as the shell's own windows know it: the wait window is centred on it,
// the error window of an unhandled exception belongs to it, the in-application balloon sits at
// its lower right corner and a click on the tray icon brings it back. The client's main window
// registers itself; before it does (and in tests) there is none and those windows stand alone.
// GUI thread only.
#include <QWidget>

namespace beacon {

// The registered main window, or nullptr (also after it was destroyed).
QWidget* MainWindow();
// Registers the main window (nullptr clears it).
void SetMainWindow(QWidget* window);

// Shows the main window again when it was hidden or minimised, raises it and gives it the focus.
// Nothing without a main window.
void RestoreMainWindow();

} // namespace beacon
