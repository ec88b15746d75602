#pragma once
// Scope lock: holds a Mutex from construction to destruction.

#include "jutl/Mutex.h"

class Synchronized {
public:
    explicit Synchronized(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    virtual ~Synchronized() { m_mutex.unlock(); }
    Synchronized(const Synchronized&) = delete;
    Synchronized& operator=(const Synchronized&) = delete;

private:
    Mutex& m_mutex;
};
