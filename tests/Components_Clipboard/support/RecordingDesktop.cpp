/*
 * Keeps the text and its too-large mark under one lock, so text() returns a pair that belongs
 * together. The clipboard calls add their thread to the caller list; the test's own accessors do
 * not.
 */
#include "tests/Components_Clipboard/support/RecordingDesktop.h"

DesktopText RecordingDesktop::text()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callers.push_back(std::this_thread::get_id());
    return {m_text, m_tooLarge};
}

bool RecordingDesktop::setText(std::string const& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callers.push_back(std::this_thread::get_id());
    m_text = text;
    m_tooLarge = false;
    return true;
}

void RecordingDesktop::copyElsewhere(std::string const& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_text = text;
    m_tooLarge = false;
}

void RecordingDesktop::copyTooLargeElsewhere()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // contents() is empty from here until the next copy.
    m_text.clear();
    m_tooLarge = true;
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
