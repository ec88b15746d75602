#pragma once
// The event pumping inside a display batch: the user's keys, pointer and windows, and the
// presentation layer's event-source frame around its own window changes, reach the input
// handlers between two requests of a long batch instead of waiting for the batch to end.

// Pumps SDL's events, lets the windows destroyed under the program go
// (x11::WindowGoneWatch::serveGoneWindows), then takes, in queue order, every event of the window, key and mouse
// types (0x200 to 0x403) and every DisplayComponentEventId user event: an event of one of the
// toolkit's windows goes to that window (ui::handleEvent), other key events go to the key
// handler, mouse events to the mouse handler, window events to the window handler, the user
// events to the event-source handler; the other events of that range are dropped. Every other
// event stays queued for the main loop. Main thread only.
void DCPumpBatchEvents();
