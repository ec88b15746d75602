/*
 * Decodes the requests one after another until the reader is empty, checking the trailing time and
 * tag of each and collecting its text. A mismatch is reported with the line it belongs to and
 * decoding goes on; an unknown id ends it.
 */
#include "tests/dc/support/InputRequests.h"

#include <cstdio>

std::vector<std::string> inputRequests(HostReader& reader, int tag, std::optional<unsigned int> time,
                                       const PassedOn* passedOn)
{
    std::vector<std::string> lines;
    char line[96];
    while (!reader.atEnd()) {
        const int id = reader.header();
        if (id == 2) {
            const int window = reader.i();
            const int code = reader.i();
            std::snprintf(line, sizeof line, "window %d %04X", window, static_cast<unsigned int>(code));
        } else if (id == -1 || id == 1) {
            if (id == -1) {
                const int code = reader.i();
                const int flags = reader.b();
                std::snprintf(line, sizeof line, "key %04X %d", static_cast<unsigned int>(code), flags);
            } else {
                const int x = reader.i();
                const int y = reader.i();
                const int buttons = reader.i();
                std::snprintf(line, sizeof line, "pointer %d %d %08X", x, y, static_cast<unsigned int>(buttons));
            }
            // Key and pointer requests carry a time before the tag; window requests have none.
            const auto sentTime = static_cast<unsigned int>(reader.i());
            if (time) {
                EXPECT_EQ(sentTime, *time) << line;
            }
        } else {
            ADD_FAILURE() << "request " << id;
            // The length of an unknown request is not known, so nothing after it can be decoded.
            break;
        }
        EXPECT_EQ(reader.i(), tag) << line;
        lines.emplace_back(line);
        if (passedOn != nullptr && id == -1) {
            // Offset just past this request: with total 40 and 12 bytes remaining it is 28, which
            // must be among the points.
            const std::size_t end = passedOn->total - static_cast<std::size_t>(reader.remaining());
            if (passedOn->points.count(end) == 0)
                lines.back() += "~";
        }
    }
    return lines;
}
