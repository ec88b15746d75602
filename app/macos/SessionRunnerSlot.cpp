#include "app/macos/SessionRunnerSlot.h"

std::unique_ptr<SessionRunner> makeSessionRunner()
{
    return nullptr;
}

SessionRunnerTable& SessionRunnerTable::instance()
{
    static SessionRunnerTable table;
    return table;
}

unsigned int SessionRunnerTable::add(std::unique_ptr<SessionRunner> runner)
{
    if (!runner)
        return 0;
    std::lock_guard guard(m_lock);
    const unsigned int id = ++m_lastId;
    m_runners.emplace(id, std::move(runner));
    return id;
}

SessionRunner* SessionRunnerTable::find(unsigned int id)
{
    std::lock_guard guard(m_lock);
    const auto found = m_runners.find(id);
    return found == m_runners.end() ? nullptr : found->second.get();
}

void SessionRunnerTable::remove(unsigned int id)
{
    std::unique_ptr<SessionRunner> gone;
    std::lock_guard guard(m_lock);
    const auto found = m_runners.find(id);
    if (found != m_runners.end()) {
        gone = std::move(found->second);
        m_runners.erase(found);
    }
}
