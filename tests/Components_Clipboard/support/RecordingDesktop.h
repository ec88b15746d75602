#pragma once
// A desktop clipboard for tests that holds its text in memory and records the thread of every
// call on it.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pasteboard/DesktopClipboard.h"

class RecordingDesktop : public DesktopClipboard {
public:
    std::string text() override;
    bool setText(std::string const& text) override;

    // Another program copies text (the test's own access, not recorded).
    void copyElsewhere(std::string const& text);
    std::string contents();
    std::vector<std::thread::id> callers();

private:
    std::mutex m_lock;
    std::string m_text;
    std::vector<std::thread::id> m_callers;
};
