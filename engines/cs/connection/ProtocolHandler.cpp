/*
 * Gives the base protocol handler its fallbacks: asking for a channel throws, set-up does nothing,
 * and release drops only the connection pointer, while destruction also clears the borrowed stream
 * pointers without deleting the streams.
 */
#include "cs/connection/ProtocolHandler.h"

#include "cs/component/CS_Channel.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Exception.h"

namespace corvane {

ProtocolHandler::~ProtocolHandler()
{
    m_connection = nullptr;
    m_inputStream = nullptr;
    m_outputStream = nullptr;
    m_options = 0;
}

CS_RCPtr<CS_Channel*> ProtocolHandler::getChannel()
{
    throw Exception(msg::NotOffered, nullptr);
}

void ProtocolHandler::initialize(ProtocolNegotiator*) {}

void ProtocolHandler::release()
{
    m_connection = nullptr;
}

bool ProtocolHandler::releaseChannel(CS_Channel*)
{
    return true;
}

} // namespace corvane
