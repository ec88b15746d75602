#include "tests/Components_Clipboard/support/RecordingDesktop.h"

std::string RecordingDesktop::text()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callers.push_back(std::this_thread::get_id());
    return m_text;
}

bool RecordingDesktop::setText(std::string const& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callers.push_back(std::this_thread::get_id());
    m_text = text;
    return true;
}

void RecordingDesktop::copyElsewhere(std::string const& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_text = text;
}

std::string RecordingDesktop::contents()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
}

std::vector<std::thread::id> RecordingDesktop::callers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callers;
}
