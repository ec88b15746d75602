/*
 * Moves a block through the channel in bounded pieces, either onto the end of a vector or over and
 * over into one stack buffer.
 */
#include "cs/component/CS_AnnouncedBytes.h"

#include <algorithm>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace corvane {

namespace {

constexpr int Step = 65536;

}  // namespace

void readAnnouncedBytes(CS_Channel& channel, int count, std::vector<unsigned char>& out)
{
    if (count < 0)
        throwCode(msg::MissingArgument, channel.getProgramMonitor());
    while (count > 0) {
        int piece = std::min(count, Step);
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(piece));
        try {
            // Asks for data() anew each time, since the resize may have moved the storage.
            channel.readFully(out.data() + at, 0, piece);
        } catch (...) {
            // If 100000 bytes are announced and the data ends after 70000, the first 65536 stay in
            // out.
            out.resize(at);
            throw;
        }
        count -= piece;
    }
}

void skipAnnouncedBytes(CS_Channel& channel, int count)
{
    if (count < 0)
        throwCode(msg::MissingArgument, channel.getProgramMonitor());
    unsigned char scratch[4096];
    while (count > 0) {
        int piece = std::min(count, static_cast<int>(sizeof(scratch)));
        channel.readFully(scratch, 0, piece);
        count -= piece;
    }
}

}  // namespace corvane
