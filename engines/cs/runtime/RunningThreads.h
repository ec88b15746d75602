#pragma once
// The threads of the framework's thread objects from their creation to the last step of their
// thread function, with which of them were asked to stop. A thread that is ending may still
// release components (its object's last reference) and record situations, so the framework's
// last shutdown waits for such threads before the classes and the thread monitors go.

#include <cstdint>

namespace corvane {

class RunningThreads {
public:
    using Ticket = std::uint64_t;

    // Before the thread is created; the ticket names it from then on.
    static Ticket enter();
    // On the thread, first.
    static void started(Ticket ticket);
    // The thread has been asked to stop.
    static void stopping(Ticket ticket);
    // The thread function's last step, or the creation failed.
    static void leave(Ticket ticket);

    // Waits until no thread that was asked to stop runs any more, the calling thread aside;
    // false when ms passed first.
    static bool waitForStopping(unsigned int ms);
};

} // namespace corvane
