#pragma once

namespace bf {

// Makes the window known to screen readers as a window (a frame) holding
// the controls it shows, without the hidden surfaces and the decorations;
// the views and the character as pictures, not as fillers; and the speech
// bubble's message as a notification, or an alert while it is a complaint.
// Before the window is made.
void installAccessibleInterfaces();

} // namespace bf
