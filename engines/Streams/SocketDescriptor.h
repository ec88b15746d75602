#pragma once
// The descriptor of one socket, shared by the threads that read, write and close it.
// close() shuts the socket down at once, which wakes every call blocked on it, but gives the
// descriptor number back to the system only when no call is using it any more: a number
// freed under a blocked reader could be handed to another file, which the reader would then
// read.

#include <mutex>
#include <vector>

class SocketDescriptor {
public:
    SocketDescriptor() = default;
    // Closes a descriptor that is still open.
    ~SocketDescriptor();
    SocketDescriptor(SocketDescriptor const&) = delete;
    SocketDescriptor& operator=(SocketDescriptor const&) = delete;

    // Takes ownership of fd, closing a descriptor held before.
    void adopt(int fd);
    // The open descriptor, or -1.
    int get() const;
    // Shuts the socket down in both directions and forgets it; the number is released now,
    // or by the last call still using it. False when there was no descriptor.
    bool close();

    // One system call's hold on the descriptor, for the length of the call.
    class Use {
    public:
        explicit Use(SocketDescriptor& owner);
        ~Use();
        Use(Use const&) = delete;
        Use& operator=(Use const&) = delete;

        // False when the socket had no descriptor when the use began.
        explicit operator bool() const { return m_fd >= 0; }
        int fd() const { return m_fd; }
        // True when the socket has been closed (or given another descriptor) since the use began.
        bool closedMeanwhile() const;

    private:
        SocketDescriptor& m_owner;
        int m_fd;
    };

private:
    struct Retired {
        int fd;
        int users;
    };

    mutable std::mutex m_lock;
    int m_fd = -1;
    int m_users = 0;                 // uses of m_fd now running
    std::vector<Retired> m_retired;  // closed descriptors whose numbers wait for their last use
};
