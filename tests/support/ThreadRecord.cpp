/*
 * Fetches the calling thread's situation record as bytes and splits those into situations. After a
 * header, the record is a run of items, each a four-byte kind followed by its data. A situation
 * item opens a new entry, and the number and text items after it are added to that entry.
 */
#include "tests/support/ThreadRecord.h"

#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"

namespace {

// Puts the lowest byte first whatever the machine's own order: 01 02 00 00 gives 513.
unsigned int item(unsigned char const* at)
{
    return static_cast<unsigned int>(at[0]) | static_cast<unsigned int>(at[1]) << 8 |
           static_cast<unsigned int>(at[2]) << 16 | static_cast<unsigned int>(at[3]) << 24;
}

}  // namespace

int callingThreadRecord(std::vector<unsigned char>& record)
{
    record.clear();
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    if (pool == nullptr)
        return CS_MonitorStatus::NoPool;
    std::vector<unsigned char> bytes(CS_ThreadMonitor::kByteArraySize);
    // Goes in as the buffer's capacity and comes back as the length used, to which the record is
    // then cut.
    int length = static_cast<int>(bytes.size());
    int const status = pool->getMonitor()->toByteArray(bytes.data(), &length);
    if (status == CS_MonitorStatus::OK)
        record.assign(bytes.begin(), bytes.begin() + length);
    return status;
}

std::vector<RecordedSituation> situationsOf(std::vector<unsigned char> const& record)
{
    std::vector<RecordedSituation> out;
    unsigned char const* const bytes = record.data();
    int const length = static_cast<int>(record.size());
    int at = CS_ThreadMonitor::kHeaderSize;
    // An empty record never enters the loop and gives no situations.
    while (at + 4 <= length) {
        unsigned int const kind = item(bytes + at);
        at += 4;
        // The id and the module take four bytes each, so a whole situation item is 12 bytes with
        // its kind.
        if (kind == CS_ThreadMonitor::kSituationItem && at + 8 <= length) {
            RecordedSituation situation;
            situation.id = static_cast<int>(item(bytes + at));
            situation.module = item(bytes + at + 4);
            at += 8;
            out.push_back(situation);
        } else if ((kind == CS_ThreadMonitor::kSignedItem || kind == CS_ThreadMonitor::kUnsignedItem) &&
                   at + 4 <= length && !out.empty()) {
            unsigned int const value = item(bytes + at);
            // The same four bytes read differently by kind: FF FF FF FF is -1 as a signed item and
            // 4294967295 as an unsigned one.
            out.back().numbers.push_back(kind == CS_ThreadMonitor::kSignedItem
                                             ? static_cast<long long>(static_cast<int>(value))
                                             : static_cast<long long>(value));
            at += 4;
        } else if (kind == CS_ThreadMonitor::kTextItem && at + 4 <= length && !out.empty()) {
            int const count = static_cast<int>(item(bytes + at));
            at += 4;
            std::wstring text;
            // count is in bytes, and each character takes four. Both the count and the end of the
            // record bound the reading, so a text that is cut short keeps the characters that are
            // there.
            for (int i = 0; i + 4 <= count && at + i + 4 <= length; i += 4) {
                wchar_t const c = static_cast<wchar_t>(item(bytes + at + i));
                // A zero ends the text only; the position still moves on by the full count below.
                if (c == 0)
                    break;
                text.push_back(c);
            }
            out.back().texts.push_back(text);
            // Texts are padded to a multiple of four: a count of 10 moves on by 12.
            at += (count + 3) / 4 * 4;
        } else {
            // An unknown kind has no known length to skip, and an argument before the first
            // situation has no owner. Either ends the reading, and the situations found so far are
            // kept.
            break;
        }
    }
    return out;
}
