#pragma once
// The wire constants of a bridge's batches, shared by the bridge, its batch reader and writer
// and its routers; a leaf that includes nothing.

namespace CS_BridgeWire {

// The request that carries a batch.
constexpr int RouteRequests = 1;
// A batch carries at most BatchPayloadLimit payload bytes, plus room for the last message's
// header.
constexpr int BatchPayloadLimit = 262144;
constexpr int MessageHeaderRoom = 70;
// The marker of a message that names its channel without a sequence number.
constexpr int ChannelMarker = -41;
// Added to the data type of a batch sent only because the buffer is full, for a peer that
// accepts partial batches.
constexpr int PartialBatch = 0x10000;
// Inbound bytes of one channel are gathered in a buffer of this size before one ring write.
constexpr int StagingSize = 32768;

}  // namespace CS_BridgeWire
