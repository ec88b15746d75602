#pragma once
// Implementation interfaces behind the lock, signal and timer front classes; a
// SynchronizedImplFactory makes them for the platform.

// A recursive mutex. lock: 0 on success, else the platform's error. unlock: 1 on success, 0 on
// failure (for example when the caller does not hold the mutex).
class MutexImpl {
public:
    virtual ~MutexImpl() = default;
    virtual int lock() = 0;
    virtual int unlock() = 0;
};

// A manual-reset event. set and reset return true. wait(ms): 0 when set, 258 when ms passed
// first; 0 does not block, 0xFFFFFFFF waits without limit.
class SignalImpl {
public:
    virtual ~SignalImpl() = default;
    virtual bool set() = 0;
    virtual bool reset() = 0;
    virtual unsigned int wait(unsigned int ms) = 0;
};

// A millisecond stopwatch.
class SimpleTimerImpl {
public:
    virtual ~SimpleTimerImpl() = default;
    virtual unsigned int getElapsedTime() const = 0;
    virtual void restart() = 0;
};

// A recursive mutex whose lock gives up: lock(ms) returns 0 when acquired, 258 when not acquired
// within ms (0xFFFFFFFF waits without limit). unlock: 1 on success, 0 when not held. unlockHolds:
// gives up at most most holds of the caller at once and returns how many it gave up.
class TimedMutexImpl {
public:
    virtual ~TimedMutexImpl() = default;
    virtual unsigned int lock(unsigned int ms) = 0;
    virtual int unlock() = 0;
    virtual int unlockHolds(int most) = 0;
};
