#include "cs/connection/SSLLib.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ServerFacilities.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Synchronized.h"

#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace corvane {

char const* const SSL_ERROR_CONTEXT = "errorContext";

std::atomic<SSLLib*> SSLLib::m_instance{nullptr};

namespace {

// Serialises the creation and deletion of the singleton.
std::mutex g_instanceLock;

bool startLibrary()
{
    try {
        SSLLib::initialize();
        return true;
    } catch (...) {
        recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor());
        return false;
    }
}

bool stopLibrary()
{
    SSLLib::deinitialize();
    return true;
}

CS_ServerFacilityRegistration const g_registration(CS_ServerFacilities::TlsLibrary, {&startLibrary, &stopLibrary});

// The index is taken once per process: OpenSSL never hands out an index that was given back
// again, so taking one on every start of the library (every component server start) would
// add a record to its table each time for as long as the process lives. Negative when OpenSSL
// could not give one; asked again on the next start then.
int processExDataIndex()
{
    static std::mutex lock;
    static int index = -1;
    std::lock_guard<std::mutex> hold(lock);
    if (index < 0)
        index = SSL_get_ex_new_index(0, const_cast<char*>(SSL_ERROR_CONTEXT), nullptr, nullptr, nullptr);
    return index;
}

} // namespace

void SSLLib::initialize()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (m_instance.load() != nullptr)
        return;
    // Error strings are loaded as well, so that failures read well in the log.
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1)
        throw CS_Exception(msg::OutOfMemory);
    m_instance.store(new SSLLib());
}

void SSLLib::deinitialize()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    std::unique_ptr<SSLLib> instance(m_instance.exchange(nullptr));
    if (instance)
        instance->release();
}

SSLLib* SSLLib::getInstance()
{
    SSLLib* instance = m_instance.load();
    if (instance == nullptr)
        throw CS_Exception(msg::SslNoLibrary);
    return instance;
}

SSLLib::SSLLib() : m_exDataIndex(processExDataIndex())
{
    if (m_exDataIndex < 0)
        throw CS_Exception(msg::OutOfMemory);
}

SSLLib::~SSLLib()
{
    releaseImpl();
}

void SSLLib::release()
{
    releaseImpl();
}

void SSLLib::releaseImpl()
{
    m_exDataIndex = -1;
}

void SSLLib::setCertificate(UTL_String const& name)
{
    Synchronized hold(m_namesLock);
    m_certificate = name;
}

void SSLLib::setKey(UTL_String const& name)
{
    Synchronized hold(m_namesLock);
    m_key = name;
}

UTL_String SSLLib::getCertificate() const
{
    Synchronized hold(m_namesLock);
    return m_certificate;
}

UTL_String SSLLib::getKey() const
{
    Synchronized hold(m_namesLock);
    return m_key;
}

} // namespace corvane
