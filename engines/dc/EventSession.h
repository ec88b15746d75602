#pragma once
// The display session whose window, key and mouse events are reported to the host: set by the
// display component's session start, cleared by the release of the component whose session it
// names; 0 while there is none. Main thread only.

extern unsigned int eventSessionId;
