/*
 * Builds session runners that each own one SessionInstantiator, and stores them in a process-wide
 * table under numeric ids. A caller adds a runner, keeps its id, looks the runner up by that id
 * and removes it at the end. One mutex guards the map and the id counter, but not the use of a
 * runner that find has handed out.
 */
#include "app/macos/SessionRunnerSlot.h"

#include "clwdll/SessionInstantiator.h"

namespace {

// The session thread's attempts through a SessionInstantiator of its own.
class InstantiatorRunner final : public SessionRunner {
public:
    unsigned long run(const char* host, int port, bool compression, char** argv, int argc,
                      tagSC_ClientConnectInfo* info, bool quietClose, unsigned int timeout) override
    {
        return static_cast<unsigned long>(
            m_instantiator.run(host, port, compression, argv, argc, info, quietClose, timeout));
    }

private:
    SessionInstantiator m_instantiator;
};

} // namespace

std::unique_ptr<SessionRunner> makeSessionRunner()
{
    return std::make_unique<InstantiatorRunner>();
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
    // Declared before the guard and so destroyed after it: the runner's destructor runs with the
    // mutex already released. An id without an entry changes nothing.
    std::unique_ptr<SessionRunner> gone;
    std::lock_guard guard(m_lock);
    const auto found = m_runners.find(id);
    if (found != m_runners.end()) {
        gone = std::move(found->second);
        m_runners.erase(found);
    }
}
