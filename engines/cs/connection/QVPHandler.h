#pragma once
// The protocol handler of the system's own protocol: it wraps the transport's streams in the
// compression and buffering streams the options ask for and builds the connection's channel
// over them. The connecting and accepting sides add the handshake.

#include "cs/connection/ProtocolHandler.h"

#include <memory>

class BufferedInputStream;
class BufferedOutputStream;
class CS_ConnectionChannel;
class CS_ProgramMonitor;
class DeflaterOutputStream;
class InflaterInputStream;

namespace corvane {

class QVPHandler : public ProtocolHandler {
public:
    static constexpr int CompressionBufferSize = 32768;
    static constexpr int StreamBufferSize = 4096;

    QVPHandler();
    QVPHandler(CS_Connection* connection, InputStream* input, OutputStream* output, Options options, short version);
    ~QVPHandler() override;

    // A counted copy of the channel; empty before the stream stack is built.
    CS_RCPtr<CS_Channel*> getChannel() override;
    // One pass of the channel's read loop; corvane::Exception without a code when there is no
    // channel.
    void processData() override;
    // Releases the channel, then forgets the connection.
    void release() override;
    // Stops reading and writing on the handler's own channel (true); any other channel is left
    // alone (false).
    bool releaseChannel(CS_Channel* channel) override;

    short getVersion() const { return m_version; }

    // The codes of a wrapper stream that cannot be created.
    struct StackCodes {
        int deflater;
        int inflater;
        int bufferedOutput;
        int bufferedInput;
    };

protected:

    // Wraps the current streams, innermost first: zlib (option 0x1), then 4096-byte buffers
    // (option 0x800); then createChannel().
    void buildStreamStack(StackCodes const& codes);
    // A new connection channel over the current streams (an earlier one is released first).
    // Failures are recorded with the text "Failed to create ProtocolHandler's channel." and
    // thrown as CS_Exception.
    void createChannel();
    // Releases the channel and deletes the wrapper streams; the handler's streams go back to
    // those the stack was built on. Safe to call when nothing was built.
    void releaseStreamStack();
    // releaseStreamStack(), and the version back to 0.
    void releaseImpl();

    bool hasZlibStreams() const { return m_deflater != nullptr || m_inflater != nullptr; }
    CS_ConnectionChannel* connectionChannel() const;
    // The connection's program monitor, or the default one without a connection.
    CS_RCPtr<CS_ProgramMonitor*> programMonitor() const;

    // Handshake pieces shared by both sides. The peer's class version map is read and stored
    // on the connection as the peer's versions; this process's map is written; the schema is
    // whether this process's connection class is compatible with the peer's; framing is
    // switched on once when the options ask for buffering.
    void readPeerVersions(CS_Channel& channel);
    void writeOwnVersions(CS_Channel& channel);
    bool connectionSchema();
    void startFramingIfBuffered();
    // The handler's channel; CS_Exception MissingObject without one or without a connection.
    CS_RCPtr<CS_Channel*> requireChannel() const;

    // Call only inside a catch block of a handshake: sorts the failure, records it (setting the
    // component server's last error when asked), records trace and throws CS_Exception. A
    // would-block failure (WouldBlock) is thrown on unchanged.
    [[noreturn]] void failHandshake(wchar_t const* trace, bool setLastErrors);

    std::unique_ptr<BufferedInputStream> m_bufferedInput;   // option 0x800
    std::unique_ptr<BufferedOutputStream> m_bufferedOutput; // option 0x800
    CS_RCPtr<CS_Channel*> m_channel;                        // the connection's channel
    std::unique_ptr<DeflaterOutputStream> m_deflater;       // option 0x1
    std::unique_ptr<InflaterInputStream> m_inflater;        // option 0x1
    short m_version = 0;                                    // agreed in the negotiation

private:
    InputStream* m_stackBaseInput = nullptr;   // what the stack was built on
    OutputStream* m_stackBaseOutput = nullptr;
    bool m_stackBuilt = false;
};

} // namespace corvane
