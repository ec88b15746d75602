#pragma once
// Reading a block of bytes whose count the peer announced: the buffer grows only as the bytes
// arrive, so a count that lies costs no more memory than the bytes really sent.

#include <vector>

class CS_Channel;

namespace corvane {

// Appends count bytes read from the channel to out. CS_Exception MissingArgument for a negative count,
// NoMoreData when the data ends first (out then holds the whole pieces that arrived).
void readAnnouncedBytes(CS_Channel& channel, int count, std::vector<unsigned char>& out);

// Reads count bytes and drops them; the same failures.
void skipAnnouncedBytes(CS_Channel& channel, int count);

}  // namespace corvane
