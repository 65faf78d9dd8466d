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

// Ends the program at once, from anywhere, writing nothing: no event loop,
// no destructor and no pending work gets another turn.
[[noreturn]] void platformEndProgram();

} // namespace bf
