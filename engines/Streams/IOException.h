#pragma once
// Stream failures and the end of data, with their finer kinds.

#include "Streams/Exception.h"

class IOException : public Exception {
public:
    using Exception::Exception;
};

class EOFException : public IOException {
public:
    using IOException::IOException;
};

class FileNotFoundException : public IOException {
public:
    using IOException::IOException;
};

// Read, accept and receive time-outs.
class InterruptedIOException : public IOException {
public:
    using IOException::IOException;
};

class ProtocolException : public IOException {
public:
    using IOException::IOException;
};

class SyncFailedException : public IOException {
public:
    using IOException::IOException;
};

class UnknownHostException : public IOException {
public:
    using IOException::IOException;
};

// Malformed or over-long strings of the wire encoding.
class UTFFormatException : public IOException {
public:
    using IOException::IOException;
};
