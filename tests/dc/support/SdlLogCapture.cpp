/*
 * Takes the place of SDL's log output function and puts the earlier one back on destruction, so
 * nested captures must end in reverse order.
 */
#include "tests/dc/support/SdlLogCapture.h"

LogCapture::LogCapture()
{
    SDL_LogGetOutputFunction(&m_previous, &m_previousData);
    SDL_LogSetOutputFunction(&LogCapture::record, this);
}

LogCapture::~LogCapture() { SDL_LogSetOutputFunction(m_previous, m_previousData); }

void LogCapture::record(void* data, int, SDL_LogPriority, const char* message)
{
    static_cast<LogCapture*>(data)->m_lines.emplace_back(message);
}

std::vector<std::string> asLogged(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        // Only one goes: "a\n\n" becomes "a\n".
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    }
    return lines;
}
