#pragma once
// Makes the session thread's session runner and keeps the process's runners by id, the table in
// which the session thread finds its own.

#include "app/macos/SessionShell.h"

#include <map>
#include <memory>
#include <mutex>

// A new runner over a SessionInstantiator of its own.
std::unique_ptr<SessionRunner> makeSessionRunner();

class SessionRunnerTable {
public:
    static SessionRunnerTable& instance();

    // Keeps the runner under the next id (1 for the first) and returns the id; 0 for a null runner.
    unsigned int add(std::unique_ptr<SessionRunner> runner);
    // The runner of the id; null when there is none. It stays valid until remove(id).
    SessionRunner* find(unsigned int id);
    void remove(unsigned int id);

private:
    std::mutex m_lock;
    unsigned int m_lastId = 0;
    std::map<unsigned int, std::unique_ptr<SessionRunner>> m_runners;
};
