#pragma once
// Hands out the 32-bit component ids of a range; released ids are recycled, oldest first, once
// more than 20 of them wait.

#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

class CS_IdManager {
public:
    // Where a new manager takes its range from: the component server installs its range here.
    // Fills in the range and returns true, or returns false when there is no server.
    using RangeSource = bool (*)(unsigned int& minimum, unsigned int& maximum);
    static void setRangeSource(RangeSource source);

    // Takes the range from the installed range source; next id is its minimum. Throws
    // CS_Exception MissingObject when there is no range source or it has no range.
    CS_IdManager();
    CS_IdManager(const CS_IdManager&) = delete;
    CS_IdManager& operator=(const CS_IdManager&) = delete;

    // A new id; 0 when the range is used up.
    unsigned int createId();

    // Gives an id back. Ids outside the range, and ids that already wait, are ignored.
    void releaseId(unsigned int id);

    // Replaces the range when minimum differs from the current minimum: minimum and maximum
    // become the given ones, and the next id the new minimum, or, where the new range holds ids
    // handed out before, the one above the highest of those, so that an id still in use does not
    // come again. The waiting ids stay. Throws CS_Exception TextMessage, and keeps the range, when
    // the record of handed-out ids already holds MaxRuns runs (one per range that handed out ids;
    // far more range moves than a connection makes).
    void setIdRange(unsigned int minimum, unsigned int maximum);
    void getIdRange(unsigned int& minimum, unsigned int& maximum) const;

    static constexpr size_t MaxRuns = 4096;

private:
    // A run of consecutive fresh ids handed out, first to last.
    struct Run {
        unsigned int first;
        unsigned int last;
    };

    // Under the lock: adds the present range's run to the earlier ones, joining runs that meet.
    void closeCurrentRun();

    // Released ids are kept back until more than this many wait.
    static constexpr size_t kRecycleThreshold = 20;

    mutable std::mutex m_lock;
    std::deque<unsigned int> m_freeIds; // newest at the front, oldest at the back
    std::unordered_set<unsigned int> m_waiting;
    // Wider than an id, so that the one after 0xFFFFFFFF lies above every maximum.
    unsigned long long m_nextId = 0;
    unsigned int m_minimum = 0;
    unsigned int m_maximum = 0;
    // The fresh ids handed out, exactly: those of the present range form one run, kept in place
    // (they are consecutive from where the range started), those of earlier ranges sorted runs
    // that neither overlap nor touch. Recycled ids lie inside them. The earlier runs are made only
    // by a range move, so a manager whose range never moves allocates nothing for them.
    Run m_current{};
    bool m_currentUsed = false;
    std::vector<Run> m_earlier;
};
