// The session requests that keep, return and forget the host's cached password: 6, 7 and 10.

#include "clwdll/Session_c.h"

#include <memory>

#include "clwdll/ClientSideCachedPassword_UNIX.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace {

constexpr long SessionModule = 0x80000008;
constexpr corvane::FailureRecording PasswordRecording{10, SessionModule, 0x40000009, SessionModule};

// A buffer of the store, given back to it when the request ends.
class StoreBuffer {
public:
    explicit StoreBuffer(ClientSideCachedPassword* store) : m_store(store) {}
    ~StoreBuffer()
    {
        if (m_store != nullptr)
            m_store->freeCryptoBuffer(m_bytes);
    }
    StoreBuffer(StoreBuffer const&) = delete;
    StoreBuffer& operator=(StoreBuffer const&) = delete;

    unsigned char* allocate(unsigned int size)
    {
        m_bytes = m_store != nullptr ? m_store->allocateCryptoBuffer(size) : nullptr;
        return m_bytes;
    }
    void adopt(unsigned char* bytes) { m_bytes = bytes; }

private:
    ClientSideCachedPassword* m_store;
    unsigned char* m_bytes = nullptr;
};

// Reads n bytes and drops them, a piece at a time.
void drain(CS_Channel& channel, int n)
{
    unsigned char piece[4096];
    while (n > 0) {
        const int take = n < static_cast<int>(sizeof piece) ? n : static_cast<int>(sizeof piece);
        channel.readFully(piece, 0, take);
        n -= take;
    }
}

// Runs a request's work; a failure is recorded with the program monitor and thrown on, bound
// to it, once the work's buffers are given back.
template <class Work>
void asPasswordRequest(CS_RCPtr<CS_ProgramMonitor*> monitor, Work const& work)
{
    try {
        work();
    } catch (...) {
        monitor = corvane::recordCaughtFailure(monitor, PasswordRecording);
        corvane::throwRecorded(monitor);
    }
}

void answerInt(CS_InRequest& request, int value)
{
    CS_OutRequest reply(request);
    reply.channel()->writeInt(value);
    reply.execute();
    reply.release();
}

} // namespace

void Session_c::onKeepCachedPassword(CS_InRequest& request)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    asPasswordRequest(monitor, [&] {
        CS_Channel& channel = *request.channel();
        const int n = channel.readInt();
        StoreBuffer buffer(m_cachedPassword.get());
        _CRYPTOAPI_BLOB blob;
        // A count off the wire sizes nothing unless it is in range: a negative or oversized one
        // leaves the blob empty (the store answers 14734) and a positive one is drained.
        unsigned char* bytes = nullptr;
        if (n > 0 && n <= MaxCachedPasswordLength)
            bytes = buffer.allocate(static_cast<unsigned int>(n));
        if (bytes != nullptr) {
            channel.readFully(bytes, 0, n);
            blob.cbData = static_cast<unsigned int>(n);
            blob.pbData = bytes;
        } else {
            drain(channel, n);
        }
        unsigned int error = 0;
        const bool stored = m_cachedPassword != nullptr && m_cachedPassword->setCachedPassword(this, &blob, error);
        if (!stored || error != 0)
            monitor->respondToSituation(corvane::RecordError, SessionModule, corvane::msg::KeepCachedPasswordFailed, L"%u", error);
        answerInt(request, static_cast<int>(error));
        request.release();
    });
}

void Session_c::onReturnCachedPassword(CS_InRequest& request)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    asPasswordRequest(monitor, [&] {
        StoreBuffer buffer(m_cachedPassword.get());
        _CRYPTOAPI_BLOB blob;
        unsigned int error = 0;
        const bool found = m_cachedPassword != nullptr && m_cachedPassword->getCachedPassword(this, &blob, error);
        buffer.adopt(blob.pbData);
        if (!found || error != 0)
            monitor->respondToSituation(corvane::RecordError, SessionModule, corvane::msg::ReturnCachedPasswordFailed, L"%u", error);
        {
            CS_OutRequest reply(request);
            CS_Channel& channel = *reply.channel();
            channel.writeInt(static_cast<int>(blob.cbData));
            if (blob.cbData != 0)
                channel.write(blob.pbData, static_cast<int>(blob.cbData));
            channel.writeInt(static_cast<int>(error));
            reply.execute();
            reply.release();
        }
        request.release();
    });
}

void Session_c::onForgetCachedPassword(CS_InRequest& request)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    asPasswordRequest(monitor, [&] {
        if (m_cachedPassword == nullptr || !m_cachedPassword->deleteCachedPassword(this))
            monitor->respondToSituation(corvane::RecordError, SessionModule, corvane::msg::ForgetCachedPasswordFailed, L"%u", 0u);
        answerInt(request, 0);
        request.release();
    });
}
