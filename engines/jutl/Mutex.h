#pragma once
// The framework's recursive mutex, and CriticalSection, the same lock under the name some users
// give it. The owning thread may lock again and must unlock as often.

class MutexImpl;

class Mutex {
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // 0 on success, else the platform's error.
    int lock();
    // 1 on success, 0 on failure (the caller does not hold the mutex).
    int unlock();

private:
    MutexImpl* m_impl;
};

class CriticalSection : public Mutex {};
