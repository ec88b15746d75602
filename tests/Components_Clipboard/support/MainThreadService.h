#pragma once
// The main thread's side of the pasteboard's main-thread calls in tests: the test program's own
// thread registered the event types (SdlVideoEnvironment), so it runs the calls that other
// threads hand it.

#include <functional>

// Services session events on this thread until done() holds or 20 s pass; returns done().
bool serviceMainThreadUntil(std::function<bool()> const& done);
