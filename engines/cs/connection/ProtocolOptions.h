#pragma once
// The 32-bit set of connection option bits that a negotiation agrees and a protocol handler
// carries; ProtocolNegotiator names the bits.

namespace corvane {

using ProtocolOptions = unsigned int;

} // namespace corvane
