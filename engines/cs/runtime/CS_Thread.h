#pragma once
// Plain, uncounted wrapper of one POSIX thread that runs the subclass's run() once.

#include <pthread.h>

#include <atomic>
#include <mutex>

class CS_Thread {
public:
    CS_Thread() = default;
    // A thread still running is asked to terminate and joined, so it never outlives the object;
    // a thread that destroys its own object is detached instead. A subclass whose run() uses the
    // subclass's own members ends the thread in its own destructor (terminate(), then wait()).
    virtual ~CS_Thread();
    CS_Thread(const CS_Thread&) = delete;
    CS_Thread& operator=(const CS_Thread&) = delete;

    // Creates the POSIX thread with default attributes; false when that fails.
    bool start();
    // Joins the thread without time limit (the argument is not used); stores and returns its
    // result, 0 (also when there is no thread to join).
    void* wait(unsigned int ms = 0xFFFFFFFF);
    // Sleeps the calling thread for ms milliseconds; 0.
    int sleep(int ms, bool alertable = false);

    // The terminate flag, which run() polls through shouldTerminate().
    virtual void terminate() { m_terminate.store(true); }
    virtual void reactivate() { m_terminate.store(false); }
    bool shouldTerminate() const { return m_terminate.load(); }

    // Sets the exit code; returns the code.
    unsigned int end(unsigned int code);
    void* getExitCode() const { return m_exitCode; }
    pthread_t getThreadId() const { return m_threadId; }
    // The priority of the process.
    int getPriority() const;
    void setPriority(int priority);

protected:
    virtual void run() = 0;

private:
    static void* Execute(void* argument);

    // Held by start() until the handle is stored, so that a thread which destroys its own object
    // cannot do so while start() still writes to it.
    std::mutex m_startLock;
    std::atomic<bool> m_terminate{false};
    void* m_exitCode = nullptr;
    bool m_joined = false;
    pthread_t m_handle = 0;
    pthread_t m_threadId = 0;
};
