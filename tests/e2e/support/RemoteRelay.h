#pragma once
// A relay that makes a client on this machine look remote to a host: it listens on a free port
// of 127.0.0.1 and passes each connection's bytes both ways to the target port of 127.0.0.1,
// connecting from 127.0.0.2 (a host sees 127.0.0.1 and ::1 as local peers). It stops by itself
// when destroyed.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class RemoteRelay {
public:
    explicit RemoteRelay(int targetPort);
    ~RemoteRelay();
    RemoteRelay(RemoteRelay const&) = delete;
    RemoteRelay& operator=(RemoteRelay const&) = delete;

    int port() const { return m_port; }

private:
    void acceptLoop();
    // Copies from one descriptor to the other until either ends, then ends both directions.
    static void pump(int from, int to);

    int m_listener;
    int m_port = 0;
    int m_targetPort;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<int> m_descriptors;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
