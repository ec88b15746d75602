#pragma once
// A fuzz input read field by field, for the targets that build well-formed requests from it:
// bytes, big-endian numbers, short texts and byte runs. Past the input's end every read gives
// zeros or nothing, so a target never reads outside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FuzzInput {
public:
    FuzzInput(std::uint8_t const* data, std::size_t size) : m_data(data), m_size(size) {}

    bool more() const { return m_at < m_size; }
    unsigned byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A big-endian number of two or four bytes.
    int number16()
    {
        const unsigned high = byte();
        return static_cast<std::int16_t>(high << 8 | byte());
    }
    int number32()
    {
        const unsigned high = static_cast<unsigned>(number16()) & 0xFFFF;
        const unsigned low = static_cast<unsigned>(number16()) & 0xFFFF;
        return static_cast<int>(high << 16 | low);
    }
    // A length byte and that many bytes, each taken as one character (Latin-1).
    std::wstring text()
    {
        std::wstring text;
        for (unsigned length = byte(); length > 0 && more(); --length)
            text += static_cast<wchar_t>(byte());
        return text;
    }
    // A two-byte big-endian length and that many bytes (cut at the input's end).
    std::vector<unsigned char> bytes()
    {
        const std::size_t length = static_cast<std::size_t>(number16()) & 0xFFFF;
        const std::size_t taken = length < m_size - m_at ? length : m_size - m_at;
        std::vector<unsigned char> out(m_data + m_at, m_data + m_at + taken);
        m_at += taken;
        return out;
    }

private:
    std::uint8_t const* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};
