#pragma once
// Scoped holders of a channel's write and read mutexes, owned by a request. Misuse (locking a
// held lock, unlocking a free one) is recorded and not thrown; a failed unlock is recorded and
// answered at once.

#include <functional>

#include "cs/CS_RCPtr.h"

class CS_Channel;
class CS_ProgramMonitor;

class CS_ChannelLock {
public:
    CS_ChannelLock(CS_ChannelLock const&) = delete;
    CS_ChannelLock& operator=(CS_ChannelLock const&) = delete;

    // The channel is not counted: the request that owns the holder holds it for as long.
    void setChannel(CS_Channel* channel) { m_channel = channel; }
    bool isHeld() const { return m_held; }

    // ms -1 waits without limit. Throws CS_Exception when the channel refuses the lock.
    void lock(int ms);
    void unlock();

protected:
    struct Kind {
        bool (CS_Channel::*start)(unsigned int);
        bool (CS_Channel::*stop)();
        int alreadyHeld;
        int notHeld;
        int lockFailed;
        int unlockFailed;
        wchar_t const* unlockTrace;
        bool misuseOnDefaultMonitor;
        // Told when this holder takes the lock and after it has given it up; may be null.
        void (*taken)(CS_Channel const*);
        void (*given)(CS_Channel const*);
    };

    explicit CS_ChannelLock(Kind const& kind) : m_kind(kind) {}
    ~CS_ChannelLock() = default;
    // Gives the lock up if held, swallowing any failure; for the destructors.
    void unlockQuietly();

private:
    CS_RCPtr<CS_ProgramMonitor*> misuseMonitor() const;

    Kind const& m_kind;
    bool m_held = false;
    CS_Channel* m_channel = nullptr;
};

class CS_ChannelWriteLock : public CS_ChannelLock {
public:
    CS_ChannelWriteLock();
    virtual ~CS_ChannelWriteLock();

    // Whether the calling thread holds channel's write lock through a request, that is whether
    // it is writing a request there now.
    static bool isHeldByThisThread(CS_Channel const* channel);
    // Runs work on the calling thread right after it has given up its outermost write lock on
    // channel, so that work may write a request of its own there. Work must not throw.
    static void whenReleasedByThisThread(CS_Channel const* channel, std::function<void()> work);

private:
    static void noteTaken(CS_Channel const* channel);
    static void noteGiven(CS_Channel const* channel);

    static Kind const s_kind;
};

class CS_ChannelReadLock : public CS_ChannelLock {
public:
    CS_ChannelReadLock();
    virtual ~CS_ChannelReadLock();

private:
    static Kind const s_kind;
};
