#include "Streams/SocketDescriptor.h"

#include <sys/socket.h>
#include <unistd.h>

SocketDescriptor::~SocketDescriptor()
{
    close();
}

void SocketDescriptor::adopt(int fd)
{
    close();
    std::lock_guard<std::mutex> hold(m_lock);
    m_fd = fd;
}

int SocketDescriptor::get() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_fd;
}

namespace {

void closeNumber(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

bool SocketDescriptor::close()
{
    int toClose = -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_fd < 0)
            return false;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_users == 0)
            toClose = m_fd;
        else
            m_retired.push_back({m_fd, m_users});
        m_fd = -1;
        m_users = 0;
    }
    closeNumber(toClose);
    return true;
}

SocketDescriptor::Use::Use(SocketDescriptor& owner) : m_owner(owner), m_fd(-1)
{
    std::lock_guard<std::mutex> hold(owner.m_lock);
    if (owner.m_fd >= 0) {
        m_fd = owner.m_fd;
        ++owner.m_users;
    }
}

SocketDescriptor::Use::~Use()
{
    if (m_fd < 0)
        return;
    int toClose = -1;
    {
        std::lock_guard<std::mutex> hold(m_owner.m_lock);
        if (m_owner.m_fd == m_fd) {
            --m_owner.m_users;
        } else {
            for (auto it = m_owner.m_retired.begin(); it != m_owner.m_retired.end(); ++it) {
                if (it->fd == m_fd && --it->users == 0) {
                    toClose = it->fd;
                    m_owner.m_retired.erase(it);
                    break;
                }
            }
        }
    }
    closeNumber(toClose);
}

bool SocketDescriptor::Use::closedMeanwhile() const
{
    std::lock_guard<std::mutex> hold(m_owner.m_lock);
    return m_owner.m_fd != m_fd;
}
