#pragma once
// The input requests in what a display component sent, one line each: "key <code> <flags>",
// "pointer <x> <y> <buttons>", "window <id> <code>". Each must carry the component's tag, and
// key and pointer requests the given event time when there is one. With the points at which the
// channel passed bytes on (offsets into the reader's bytes, which are total long; taken when
// each key or pointer request reads the clock), a key request that stayed in the channel until a
// later one was flushed ends in "~".

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/dc/support/DisplayClientFixture.h"

struct PassedOn {
    std::size_t total = 0;
    std::set<std::size_t> points;
};

std::vector<std::string> inputRequests(HostReader& reader, int tag, std::optional<unsigned int> time,
                                       const PassedOn* passedOn = nullptr);
