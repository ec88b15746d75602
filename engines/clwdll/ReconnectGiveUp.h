#pragma once
// The user's "stop trying" during reconnection: the reconnect box's Cancel raises it on the main
// thread, the session thread takes it before it counts an attempt and asks whether to go on. It
// also cuts the pause between two attempts short, as does the end of the program.

#include <condition_variable>
#include <mutex>

class ReconnectGiveUp {
public:
    // The process's one instance.
    static ReconnectGiveUp& instance();

    // Any thread: the user gave up (the box's Cancel). Ends a pause that is under way.
    void raise();
    // Session thread: true once after raise, and clears the flag.
    bool take();
    bool raised() const;

    // The program is ending: pauses end at once, now and later.
    void quit();
    bool quitting() const;

    // Waits ms milliseconds unless the flag is raised or the program quits first (also when
    // that happened before the call). True when the whole pause passed.
    bool pause(unsigned int ms);

    // Clears flag and quit (tests).
    void clear();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_raised = false;
    bool m_quitting = false;
};
