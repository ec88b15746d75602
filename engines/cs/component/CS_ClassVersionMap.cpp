/*
 * Keeps class versions by class name in a TObjectMap and carries them between maps, channels and
 * the log. Work that walks the whole map runs over a snapshot instead of the live entries, so the
 * map may be changed, or a slow channel written, during the walk. Failures while copying, merging
 * or transferring are thrown as message codes, while add, lookup and remove answer with a bool.
 */
#include "cs/component/CS_ClassVersionMap.h"

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Logger.h"

CS_ClassVersionMap::CS_ClassVersionMap() : m_entries(20) {}

CS_ClassVersionMap::CS_ClassVersionMap(CS_ClassVersionMap& other) : m_entries(20)
{
    copy(other);
}

CS_ClassVersionMap::~CS_ClassVersionMap() = default;

bool CS_ClassVersionMap::add(wchar_t const* name, CS_Version const& version)
{
    if (name == nullptr)
        return false;
    return m_entries.add(UTL_String(name), version);
}

bool CS_ClassVersionMap::lookup(wchar_t const* name, CS_Version& version)
{
    if (name == nullptr)
        return false;
    return m_entries.lookup(UTL_String(name), &version);
}

bool CS_ClassVersionMap::remove(wchar_t const* name, CS_Version& version)
{
    if (name == nullptr)
        return false;
    return m_entries.remove(UTL_String(name), &version);
}

int CS_ClassVersionMap::getCount() const
{
    return static_cast<int>(m_entries.size());
}

// Clears the map and returns true; it does not test for emptiness, for which getCount() is the
// call to use.
bool CS_ClassVersionMap::empty()
{
    m_entries.clear();
    return true;
}

CS_ClassVersionMap::Snapshot CS_ClassVersionMap::snapshot()
{
    Snapshot entries;
    Entries::Iter walk(&m_entries);
    UTL_String name;
    CS_Version version;
    while (walk.next(&name, &version))
        entries.emplace_back(name, version);
    return entries;
}

void CS_ClassVersionMap::copy(CS_ClassVersionMap& other)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    // Taken before the clearing below, so that copying a map onto itself keeps its entries.
    Snapshot entries = other.snapshot();
    if (!empty())
        corvane::throwCode(corvane::msg::CopyClearFailed, monitor);
    for (auto const& [name, version] : entries) {
        if (!m_entries.add(name, version))
            corvane::throwCode(corvane::msg::CopyAddFailed, monitor);
    }
}

void CS_ClassVersionMap::mergeToLowestRevision(CS_ClassVersionMap& other)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    Snapshot theirs = other.snapshot();
    for (auto const& [name, version] : snapshot()) {
        CS_Version lower;
        if (other.lookup(name.w_str(), lower) && lower.getRevisionNumber() < version.getRevisionNumber())
            m_entries.add(name, CS_Version(version.getMajorVersion(), version.getMinorVersion(),
                                           lower.getRevisionNumber(), version.getBuildNumber()));
    }
    // Names already held here were settled by the loop above, so they are skipped even when other
    // has a higher revision.
    for (auto const& [name, version] : theirs) {
        if (!m_entries.lookup(name) && !m_entries.add(name, version))
            corvane::throwCode(corvane::msg::MergeAddFailed, monitor);
    }
}

void CS_ClassVersionMap::operator>>(CS_Channel* channel)
{
    if (channel == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, CS_ProgramMonitor::getDefaultMonitor());
    // Count and entries come from the same snapshot. Asking the live map for its size could
    // announce a number that differs from the entries that follow, and the reader would lose its
    // place in the stream.
    Snapshot entries = snapshot();
    channel->writeInt(static_cast<int>(entries.size()));
    for (auto const& [name, version] : entries) {
        channel->writeUTF(name.w_str());
        version >> channel;
    }
}

void CS_ClassVersionMap::operator<<(CS_Channel* channel)
{
    if (channel == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, CS_ProgramMonitor::getDefaultMonitor());
    if (getCount() > 0 && !empty())
        corvane::throwCode(corvane::msg::ReadClearFailed, channel->getProgramMonitor());
    int count = channel->readInt();
    if (count < 0)
        corvane::throwCode(corvane::msg::ReadFailed, channel->getProgramMonitor());
    for (int i = 0; i < count; ++i) {
        wchar_t* name = nullptr;
        try {
            name = channel->readUTF();
            CS_Version version;
            version << channel;
            bool added = add(name, version);
            CS_Channel::releaseUTF(name);
            // Cleared at once because the throw below lands in the catch block, which would
            // otherwise release the same string a second time.
            name = nullptr;
            if (!added)
                corvane::throwCode(corvane::msg::ReadFailed, channel->getProgramMonitor());
        } catch (...) {
            CS_Channel::releaseUTF(name);
            // Entries read before the failure are dropped too, so a caller sees a complete map or
            // an empty one.
            empty();
            throw;
        }
    }
}

void CS_ClassVersionMap::operator>>(CS_RCPtr<corvane::Logger*> const& logger)
{
    if (!logger)
        corvane::throwCode(corvane::msg::MissingArgument, CS_ProgramMonitor::getDefaultMonitor());
    logger->logDebug(L"ClassVersionMap:");
    for (auto const& [name, version] : snapshot())
        logger->logDebug(L"    className: %s, version: %d.%d.%d.%d", name.w_str(), version.getMajorVersion(),
                         version.getMinorVersion(), version.getRevisionNumber(), version.getBuildNumber());
}
