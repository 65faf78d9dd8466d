#pragma once

// The window's half of the program, built as a module of its own that the
// program loads only when a window opens: a batch, help, version and misuse
// never load a widget library. The program finds the module beside itself
// (in the build) or in its library folder (installed), and calls its one
// entry by name.

#include "program/commandline.h"

namespace bf {

// Opens the window for the command line (its action is Open) in the user's
// language: makes the toolkit, which takes its own options out of argv, and
// runs the event loop; its exit status.
using OpenWindow = int(int &argc, char *argv[], const CommandLine &line, Language language);

// The entry's name in the module.
inline constexpr char OpenWindowEntry[] = "bf_openWindow";

} // namespace bf

extern "C" bf::OpenWindow bf_openWindow;
