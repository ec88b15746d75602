#pragma once
// One host file request being served: its arguments, the operation object, and its reply,
// which is opened on first use. A handler may leave a program monitor whose situation is
// responded to once the request is done.

#include <optional>
#include <vector>

#include "Components/File/FileReplyWriter.h"
#include "Components/File/FileRequestReader.h"
#include "cs/CS_RCPtr.h"

class CS_Channel;
class CS_Component;
class CS_ProgramMonitor;
class GenericFileIOInterface;

class FileRequest {
public:
    // transferBuffer: the component's buffer for the bytes of reads and writes, reused from
    // request to request.
    FileRequest(CS_Component& component, CS_Channel& channel, GenericFileIOInterface& io,
                std::vector<unsigned char>& transferBuffer)
        : in(channel), io(io), transferBuffer(transferBuffer), m_component(component), m_channel(channel),
          m_writer(channel, io)
    {
    }

    // Ends reading the request and writes the reply header on first call; CS_Exception when
    // that fails.
    FileReplyWriter& reply();
    // False once a path of the request was not modified UTF-8: the handler answers the failure
    // (the invalid-name code) without running its operation.
    bool namesValid() const { return in.namesValid(); }
    // The revision of the host's file server class, when the peer's versions name it.
    std::optional<int> serverRevision();

    FileRequestReader in;
    GenericFileIOInterface& io;
    std::vector<unsigned char>& transferBuffer;
    CS_RCPtr<CS_ProgramMonitor*> monitor;  // a situation left for the end of the request

private:
    CS_Component& m_component;
    CS_Channel& m_channel;
    FileReplyWriter m_writer;
    bool m_replying = false;
};
