/*
 * Makes components of one registered class and, when a remote class name is set, has the peer
 * factory make a matching one under the same id. initialize() must succeed first, since it stores
 * the names and the data type that the rest relies on. newInstance() builds the local product and
 * then sends CreateInstance; loadClass() checks that the class is registered here and, if asked,
 * compares versions with the peer, sending LoadClass when needed. The same code answers both
 * requests in processRequest(), so writer and reader must keep one field order.
 */
#include "cs/component/CS_ClassFactory.h"

#include <cwchar>
#include <new>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

wchar_t const* const CS_ClassFactory::m_className = L"Corvane::ComponentServer::CS_ClassFactory";

namespace {

// Factory requests, sent by a factory to its peer factory.
enum : CS_RequestId {
    CreateInstance = 1,
    LoadClass = 4,
};

constexpr int LoadClassReplyWait = 60000;

std::unique_ptr<wchar_t[]> copyName(wchar_t const* name)
{
    size_t length = std::wcslen(name);
    std::unique_ptr<wchar_t[]> copy(new (std::nothrow) wchar_t[length + 1]);
    if (copy)
        std::wmemcpy(copy.get(), name, length + 1);
    return copy;
}

wchar_t const* shownName(wchar_t const* name)
{
    return name != nullptr ? name : L"null";
}

// The registered class of that name, or null.
CS_Class* registeredClass(wchar_t const* name)
{
    CS_Class* found = nullptr;
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    if (server == nullptr || !server->getClassByName(name, &found))
        return nullptr;
    return found;
}

}  // namespace

CS_ClassFactory::~CS_ClassFactory()
{
    m_dataType = 0;
    m_productClass = nullptr;
}

// Failure is reported as false, not thrown. Both names are cleared on that path, so a later
// newInstance() stops with MissingObject instead of working with a half-set factory.
bool CS_ClassFactory::initialize(wchar_t const* localClassName, wchar_t const* remoteClassName)
{
    try {
        if (localClassName == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        CS_Component::initialize();
        m_productLocalClassName = copyName(localClassName);
        if (!m_productLocalClassName)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        // Without a remote name the factory works on this side only: newInstance() sends nothing
        // and loadClass() skips the version check.
        if (remoteClassName != nullptr) {
            m_productRemoteClassName = copyName(remoteClassName);
            if (!m_productRemoteClassName)
                corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        }
        CS_Class* product = registeredClass(localClassName);
        if (product == nullptr) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ClassNotRegistered, L"%ls",
                                     localClassName);
            corvane::throwRecorded(monitor);
        }
        m_dataType = product->getDefaultRequestRouting();
        return true;
    } catch (...) {
        m_productLocalClassName.reset();
        m_productRemoteClassName.reset();
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                 L"Stack Trace: CS_ClassFactory::initialize (localClassName = %ls, remoteClassName = %ls)",
                                 shownName(localClassName), shownName(remoteClassName));
        return false;
    }
}

// Replies go out as type 3 whatever the class; other requests take the type read from the class in
// initialize().
int CS_ClassFactory::getDataType(int requestId) const
{
    return requestId == corvane::ReplyRequestId ? 3 : m_dataType;
}

// ---- creating products ----

CS_RCPtr<CS_Component*> CS_ClassFactory::newInstance(unsigned int id)
{
    CS_RCPtr<CS_Component*> owner = getOwner();
    CS_RCPtr<CS_Component*> product;
    bool takenHere = false;
    try {
        if (!owner)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // Id 0 asks for a fresh id from the owner's id manager. If there is no manager, or it
        // returns 0 too, the call fails with MissingArgument before anything is made.
        if (id == 0) {
            CS_IdManager* ids = owner->getIdManager();
            id = ids != nullptr ? ids->createId() : 0;
            if (id == 0)
                corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
            takenHere = true;
        }
        // The local product comes first: if it fails, the peer is never told of the id. If the
        // request to the peer fails instead, the catch block discards the local product.
        newInstanceImpl(id, product);
        if (m_productRemoteClassName)
            newRemoteInstance(id);
        return product;
    } catch (...) {
        // An id the caller chose may be in use elsewhere: only an id taken here goes back.
        discardProduct(product);
        // discardProduct() does not give the id back, so a fresh one is returned here. After a
        // failure in newInstanceImpl() product is already null and the discard above does nothing.
        if (takenHere && owner && owner->getIdManager() != nullptr)
            owner->getIdManager()->releaseId(id);
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_ClassFactory::newInstance(id = %d)", id);
    }
}

// Serves both newInstance() and a peer's CreateInstance, and sends no request itself. product is
// filled as soon as the instance exists, so a throw from onCreate() or initialize() can be undone;
// after a failure it is null again.
void CS_ClassFactory::newInstanceImpl(unsigned int id, CS_RCPtr<CS_Component*>& product)
{
    try {
        CS_RCPtr<CS_Component*> owner = getOwner();
        if (!owner || !m_productLocalClassName)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        CS_Class* cls = productClass();
        CS_Component* made = nullptr;
        try {
            // A throw from the class's own code is recorded and then handled like a null result,
            // so the caller meets OutOfMemory in both cases.
            made = cls->newInstance();
        } catch (...) {
            corvane::recordCaughtFailure(getProgramMonitor());
        }
        if (made == nullptr)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        product = made;
        product->onCreate(owner, id, m_productLocalClassName.get(), m_productRemoteClassName.get(), cls);
        product->initialize();
    } catch (...) {
        discardProduct(product);
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_ClassFactory::newInstanceImpl(newId = %d)", id);
    }
}

// Takes a half-made product out of the owner's child map (when it is still there), keeping
// its id out of the owner's id manager, and releases it.
void CS_ClassFactory::discardProduct(CS_RCPtr<CS_Component*>& product)
{
    if (!product)
        return;
    CS_RCPtr<CS_Component*> owner = product->getOwner();
    if (owner)
        owner->takeChild(product->getId(), product, false);
    product->release();
    product.reset();
}

CS_Class* CS_ClassFactory::productClass()
{
    // Looked up on first use and then kept. A failed lookup is not kept, so a class registered
    // later is found by the next call. Callers never get null: the failure is thrown.
    if (m_productClass == nullptr)
        m_productClass = registeredClass(m_productLocalClassName.get());
    if (m_productClass == nullptr) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ClassNotRegistered, L"%ls",
                                 m_productLocalClassName.get());
        corvane::throwRecorded(monitor);
    }
    return m_productClass;
}

void CS_ClassFactory::newRemoteInstance(unsigned int id)
{
    try {
        if (!m_productRemoteClassName)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // Only the id travels; the peer factory makes its own product class under it. Its handler
        // writes no reply, so a normal return here does not tell whether the peer's product was
        // made.
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CreateInstance);
        request.channel()->writeInt(static_cast<int>(id));
        request.execute();
        request.release();
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::RecordError,
                                  L"CS_ClassFactory::newRemoteInstance (id = %d)", id);
    }
}

// ---- classes ----

bool CS_ClassFactory::loadClass(bool withPeer)
{
    wchar_t const* local = m_productLocalClassName.get();
    wchar_t const* remote = m_productRemoteClassName.get();
    try {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        if (local == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, monitor);
        CS_Class* localClass = registeredClass(local);
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        // A class not yet registered gets one chance: the server is asked to load it and the
        // registry is searched again, because the load itself yields no class pointer.
        if (localClass == nullptr && server != nullptr && server->loadClass(local))
            localClass = registeredClass(local);
        if (localClass == nullptr) {
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ClassNotRegistered, L"%ls",
                                     local);
            corvane::throwRecorded(monitor);
        }
        if (remote == nullptr || !withPeer)
            return true;
        CS_Version peerVersion;
        // A version already stored for the peer is used as it is, so LoadClass is sent only when
        // none is known.
        if (!lookupVersionOfClassInPeerProcess(remote, peerVersion))
            askPeerForVersion(*localClass, peerVersion);
        if (!localClass->getSchema(peerVersion))
            corvane::throwCode(corvane::msg::PeerIncompatible, monitor);
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                 L"CS_ClassFactory::loadClass() localClass = %ls, remoteClass = %ls", shownName(local),
                                 shownName(remote));
        return false;
    }
}

// Request 4: the peer factory answers with its process's version of the remote class, which is
// kept as the peer's version. Throws when the peer refuses or does not answer.
void CS_ClassFactory::askPeerForVersion(CS_Class& local, CS_Version& peerVersion)
{
    wchar_t const* remote = m_productRemoteClassName.get();
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    CS_OutRequest request(CS_RCPtr<CS_Component*>(this), LoadClass);
    CS_Channel* channel = request.channel();
    // onLoadClass() reads these in the same order: the class name here, its version, then the name
    // of the class asked about. Changing one side alone would make the peer misread the rest.
    channel->writeUTF(m_productLocalClassName.get());
    local.getVersion() >> channel;
    channel->writeUTF(remote);
    CS_InRequest reply(request);
    request.execute(reply, LoadClassReplyWait);
    // The answer is true followed by a version, or false followed by an error number, so the flag
    // decides what may be read next.
    bool ok = channel->readBoolean();
    if (!ok) {
        int error = channel->readInt();
        reply.release();
        request.release();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::PeerRefusedClass, L"%ls%d",
                                 remote, error);
        corvane::throwRecorded(monitor);
    }
    peerVersion << channel;
    reply.release();
    request.release();
    // Not fatal: peerVersion already holds the answer for this loadClass(), and a later one that
    // finds no stored version asks the peer again.
    if (!addVersionOfClassInPeerProcess(remote, peerVersion))
        monitor->recordSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::PeerVersionNotStored, L"%ls",
                                 remote);
}

// ---- receiving ----

void CS_ClassFactory::processRequest(CS_InRequest& request)
{
    CS_RequestId id = request.getRequestId();
    try {
        switch (id) {
        case CreateInstance: {
            // newRemoteInstance() writes the id as a signed int, and the cast restores it:
            // 0x80000001 travels as -2147483647 and comes back unchanged.
            unsigned int productId = static_cast<unsigned int>(request.channel()->readInt());
            CS_RCPtr<CS_Component*> product;
            // Calls newInstanceImpl() and not newInstance(), which would send a CreateInstance
            // back to the peer whenever a remote name is set here.
            newInstanceImpl(productId, product);
            request.release();
            break;
        }
        case 2:
        case 3:
            // Nothing in these requests is acted on here.
            request.release();
            break;
        case LoadClass:
            onLoadClass(request);
            break;
        default:
            CS_Component::processRequest(request);
            break;
        }
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                  L"CS_ClassFactory::processRequest(requestId: %d)", id);
    }
}

void CS_ClassFactory::onLoadClass(CS_InRequest& request)
{
    CS_Channel* channel = request.channel();
    wchar_t const* senderLocal = request.readUTF();
    CS_Version senderVersion;
    senderVersion << channel;
    wchar_t const* senderRemote = request.readUTF();

    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    // Set when the sender must be refused: the class is not registered here, or the sender's
    // version cannot be stored. A version mismatch does not set it; the sender compares versions
    // itself in loadClass().
    bool pending = false;
    CS_Version answer;
    // The sender's remote name is this side's local one, so the registry is searched for
    // senderRemote, while the peer's version is kept under senderLocal.
    CS_Class* asked = registeredClass(senderRemote);
    if (asked == nullptr) {
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ClassNotRegistered, L"%ls",
                                 senderLocal);
        pending = true;
    } else {
        answer = asked->getVersion();
        try {
            CS_Version known;
            if (!lookupVersionOfClassInPeerProcess(senderLocal, known) &&
                !addVersionOfClassInPeerProcess(senderLocal, senderVersion)) {
                monitor->recordSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::PeerVersionNotStored,
                                         L"%ls", senderLocal);
                pending = true;
            }
        } catch (...) {
            corvane::recordCaughtFailure(monitor)->recordSituation(
                corvane::RecordWarning, FrameworkModule, corvane::msg::PeerVersionNotStored, L"%ls", senderLocal);
            pending = true;
        }
    }
    unsigned int error = 0;
    if (pending) {
        monitor->recordSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::LoadClassFailed, L"%ls",
                                 senderLocal);
        error = monitor->getLastError();
        monitor->respondToSituation(true);
    }
    // A refusal is answered too, so the sender waiting in askPeerForVersion() gets an error number
    // instead of running into its time limit.
    CS_OutRequest reply(request);
    reply.channel()->writeBoolean(!pending);
    if (pending)
        reply.channel()->writeInt(static_cast<int>(error));
    else
        answer >> reply.channel();
    reply.execute();
    reply.release();
    request.release();
}

// ---- pairing ----

void CS_ClassFactory::createPeer()
{
    CS_RCPtr<CS_Component*> owner = getOwner();
    if (!owner)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    owner->createClassFactoryPeer(getId(), getProductLocalClassName(), getProductRemoteClassName());
    // Set only once the owner's call returns, so a throw leaves hasPeer() as it was.
    m_hasPeer = true;
}

bool CS_ClassFactory::hasPeer() const
{
    return m_hasPeer;
}

bool CS_ClassFactory::onSuspend()
{
    // Cleared before the base class is asked, so hasPeer() is false after a failed suspend as
    // well, until createPeer() succeeds again.
    m_hasPeer = false;
    try {
        if (CS_Component::onSuspend())
            return true;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
    }
    getProgramMonitor()->recordSituation(corvane::TraceDetail, FrameworkModule,
                                         L"CS_ClassFactory::onSuspend (): localClass = %ls",
                                         shownName(m_productLocalClassName.get()));
    return false;
}
