#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/SSLLib.h"
#include "tests/cs/support/RecordingLogger.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

using corvane::SSLLib;

namespace {

// The code of the failure getInstance throws, 0 when it gives the singleton.
unsigned int instanceFailure()
{
    try {
        SSLLib::getInstance();
        return 0;
    } catch (CS_Exception const& e) {
        return e.getMessageCode();
    }
}

} // namespace

TEST(SSLLib, OneSingletonUntilDeinitialize)
{
    MonitorScope scope;
    SSLLib::deinitialize();
    EXPECT_EQ(instanceFailure(), 11138u);

    SSLLib::initialize();
    SSLLib* first = SSLLib::getInstance();
    SSLLib::initialize();
    EXPECT_EQ(SSLLib::getInstance(), first);

    first->setCertificate(UTL_String("/srv/host/chain.pem"));
    first->setKey(UTL_String(L"/srv/host/key.pem"));
    EXPECT_STREQ(first->getCertificate().c_str(), "/srv/host/chain.pem");
    EXPECT_STREQ(first->getKey().c_str(), "/srv/host/key.pem");

    // The index carries a pointer on an SSL object.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    int marker = 0;
    ASSERT_GE(first->getExDataIndex(), 0);
    EXPECT_EQ(SSL_set_ex_data(ssl, first->getExDataIndex(), &marker), 1);
    EXPECT_EQ(SSL_get_ex_data(ssl, first->getExDataIndex()), &marker);
    SSL_free(ssl);
    SSL_CTX_free(context);
    const int index = first->getExDataIndex();

    SSLLib::deinitialize();
    EXPECT_EQ(instanceFailure(), 11138u);
    SSLLib::deinitialize();

    // A later start uses the same index: OpenSSL never reuses one given back, so a new one on
    // every start would grow its table for the life of the process.
    SSLLib::initialize();
    EXPECT_EQ(SSLLib::getInstance()->getExDataIndex(), index);
    SSLLib::deinitialize();
}

TEST(SSLLib, TheComponentServerStartsAndStopsIt)
{
    SSLLib::deinitialize();
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    EXPECT_EQ(instanceFailure(), 0u);
    CS_ComponentServer::shutdown();
    EXPECT_EQ(instanceFailure(), 11138u);
}
