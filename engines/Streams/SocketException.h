#pragma once
// Socket system-call failures and their finer kinds.

#include "Streams/IOException.h"

class SocketException : public IOException {
public:
    using IOException::IOException;
};

// Address in use or not available.
class BindException : public SocketException {
public:
    using SocketException::SocketException;
};

// Connection refused.
class ConnectException : public SocketException {
public:
    using SocketException::SocketException;
};

// Host unreachable, connection timed out.
class NoRouteToHostException : public SocketException {
public:
    using SocketException::SocketException;
};
