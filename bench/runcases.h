#pragma once

// The run's benchmark's cases beside the run itself: the big drop, the
// start-up and the idle event pass, each run in a process of its own.

#include <QWidget>
#include <memory>

namespace benchkit {

// A drop of a w x h picture against what the machine allows, and a save of
// that size against dd; prints its lines.
int dropCase(int w, int h);

// Start-up, exec to the first paint, of the window, of a bare window of its
// size and of that window with one label; prints its lines.
int startupCosts();
// The cost of one idle event pass, the run's own and a plain processEvents();
// prints its line.
int passCosts();

// Shows a window, and says so on standard output once its first paint is done.
int showUntilPainted(std::unique_ptr<QWidget> window);
// A bare Qt window of the window's size, and that window with one label of
// the first message in the window's font.
std::unique_ptr<QWidget> bareWindow();
std::unique_ptr<QWidget> labelledWindow();

} // namespace benchkit
