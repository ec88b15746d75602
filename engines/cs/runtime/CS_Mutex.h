#pragma once
// The write lock of a connection channel: a recursive timed mutex behind the framework's lock
// interface.

#include <memory>

class TimedMutex;

class CS_Mutex {
public:
    // The argument is not used.
    explicit CS_Mutex(void* unused = nullptr);
    virtual ~CS_Mutex();
    CS_Mutex(CS_Mutex const&) = delete;
    CS_Mutex& operator=(CS_Mutex const&) = delete;

    // 0 when taken, 258 when ms passed first (0xFFFFFFFF: without limit).
    unsigned int lock(unsigned int ms);
    // True when the calling thread held the mutex.
    bool unlock();
    void* toHandle() const { return nullptr; }

private:
    std::unique_ptr<TimedMutex> m_mutex;
};
