#pragma once
// The 8-byte block each side sends once on a new connection: a 16-bit version and a
// variable-length int (the options, or in an error reply the host's code), zero-padded.

namespace corvane {

class QVPNegotiationBlock {
public:
    static constexpr int Size = 8;
    // The version that marks an error reply; its value is the host's error code.
    static constexpr short ErrorVersion = -1;

    QVPNegotiationBlock() = default;
    QVPNegotiationBlock(short version, int value) : m_version(version), m_value(value) {}

    // Writes the block into out (Size bytes), zeros after the value.
    void encode(unsigned char* out) const;
    // Reads a block of Size bytes. The bytes after the value are not looked at.
    static QVPNegotiationBlock decode(unsigned char const* in);
    // True for the refusal marker "_USERSA_", which either side may receive instead of a block.
    static bool isRefusal(unsigned char const* in);

    short version() const { return m_version; }
    int value() const { return m_value; }

private:
    short m_version = 0;
    int m_value = 0;
};

} // namespace corvane
