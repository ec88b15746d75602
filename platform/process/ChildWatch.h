#pragma once
// Waits for a child process on a thread of its own, so that a thread serving the host waits for
// a child (an opener that stays with its viewer, a printing command that hangs) only as long as
// it chooses; a child that lingers is reaped there when it ends.

#include <chrono>
#include <memory>
#include <optional>

#include "platform/process/ChildProcess.h"

class ChildWatch {
public:
    // Takes over a started child and waits for its end at most bound: its wait status, or none
    // when it still runs.
    static std::optional<int> waitFor(std::unique_ptr<ChildProcess> child, std::chrono::milliseconds bound);
    // Children taken over that have not ended yet.
    static int lingering();
};
