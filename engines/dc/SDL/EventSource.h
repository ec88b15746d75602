#pragma once
// The frame around every change of a native window that makes SDL report window events
// (creating, showing, hiding, activating, minimising, restoring, restacking): code 1 of the
// display component's user event before the change, code 0 after it. The event handler marks
// the session's events between the two as caused by the host's own requests and does not report
// them back. Main thread only.

struct SDL_Window;

// Pushes the display component's user event with code 1 (all other fields zero). Nothing while
// the program's user event types are not registered.
void setEventSourceActive();
// Waits until the X server has handled the change made to synced (when given and shown through
// X11) and takes its events into SDL's queue, then pushes code 0, so the change's window events
// are queued inside the frame.
void clearEventSource(SDL_Window* synced = nullptr);

// setEventSourceActive at construction, clearEventSource(synced) at destruction.
class EventSourceFrame {
public:
    explicit EventSourceFrame(SDL_Window* synced = nullptr) : m_synced(synced) { setEventSourceActive(); }
    ~EventSourceFrame() { clearEventSource(m_synced); }
    EventSourceFrame(const EventSourceFrame&) = delete;
    EventSourceFrame& operator=(const EventSourceFrame&) = delete;

private:
    SDL_Window* m_synced;
};
