#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dc/requests/DCCoordReader.h"
#include "dc/requests/DCFieldReader.h"
#include "tests/support/Tools.h"
#include "tests/support/TwoTrees.h"

namespace {

// The host's side of a display channel whose bytes reach the reader a few at a time, with the
// reader's two histories.
class CoordStream {
public:
    explicit CoordStream(int chunk) : m_trees(CS_Version(4, 0, 3, 0), chunk) {}

    // Sends one code: hex bytes, or "L:a:b" for the long form (0x70 and two wire integers).
    void send(std::string const& code)
    {
        if (code.rfind("L:", 0) == 0) {
            const size_t second = code.find(':', 2);
            channel()->deliver({0x70});
            m_trees.a.channel->writeInt(std::stoi(code.substr(2, second - 2)));
            m_trees.a.channel->writeInt(std::stoi(code.substr(second + 1)));
            m_trees.a.channel->flush();
            return;
        }
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + 1 < code.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(code.substr(i, 2), nullptr, 16)));
        channel()->deliver(bytes);
    }

    // Reads what a line of the encoder describes: a point, a size, a rectangle or a window's
    // bounds.
    std::vector<long> read(std::string const& kind)
    {
        long a = 0, b = 0, c = 0, d = 0;
        if (kind == "P") {
            DCCoordReader::readPoint(channel(), &a, &b, &points);
            return {a, b};
        }
        if (kind == "S") {
            DCCoordReader::readSizeInternal(&a, &b, channel(), &sizes);
            return {a, b};
        }
        if (kind == "W") {
            const DCRect r = DCFieldReader(channel(), &points, &sizes).windowBounds();
            return {r.left, r.top, r.right, r.bottom};
        }
        DCCoordReader::readRectInternal(channel(), &a, &b, &c, &d, &points, &sizes);
        return {a, b, c, d};
    }

    MemoryChannel* channel() { return &*m_trees.b.channel; }

private:
    TwoTrees m_trees;
    _CoordContext points;
    _CoordContext sizes;
};

// A Python encoder written from the code's description drives the readers: random values in
// every form it can choose against its own mirror of both histories, points, sizes, rectangles
// and windows' bounds (the first two a window at (500, 400) of 300 x 200, whose size goes as
// negative differences, in the compact and the long form).
TEST(CoordCode, RoundTripsThePythonEncoder)
{
    for (auto [seed, chunk] : {std::pair<const char*, int>{"1", 1}, {"2", 3}, {"3", 4096}}) {
        std::vector<unsigned char> out = toolOutput({"python3", "coord_encoder.py", seed, "2500"});
        std::istringstream lines(std::string(out.begin(), out.end()));
        CoordStream stream(chunk);
        std::string line;
        int items = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string kind, code;
            fields >> kind >> code;
            stream.send(code);
            if (kind == "R" || kind == "W") {
                fields >> code;
                stream.send(code);
            }
            std::vector<long> expected;
            for (long v; fields >> v;)
                expected.push_back(v);
            ASSERT_EQ(stream.read(kind), expected) << "seed " << seed << " chunk " << chunk << ": " << line;
            ASSERT_EQ(stream.channel()->available(), 0) << line;
            ++items;
        }
        EXPECT_EQ(items, 2502);
    }
}

} // namespace
