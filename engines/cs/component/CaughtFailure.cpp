/*
 * Rethrows the exception in hand and sorts it by type, copying what the caller needs into a value
 * that outlives the catch block. The handlers run from derived to base types, since the first that
 * matches wins: SocketException ahead of IOException, CS_Exception ahead of corvane::Exception.
 */
#include "cs/component/CaughtFailure.h"

#include "Streams/IOException.h"
#include "Streams/SocketException.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"

#include <cstring>

namespace corvane {

namespace {
constexpr char ResetByPeer[] = "Connection reset by peer";

std::string messageOf(::Exception const& e)
{
    // A std::string must not be built from a null pointer, so no message becomes an empty one.
    return e.getMessage() != nullptr ? e.getMessage() : "";
}
} // namespace

CaughtFailure CaughtFailure::current()
{
    CaughtFailure failure;
    try {
        // Outside a catch block this would end the process through std::terminate.
        throw;
    } catch (SocketException const& e) {
        failure.m_message = messageOf(e);
        // The message has to be copied first, as the whole of it is compared: a longer text that
        // merely contains these words gives SocketFailure.
        failure.m_kind = failure.m_message == ResetByPeer ? ConnectionReset : SocketFailure;
    } catch (IOException const& e) {
        failure.m_kind = IOFailure;
        failure.m_message = messageOf(e);
    } catch (::Exception const& e) {
        failure.m_kind = StreamFailure;
        failure.m_message = messageOf(e);
    } catch (CS_Exception const& e) {
        failure.m_kind = Recorded;
        failure.m_code = e.getMessageCode();
        failure.m_recorded = e;
    } catch (corvane::Exception const& e) {
        failure.m_kind = Coded;
        failure.m_code = e.getMessageCode();
    } catch (...) {
        failure.m_kind = Unexpected;
    }
    return failure;
}

CS_RCPtr<CS_ProgramMonitor*> CaughtFailure::record(unsigned int flags, CS_RCPtr<CS_ProgramMonitor*> const& monitor) const
{
    if (!m_recorded)
        return monitor;
    return m_recorded->record(static_cast<int>(flags), FrameworkModule, monitor);
}

} // namespace corvane
