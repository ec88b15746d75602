/*
 * Each call hands the child to a detached thread, which blocks in ChildProcess::wait() and posts
 * the status into a shared Outcome, while the caller sleeps on that Outcome for at most the bound.
 */
#include "platform/process/ChildWatch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> g_lingering{0};

struct Outcome {
    std::mutex lock;
    std::condition_variable ended;
    std::optional<int> status;
};

}  // namespace

std::optional<int> ChildWatch::waitFor(std::unique_ptr<ChildProcess> child, std::chrono::milliseconds bound)
{
    auto outcome = std::make_shared<Outcome>();
    // Counted before the thread exists, so the thread's decrement can't come first and take the
    // count below zero.
    ++g_lingering;
    // The waiting thread owns the child and shares the outcome, so either side may go first.
    std::thread([outcome, child = std::move(child)] {
        int status = child->wait();
        {
            std::lock_guard<std::mutex> guard(outcome->lock);
            outcome->status = status;
        }
        outcome->ended.notify_all();
        --g_lingering;
    }).detach();
    std::unique_lock<std::mutex> guard(outcome->lock);
    outcome->ended.wait_for(guard, bound, [&] { return outcome->status.has_value(); });
    return outcome->status;
}

int ChildWatch::lingering()
{
    return g_lingering.load();
}
