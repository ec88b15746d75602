// Reads arbitrary bytes as compact points, sizes and rectangles against the two histories, as
// the display component reads them from its channel.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cs/component/CS_Exception.h"
#include "dc/requests/DCCoordReader.h"
#include "tests/support/TwoTrees.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    TwoTrees trees(CS_Version(4, 0, 3, 0), 3);
    MemoryChannel& channel = *trees.b.channel;
    channel.deliver(std::vector<unsigned char>(data, data + size));
    _CoordContext points;
    _CoordContext sizes;
    long a, b, c, d;
    try {
        for (int kind = 0; channel.available() > 0; kind = (kind + 1) % 3) {
            if (kind == 0)
                DCCoordReader::readPoint(&channel, &a, &b, &points);
            else if (kind == 1)
                DCCoordReader::readSizeInternal(&a, &b, &channel, &sizes);
            else
                DCCoordReader::readRect(&channel, &a, &b, &c, &d, &points, &sizes);
        }
    } catch (const CS_Exception&) {
        // The data ended inside a code.
    }
    return 0;
}
