#pragma once
// Waiting for a socket to become readable, for the read, accept and receive time-outs, or
// writable, for the connect time-out.
// poll() serves descriptors of any number (select's fd_set ends at 1024).

// Wait up to ms milliseconds (ms > 0) until fd is readable, or writable, or reports an error or
// hang-up. Return 1 when it is, 0 when the time ran out, -1 when the wait failed (errno tells
// why). A signal that interrupts the wait does not end it early.
int waitReadable(int fd, int ms);
int waitWritable(int fd, int ms);
