#pragma once
// What the client log takes from its surroundings: the wall clock, the home directory and the
// directory used without one. Tests replace them.

#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>

struct ClientLogSettings {
    // Seconds of the wall clock, for time stamps, file names and the age of old logs.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // The home directory; empty when HOME is unset or empty.
    std::function<std::string()> homeDirectory = [] {
        const char* home = std::getenv("HOME");
        return std::string(home == nullptr ? "" : home);
    };
    // Holds the "Logs" directory when there is no home directory.
    std::string fallbackBase = "/tmp/Corvane";
};
