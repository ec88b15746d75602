/*
 * Opens a request's reply on first use, so a handler must have read its arguments by then, and
 * looks up the peer's file server revision, which decides how an open request is read.
 */
#include "Components/File/FileRequest.h"

#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace {

wchar_t const* const ServerClassName = L"Corvane::QVP::FileIOServer";

}  // namespace

FileReplyWriter& FileRequest::reply()
{
    if (!m_replying) {
        if (!m_component.prepareReply(&m_channel))
            corvane::throwCode(corvane::msg::UnexpectedFailure, m_component.getProgramMonitor());
        // Set only after prepareReply succeeded, so a call that threw leaves the reply unopened.
        m_replying = true;
    }
    if (!in.namesValid())
        m_writer.refuseNames();
    return m_writer;
}

std::optional<int> FileRequest::serverRevision()
{
    CS_Version version;
    try {
        if (m_component.lookupVersionOfClassInPeerProcess(ServerClassName, version))
            return version.getRevisionNumber();
    } catch (CS_Exception const&) {
        // No versions of the peer's classes up the tree: the version is unknown.
    }
    return std::nullopt;
}
