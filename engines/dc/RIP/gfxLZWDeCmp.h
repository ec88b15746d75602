#pragma once
// Decoder of the protocol's LZW variant for image data: codes of 9 bits and up, least
// significant bit first; code 256 widens the codes by a bit, 257 resets the table, 258 ends.

#include <cstddef>
#include <cstdint>
#include <vector>

class gfxLZWDeCmp {
public:
    static constexpr int TableSize = 4096;

    gfxLZWDeCmp();
    gfxLZWDeCmp(const gfxLZWDeCmp&) = delete;
    gfxLZWDeCmp& operator=(const gfxLZWDeCmp&) = delete;

    // Decodes length bytes of data into output, which holds capacity bytes (output beyond it is
    // dropped). True when the data ends with an end code; false for an undefined code, a table
    // that cannot take the code, codes wider than 16 bits, or data that ends without an end code.
    bool giBitmapDecompressLZW1(const unsigned char* data, size_t length, unsigned char* output, size_t capacity);
    // The same into output, which grows with the decoded bytes up to capacity (output beyond it
    // is dropped), so that a short body never takes the memory of the whole image.
    bool decompress(const unsigned char* data, size_t length, size_t capacity, std::vector<unsigned char>& output);

private:
    bool _giDecode();
    void _giDResetTable();
    // Reads the next code of the current width; false when the data holds too few bits.
    bool nextCode(int* code);
    // Writes the string of a defined code; its first character goes to firstChar.
    void emitString(int code, int* firstChar);
    void emit(unsigned char byte);
    // Appends count bytes; what passes the output's capacity is dropped.
    void emitBytes(const unsigned char* bytes, size_t count);

    int16_t m_prefix[TableSize];
    int16_t m_suffix[TableSize];
    const unsigned char* m_input = nullptr;
    size_t m_inputLength = 0;
    size_t m_bitPosition = 0;
    std::vector<unsigned char>* m_output = nullptr;
    size_t m_outputCapacity = 0;
    int m_width = 9;
    int m_nextFree = 259;
};
