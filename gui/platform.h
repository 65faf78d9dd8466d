#pragma once

namespace bf {

// About one display frame: what repaints live (the right view, the message)
// repaints at most this often, as painting more often shows nothing more.
constexpr int RepaintIntervalMs = 16;

// The platform's standard alert.
void platformBeep();

// Lets every pending event run, then returns; returns at once, without a
// system call, when nothing is waiting.
void platformDoEvents();

// Whether the next pass looks at everything, timers included, rather than at
// posted events alone: something arrived, or a look is due. For tests, which
// otherwise could only guess when the watch has seen the time pass.
bool platformPassLooksAtEverything();

// Ends the program at once, from anywhere, writing nothing: no event loop,
// no destructor and no pending work gets another turn.
[[noreturn]] void platformEndProgram();

} // namespace bf
