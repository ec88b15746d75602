#pragma once
// Whole transfers on a file descriptor: every byte written, or everything read to the end, with
// interrupted calls resumed.

#include <cstddef>
#include <string>

// Writes all n bytes of data to fd. False when a write fails, errno set (EIO for a write that
// took nothing).
bool writeAll(int fd, void const* data, size_t n);

// Everything fd delivers until its end. A failed read ends it too, with what came before and
// errno set.
std::string readAll(int fd);
