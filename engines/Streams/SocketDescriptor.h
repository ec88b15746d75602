#pragma once
// The descriptor of one socket, shared by the threads that read, write and close it.
// close() shuts the socket down at once, which wakes every call blocked on it, but gives the
// descriptor number back to the system only when no call is using it any more: a number
// freed under a blocked reader could be handed to another file, which the reader would then
// read.

#include <memory>
#include <mutex>
#include <vector>

class SocketDescriptor {
    struct State;

public:
    SocketDescriptor();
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

    // What an object that may outlive the socket keeps of its descriptor (a TLS session, whose
    // close alert may be sent after the socket is gone): a use through it finds no descriptor
    // once the socket was closed or destroyed, so it never looks at a number given back. An
    // empty link (default) finds none either.
    class Link {
    public:
        Link() = default;

    private:
        friend class SocketDescriptor;
        explicit Link(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };
    Link link() const { return Link(m_state); }

    // One system call's hold on the descriptor, for the length of the call.
    class Use {
    public:
        explicit Use(SocketDescriptor& owner);
        explicit Use(Link const& link);
        ~Use();
        Use(Use const&) = delete;
        Use& operator=(Use const&) = delete;

        // False when the socket had no descriptor when the use began.
        explicit operator bool() const { return m_fd >= 0; }
        int fd() const { return m_fd; }
        // True when the socket has been closed (or given another descriptor) since the use began.
        bool closedMeanwhile() const;

    private:
        void begin();

        // Held for the use, so that a use still running when the socket is destroyed ends safely.
        std::shared_ptr<State> m_state;
        int m_fd;
    };

private:
    std::shared_ptr<State> m_state;
};
