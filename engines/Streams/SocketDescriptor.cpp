#include "Streams/SocketDescriptor.h"

#include <sys/socket.h>
#include <unistd.h>

struct SocketDescriptor::State {
    struct Retired {
        int fd;
        int users;
    };

    // Shuts the open descriptor down and forgets it; the number to close now, or -1 when a use
    // still holds it (its last use closes it) or there was none. Call with lock held.
    int forget();
    // Ends one use of fd; the number to close now, or -1. Call with lock held.
    int endUse(int fd);

    std::mutex lock;
    int fd = -1;
    int users = 0;                 // uses of fd now running
    std::vector<Retired> retired;  // closed descriptors whose numbers wait for their last use
};

int SocketDescriptor::State::forget()
{
    if (fd < 0)
        return -1;
    ::shutdown(fd, SHUT_RDWR);
    int const toClose = users == 0 ? fd : -1;
    if (users != 0)
        retired.push_back({fd, users});
    fd = -1;
    users = 0;
    return toClose;
}

int SocketDescriptor::State::endUse(int used)
{
    if (fd == used) {
        --users;
        return -1;
    }
    for (auto it = retired.begin(); it != retired.end(); ++it) {
        if (it->fd == used && --it->users == 0) {
            retired.erase(it);
            return used;
        }
    }
    return -1;
}

namespace {

void closeNumber(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

SocketDescriptor::SocketDescriptor() : m_state(std::make_shared<State>()) {}

SocketDescriptor::~SocketDescriptor()
{
    close();
}

void SocketDescriptor::adopt(int fd)
{
    close();
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->fd = fd;
}

int SocketDescriptor::get() const
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->fd;
}

bool SocketDescriptor::close()
{
    int toClose = -1;
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        if (m_state->fd < 0)
            return false;
        toClose = m_state->forget();
    }
    closeNumber(toClose);
    return true;
}

SocketDescriptor::Use::Use(SocketDescriptor& owner) : m_state(owner.m_state), m_fd(-1)
{
    begin();
}

SocketDescriptor::Use::Use(Link const& link) : m_state(link.m_state), m_fd(-1)
{
    if (m_state)
        begin();
}

void SocketDescriptor::Use::begin()
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->fd >= 0) {
        m_fd = m_state->fd;
        ++m_state->users;
    }
}

SocketDescriptor::Use::~Use()
{
    if (m_fd < 0)
        return;
    int toClose = -1;
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        toClose = m_state->endUse(m_fd);
    }
    closeNumber(toClose);
}

bool SocketDescriptor::Use::closedMeanwhile() const
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->fd != m_fd;
}
