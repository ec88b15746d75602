#pragma once
// The process-wide TLS library state: starts OpenSSL once, holds the ex-data index under which a
// TLS connection keeps its list of certificate errors (one index for the process's life, the
// same for every start of the library), and holds the names of the host's
// certificate chain and private key files.

#include "jutl/Mutex.h"
#include "jutl/UTL_String.h"

#include <atomic>

namespace corvane {

// The name of the ex-data index of the certificate error lists.
extern char const* const SSL_ERROR_CONTEXT;

class SSLLib {
public:
    // Starts OpenSSL and creates the singleton; nothing when it exists. Throws CS_Exception
    // OutOfMemory when OpenSSL cannot be started or the index cannot be had.
    static void initialize();
    // Releases and deletes the singleton when there is one; never throws.
    static void deinitialize();
    // The singleton; CS_Exception SslNoLibrary when there is none.
    static SSLLib* getInstance();
    // The singleton, or null; for code that must not throw.
    static SSLLib* find() noexcept { return m_instance.load(); }

    SSLLib(SSLLib const&) = delete;
    SSLLib& operator=(SSLLib const&) = delete;
    virtual ~SSLLib();
    // Forgets the ex-data index (-1 from then on); the process keeps it for the next start.
    virtual void release();

    int getExDataIndex() const { return m_exDataIndex; }

    // The host's certificate chain and private key files (PEM), for the accepting side.
    void setCertificate(UTL_String const& name);
    void setKey(UTL_String const& name);
    UTL_String getCertificate() const;
    UTL_String getKey() const;

private:
    SSLLib();
    void releaseImpl();

    mutable Mutex m_namesLock; // guards the two names, set and read by different threads
    UTL_String m_certificate;
    UTL_String m_key;
    int m_exDataIndex;

    static std::atomic<SSLLib*> m_instance;
};

} // namespace corvane
