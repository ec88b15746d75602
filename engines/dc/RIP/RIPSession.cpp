/*
 * Keeps the one installed session directory in an atomic pointer and passes lookups by id to it,
 * answering null while no directory is installed.
 */
#include "dc/RIP/RIPSession.h"

#include <atomic>

namespace {

std::atomic<IRIPSessionDirectory*> installed{nullptr};

} // namespace

IRIPSessionDirectory* SetRIPSessionDirectory(IRIPSessionDirectory* directory)
{
    return installed.exchange(directory, std::memory_order_acq_rel);
}

IRIPSession* FindRIPSession(unsigned int sessionId)
{
    IRIPSessionDirectory* directory = installed.load(std::memory_order_acquire);
    return directory != nullptr ? directory->findRIPSession(sessionId) : nullptr;
}
