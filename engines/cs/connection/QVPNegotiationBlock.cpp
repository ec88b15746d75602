/*
 * Turns the block's version and value into 8 bytes and back through matching data streams, and
 * spots the refusal marker by comparing raw bytes.
 */
#include "cs/connection/QVPNegotiationBlock.h"

#include "Streams/ByteArrayInputStream.h"
#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"

#include <cstring>

namespace corvane {

namespace {
constexpr char RefusalMarker[QVPNegotiationBlock::Size + 1] = "_USERSA_";
}

void QVPNegotiationBlock::encode(unsigned char* out) const
{
    // The int varies in length, so clearing first leaves zeros in the bytes it does not reach.
    std::memset(out, 0, Size);
    ByteArrayOutputStream bytes(out, Size);
    DataOutputStream data(&bytes);
    data.writeShort(m_version);
    data.writeInt(m_value);
}

QVPNegotiationBlock QVPNegotiationBlock::decode(unsigned char const* in)
{
    unsigned char copy[Size];
    std::memcpy(copy, in, Size);
    ByteArrayInputStream bytes(copy, Size);
    DataInputStream data(&bytes);
    // Read in its own statement, because C++ leaves the order of evaluating two arguments open.
    const short version = data.readShort();
    return QVPNegotiationBlock(version, data.readInt());
}

bool QVPNegotiationBlock::isRefusal(unsigned char const* in)
{
    return std::memcmp(in, RefusalMarker, Size) == 0;
}

} // namespace corvane
