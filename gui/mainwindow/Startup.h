#pragma once

#include <memory>

class TForm1;

// Everything between the application object and the event loop: Qt's own
// texts in the user's language, the settings files (a value that cannot be
// used is named on stderr and in the window), the main window with the
// choices of the last run.
std::unique_ptr<TForm1> CreateMainWindow();
