#pragma once
// printf-style formatting of exception messages (numbers, library error texts).

#include <string>

std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
