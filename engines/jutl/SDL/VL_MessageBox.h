#pragma once
// Message boxes for any thread: the request travels to the main thread in a session-component
// event, which shows the box there.

extern "C" {

// Shows a warning box and waits for the answer. An empty or null title or text becomes
// "Warning". With flag 4 the buttons are "NO" (id 0) and "YES" (id 1, the Return default) and
// the result is 7 for NO, otherwise 6 (also when the box was closed without a button); without
// flag 4 the one button is "OK" and the result 1. On the main thread the box is shown directly.
// When the request cannot be posted the box counts as closed without a button. Once a signal has
// ended the program's boxes (VL_EndTiedMessageBoxes) no box is shown, and a box it took off the
// screen or kept from it is answered NO (7) without an answer of the user.
int VL_MessageBox(const char* title, const char* text, int flags);

// Asks the main thread to open (show not 0) or close the reconnect box, which works on the
// caller's counter and maximum; does not wait. The text is copied.
void VL_ReconnectMessageBox(int show, const char* text, int* counter, int maximum);
}
