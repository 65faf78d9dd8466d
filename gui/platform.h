#pragma once

namespace bf {

// The platform's standard alert.
void PlatformBeep();

// Lets every pending event run, then returns.
void PlatformDoEvents();

// Ends the program at once, from anywhere, writing nothing: no event loop,
// no destructor and no pending work gets another turn.
[[noreturn]] void PlatformEndProgram();

} // namespace bf
