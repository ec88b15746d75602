/*
 * Builds BMP bytes in memory, writing each numeric field through putLittleEndian, which needs the
 * vector to be long enough already. File size and pixel offset match the buffer; the picture's
 * fields go in unchecked.
 */
#include "tests/Components_Clipboard/support/BmpFiles.h"

void putLittleEndian(std::vector<unsigned char>& out, std::size_t at, std::int64_t value, int bytes)
{
    // The unsigned conversion makes negative values shift predictably: -3 in 4 bytes gives FD FF
    // FF FF.
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
}

std::vector<unsigned char> bmpFile(std::int64_t width, std::int64_t height, int depth, std::size_t pixelBytes,
                                   std::uint32_t compression)
{
    std::vector<unsigned char> file(54 + pixelBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    putLittleEndian(file, 2, static_cast<std::int64_t>(file.size()), 4);
    putLittleEndian(file, 10, 54, 4);
    putLittleEndian(file, 14, 40, 4);
    putLittleEndian(file, 18, width, 4);
    putLittleEndian(file, 22, height, 4);
    putLittleEndian(file, 26, 1, 2);
    putLittleEndian(file, 28, depth, 2);
    putLittleEndian(file, 30, compression, 4);
    return file;
}
