#pragma once
// The option interface shared by stream and datagram socket implementations.
// Option ids: 1 TCP_NODELAY, 2 multicast interface, 4 SO_REUSEADDR, 8 SO_KEEPALIVE,
// 9 IP_MULTICAST_IF, 15 bound address, 128 SO_LINGER, 4102 read/accept/receive time-out in
// milliseconds, 8192 a stored flag.

class SocketOptions {
public:
    enum {
        TCP_NODELAY_OPTION = 1,
        MULTICAST_INTERFACE_OPTION = 2,
        SO_REUSEADDR_OPTION = 4,
        SO_KEEPALIVE_OPTION = 8,
        IP_MULTICAST_IF_OPTION = 9,
        SO_BINDADDR_OPTION = 15,
        SO_LINGER_OPTION = 128,
        SO_TIMEOUT_OPTION = 4102,
        FLAG_OPTION = 8192,
    };

    virtual ~SocketOptions() = default;
    // The size argument is the size of value's type where the option takes one.
    virtual void setOption(int id, int value, int size) = 0;
    virtual int getOption(int id) = 0;

protected:
    // A time-out in milliseconds; IllegalArgumentException "timeout < 0" for a negative one.
    static int checkedTimeout(int value);
};
