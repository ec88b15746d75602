#pragma once
// Exception texts that carry zlib's own message for a stream.

#include <string>

// format with its "%s" replaced by the stream's message (its msg field), or by zlib's text for
// code when the stream has none.
std::string zlibMessage(const char* format, const char* streamMessage, int code);
