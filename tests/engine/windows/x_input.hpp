// Input as the user gives it: through the X server's test extension the events reach whichever window has
// the pointer or the keyboard's focus, as a real mouse's and keyboard's do. From any thread, on DISPLAY.
#pragma once

#include <chrono>
#include <string>

namespace tolvy::tests {

// Presses and releases a key by its X name ("Return", "Escape", "k"), with modifiers held ("ctrl", "shift",
// "alt", "super"): "ctrl+k".
void PressKeys(const std::string& chord);
// Types text (printable ASCII) key by key, with Shift where a character needs it.
void TypeText(const std::string& text);
// Moves the pointer to a point of the screen and clicks a button there (1 primary, 3 secondary).
void ClickAt(int rootX, int rootY, int button = 1);
// The pointer alone, for gestures that take a while (a drag): moves it, and presses or releases a button
// where it is.
void MovePointer(int rootX, int rootY);
void SetButton(int button, bool down);
// Moves the pointer from one point to another in steps, as a hand does, pausing after each for the programs
// on the display to follow.
void GlidePointer(int fromX, int fromY, int toX, int toY, int steps, std::chrono::milliseconds pause);

}  // namespace tolvy::tests
