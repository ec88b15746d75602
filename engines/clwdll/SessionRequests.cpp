// The session requests that close, attach and describe the session: 2, 5, 8 and 9.

#include "clwdll/Session_c.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Streams/BigNum.h"
#include "Streams/RSAPublicKey.h"
#include "Utils/QvpUtl/QvpWriteUtl.h"
#include "clwdll/ClientToken.h"
#include "clwdll/PrintingEnvironment.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ChannelProcessorSDL.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/ClientLogManager.h"
#include "jutl/SDL/VL_MessageBox.h"
#include "jutl/UTL_Exception.h"
#include "jutl/UTL_Globals.h"
#include "platform/bundle/LocalizedString.h"

namespace {

constexpr long ShellModule = 0x82000000;
constexpr long PrinterModule = 0x81000000;
constexpr corvane::FailureRecording PrinterRecording{10, PrinterModule, 10, PrinterModule};

// Milliseconds that onCloseSession sleeps after its reply and before it tells the connection's
// listener. Atomic, so that setClosePause may store a new value while another thread is closing a
// session.
std::atomic<long long> g_closePauseMs{50};

struct CloseReason {
    int reason;
    char const* key;
    bool clearsDropped;
};

constexpr CloseReason CloseReasons[] = {
    {102, "EC_MAX_USERS_EXCEEDED", true},
    {104, "EC_ADMIN_SHUTDOWN", false},
    {105, "EC_SESSION_CREATION_FAILURE", true},
    {108, "EC_AUTHENTICATION_FAILED", false},
    {109, "EC_SERVER_DISCONNECTED", false},
    {110, "EC_CONNECTION_NOT_ALLOWED", true},
    {111, "EC_PTA_NOT_SUPPORTED", false},
    {112, "EC_NO_DEPENDENT_SERVERS", true},
    {113, "EC_LOCAL_PTA_NOT_SUPPORTED", false},
    {114, "EC_PTA_FAILED", false},
    {115, "EC_SESSION_OWNER_DISCONNECT_SUSPEND", false},
    {116, "EC_SESSION_OWNER_DISCONNECT_TERMINATE", false},
    {118, "EC_SESSION_SHADOW_RQST_RSP_NO", false},
    {119, "EC_SESSION_SHADOW_RQST_RSP_NO_DCON", false},
    {120, "EC_SESSION_SHADOW_RQST_RSP_NO_PGM", false},
    {121, "EC_SESSION_SHADOW_RQST_RSP_NO_SDOWN_NOW", false},
    {122, "EC_SESSION_SHADOW_RQST_RSP_NO_SDOWN_SOON", false},
    {123, "EC_SESSION_SHADOW_RQST_RSP_NO_TMOUT", false},
    {124, "EC_SESSION_SHADOW_VERSION_NOT_COMPATIBLE", false},
};

// The result points into the static table, so it stays valid and needs no freeing. A code without
// a row, such as 103 or 117, gives null: onCloseSession then shows no message and leaves
// StatusDropped set, but still replies and ends the connection.
CloseReason const* closeReason(int reason)
{
    for (CloseReason const& entry : CloseReasons) {
        if (entry.reason == reason)
            return &entry;
    }
    return nullptr;
}

// One number of the host key: a byte count of 1 to Session_c::MaxKeyNumberLength, then the
// big-endian bytes. A count outside that range fails before anything is read or allocated.
void readKeyNumber(CS_Channel& channel, BigNum* number)
{
    const int length = channel.readInt();
    // Tested while still signed: a count of -1 cast to size_t would ask the vector for an enormous
    // size.
    if (length < 1 || length > Session_c::MaxKeyNumberLength)
        throw CS_Exception(corvane::msg::BadInput);
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    channel.readFully(bytes.data(), 0, length);
    bnInsertBigBytes(number, bytes.data(), 0, static_cast<unsigned>(length));
}

} // namespace

void Session_c::onCloseSession(CS_InRequest& request)
{
    // Both flags are set before the reason is read, so they stand even if the read throws. Reason
    // 102 then takes StatusDropped off again and keeps StatusClosedByHost; reason 104 keeps both.
    m_status |= StatusDropped | StatusClosedByHost;
    const int reason = request.channel()->readInt();
    if (CloseReason const* entry = closeReason(reason)) {
        char text[500] = {};
        nativeLocalizedString(entry->key, text, sizeof text);
        if (entry->clearsDropped)
            m_status &= ~StatusDropped;
        // A quiet close skips both the box and the flag. processRequest clears StatusMessageShown
        // at the start of each request, so the flag speaks for the latest request.
        if (!m_quietClose) {
            m_status |= StatusMessageShown;
            VL_MessageBox(nullptr, text, 16);
        }
    }
    if (ClientLogManager::getManager() != nullptr)
        ClientLogManager::logClosingWithStatusCode(reason);
    {
        CS_OutRequest reply(request);
        reply.channel()->writeBoolean(true);
        reply.execute();
        reply.release();
    }
    request.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(g_closePauseMs.load()));
    CS_RCPtr<CS_Component*> root = getRootOwner();
    if (auto* connection = dynamic_cast<CS_Connection*>(root.get())) {
        // The listener is taken off the connection before it is told of the end. A root owner that
        // is not a CS_Connection casts to null, and then there is nobody to tell.
        if (CS_ConnectionListener* previous = connection->selectListener(nullptr))
            previous->connectionEnded(CS_RCPtr<CS_Connection*>(connection));
    }
}

// The value is loaded when a close reaches its sleep, so a close already sleeping keeps its old
// pause. With zero or less, sleep_for does not wait.
void Session_c::setClosePause(std::chrono::milliseconds pause)
{
    g_closePauseMs.store(pause.count());
}

// The peer's revision decides which fields precede the session id, and they must be read in this
// order. Revision 8 sends an int, a long and an int before the id, revision 5 a long and an int,
// and revision 0 the id alone.
void Session_c::onAttachSession(CS_InRequest& request)
{
    VL_ReconnectMessageBox(0, nullptr, nullptr, 0);
    const int revision = peerRevision();
    CS_Channel& channel = *request.channel();
    int attachValue = 0;
    if (revision >= 8)
        attachValue = channel.readInt();
    if (revision >= 4) {
        // Read even when there is no log manager, since skipping it would make the next reads take
        // the wrong bytes.
        const long long connectTime = channel.readLong();
        if (ClientLogManager::getManager() != nullptr)
            ClientLogManager::logServerConnectTime(static_cast<unsigned long long>(connectTime));
    }
    if (revision >= 1) {
        const int hostClientId = channel.readInt();
        if (m_connectInfo != nullptr)
            m_connectInfo->hostClientId = hostClientId;
    }
    const int sessionId = channel.readInt();
    registerSession(static_cast<unsigned int>(sessionId));
    if (m_connectInfo != nullptr) {
        m_connectInfo->sessionId = sessionId;
        m_connectInfo->attachValue = attachValue;
    }
    // A second attach under an id keeps the processor registered for it.
    if (!m_processors->lookup(static_cast<unsigned long>(sessionId))) {
        // Owned by this method until the processor map takes it, so both failures below delete it
        // before throwing. Once in the map, it is found by waitForChannelProcessors and handed on
        // by the destructor for deletion.
        auto* processor = new CS_ChannelProcessorSDL();
        if (!processor->initialize()) {
            delete processor;
            throw CS_Exception(corvane::msg::OutOfMemory);
        }
        // Registered before it becomes the connection's listener, so that a refused id leaves
        // nothing behind that points at it.
        if (!addListener(sessionId, processor)) {
            delete processor;
            throw CS_Exception(corvane::msg::ListenerRefused);
        }
        CS_RCPtr<CS_Component*> root = getRootOwner();
        processor->selectConnectionListener(dynamic_cast<CS_Connection*>(root.get()));
        m_processors->add(static_cast<unsigned long>(sessionId), processor);
    }
    if (revision >= 8) {
        CS_OutRequest reply(request);
        reply.channel()->writeBoolean(true);
        reply.execute();
        reply.release();
    }
    request.release();
}

void Session_c::onGetClientInformation(CS_InRequest& request)
{
    tagSC_ClientConnectInfo* info = m_connectInfo;
    if (info == nullptr)
        throw CS_Exception(corvane::msg::MissingObject);
    CS_Channel& channel = *request.channel();
    channel.readInt();
    const int schema = channel.readInt();
    if (schema >= 7 && !info->computerName) {
        try {
            UTL_String name;
            UTL_GetComputerName(name);
            info->computerName = name.w_str();
        } catch (UTL_Exception const&) {
            getProgramMonitor()
                ->recordSituation(0x40000002, ShellModule, L"Failed to get name of client computer.")
                ->respondToSituation(true);
        }
    }
    // onAttachSession stores hostClientId from revision 1 on; while it is zero, a token is made
    // here on each request.
    if (info->hostClientId == 0)
        makeClientToken(info->clientToken);
    ScopedBigNum modulus;
    ScopedBigNum exponent;
    readKeyNumber(channel, modulus.get());
    readKeyNumber(channel, exponent.get());
    // A count of 1 with the single byte 0 passes readKeyNumber but gives a zero modulus, which
    // cannot serve in an RSA key.
    if (bnCmpQ(modulus.get(), 0) == 0)
        throw CS_Exception(corvane::msg::BadInput);
    RSAPublicKey hostKey(modulus.get(), exponent.get());
    if (schema >= 4)
        SetClientSideIMESetting(channel.readBoolean());
    // The flag is on the wire only from revision 9, and the string only after a true flag, so the
    // order of the two tests matters. The string is read even if bridgeTarget is already set; the
    // first target is kept.
    if (peerRevision() >= 9 && channel.readBoolean()) {
        wchar_t const* target = request.readUTF();
        if (!info->bridgeTarget && target != nullptr)
            info->bridgeTarget = target;
    }
    {
        CS_OutRequest reply(request);
        WriteClientInformation(reply, info, SC_ClientConnectInfoSchema(schema), &hostKey);
        reply.execute();
        reply.release();
    }
    request.release();
}

void Session_c::onGetClientPrinterData(CS_InRequest& request)
{
    const corvane::TraceLine trace{corvane::TraceDetail, PrinterModule, L"Stack Trace: Session_c::onGetClientPrinterData()"};
    corvane::runWithTrace(getProgramMonitor(), PrinterRecording, trace, [&] {
        if (!CS_ProgramMonitor::init(0xFFFF, -1))
            return;
        const int revision = peerRevision();
        ClientPrintingEnvironment environment;
        GetPrintingEnvironment(&environment);
        {
            CS_OutRequest reply(request);
            // Revision 8 and below get schema 1, revision 9 and above schema 2.
            WriteClientPrinterData(reply, &environment, ClientPrintingEnvironmentSchema(revision < 9 ? 1 : 2));
            reply.execute();
            reply.release();
        }
        request.release();
    });
}
