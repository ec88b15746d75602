#pragma once
// A BMP fixture file split into what the host would send for it (size, depth, compression,
// palette, pixel data), and the expected pixels that ImageMagick decoded from it.

#include <string>
#include <vector>

struct BmpFixture {
    long width = 0;
    long height = 0;
    long bitsPerPixel = 0;
    int compression = 0;                 // in the display's codes: 0 none, 1 RLE4, 2 RLE8
    std::vector<unsigned int> palette;   // 0x00BBGGRR
    std::vector<unsigned char> data;     // from the pixel offset to the end of the file
    std::vector<unsigned char> rgba;     // convert's decoding, top row first
};

// Reads tests/dc/data/<name>.bmp and <name>.rgba; throws std::runtime_error when missing.
BmpFixture loadBmpFixture(const std::string& name);
std::vector<unsigned char> loadDataFile(const std::string& name);
