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
    DesktopText text() override;
    bool setText(std::string const& text) override;

    // Another program copies text (the test's own access, not recorded).
    void copyElsewhere(std::string const& text);
    // Another program copies a text too large to take.
    void copyTooLargeElsewhere();
    std::string contents();
    std::vector<std::thread::id> callers();

private:
    std::mutex m_lock;
    std::string m_text;
    bool m_tooLarge = false;
    std::vector<std::thread::id> m_callers;
};
