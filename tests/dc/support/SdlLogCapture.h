#pragma once
// Everything SDL_Log writes while a capture lives, line by line as SDL hands it over.

#include <SDL.h>

#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void record(void* data, int, SDL_LogPriority, const char* message);

    SDL_LogOutputFunction m_previous = nullptr;
    void* m_previousData = nullptr;
    std::vector<std::string> m_lines;
};

// The lines as SDL hands them to the output function: it drops one final line feed.
std::vector<std::string> asLogged(std::vector<std::string> lines);
