#pragma once
// Owns everything between a connection's socket and the framework: the transport, the
// compression and buffering streams and the connection's channel. The reading thread drives it.

#include "cs/CS_RCPtr.h"
#include "cs/RCObject.h"
#include "cs/connection/ProtocolOptions.h"

class CS_Channel;
class CS_Connection;
class InputStream;
class OutputStream;

namespace corvane {

class ProtocolNegotiator;

class ProtocolHandler : public RCObject {
public:
    using Options = ProtocolOptions;

    ProtocolHandler() = default;
    ProtocolHandler(CS_Connection* connection, InputStream* input, OutputStream* output, Options options)
        : m_connection(connection), m_inputStream(input), m_outputStream(output), m_options(options)
    {
    }
    ProtocolHandler(const ProtocolHandler&) = delete;
    ProtocolHandler& operator=(const ProtocolHandler&) = delete;
    ~ProtocolHandler() override;

    // The connection's channel; the base has none and throws corvane::Exception NotOffered.
    virtual CS_RCPtr<CS_Channel*> getChannel();
    // The negotiated options.
    virtual Options getOptions() const { return m_options; }
    // One turn of the connection's reading loop.
    virtual void processData() = 0;
    // Runs the transport's set-up and the handshake; the base does nothing.
    virtual void initialize(ProtocolNegotiator* negotiator);
    // Ends the handler's use by its connection; the base forgets the connection.
    virtual void release();
    // Stops a channel handed back by the connection when it is the handler's own; true when it
    // was handled (the base: always).
    virtual bool releaseChannel(CS_Channel* channel);

    CS_Connection* getConnection() const { return m_connection; }
    InputStream* getInputStream() const { return m_inputStream; }
    OutputStream* getOutputStream() const { return m_outputStream; }

protected:
    CS_Connection* m_connection = nullptr; // not owned
    InputStream* m_inputStream = nullptr;  // outermost reading stream, not owned
    OutputStream* m_outputStream = nullptr; // outermost writing stream, not owned
    Options m_options = 0;                 // negotiated options
};

} // namespace corvane
