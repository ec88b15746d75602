/*
 * Runs the client transport against live peers and judges it by the thread's last error, by what
 * the courier was asked and by what is left in the temporary directory. The fixture points the
 * trust anchors at a test root; a test then starts a peer, builds a connection and a transport
 * over its socket's streams, and calls initialize. The trust bundle, the stored user answer and
 * LOGNAME are shared by the whole process, so they are set before a test and the bundle and
 * LOGNAME are put back after it. A transport is dropped before the connection it was built on.
 */
#include "Streams/OutputStream.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPoverSSLClient.h"
#include "jutl/LookAlikes.h"
#include "jutl/Signal.h"
#include "jutl/WaitResult.h"
#include "platform/trust/TrustAnchors.h"
#include "tests/cs/support/TlsTestSupport.h"
#include "tests/support/TestCourier.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using corvane::QVPoverSSLClient;

namespace {

// Lacks the 0x400 bit, so no secure notice is due unless a test adds that bit.
constexpr unsigned int TLSOptions = 0x1a00;
// Sent by the peer in its handshake messages and read back with getRemoteId, which shows that the
// client took those messages in through TLS.
constexpr unsigned int HostId = 0x33;
constexpr unsigned int RangeStart = 0x20000001;
constexpr unsigned int RangeEnd = 0x30000000;

std::vector<unsigned char> const Cookie = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Gives the test process a temporary directory of its own, so that what the transport leaves
// there can be listed while other tests run.
class PrivateTempDirectory {
public:
    // LOGNAME is changed before GetTempPath is called, and the process id makes the name differ
    // between processes running at once: process 4711 uses "tls-test-4711". A variable that was
    // not set is kept as an empty string, which tells the destructor to unset it again.
    PrivateTempDirectory() : m_saved(std::getenv("LOGNAME") != nullptr ? std::getenv("LOGNAME") : "")
    {
        ::setenv("LOGNAME", ("tls-test-" + std::to_string(::getpid())).c_str(), 1);
        char buffer[512];
        GetTempPath(sizeof buffer, buffer);
        path = buffer;
    }
    ~PrivateTempDirectory()
    {
        // With an error code to fill, remove_all reports a failure there; an exception leaving a
        // destructor would end the whole test process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        if (m_saved.empty())
            ::unsetenv("LOGNAME");
        else
            ::setenv("LOGNAME", m_saved.c_str(), 1);
    }
    // Gives bare file names without the directory. The iterator throws when the directory cannot
    // be opened, so an empty list means that it exists and holds nothing.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The CA file test appends "VLMC." straight to this, so it has to end in a separator.
    std::string path;

private:
    std::string m_saved;
};

class QVPoverSSLClientTest : public ::testing::Test {
protected:
    // Both settings are static and outlive a test. Without the reset, an answer given in an
    // earlier test would still be stored when this one starts.
    void SetUp() override
    {
        TrustAnchors::useBundle(m_certificates.rootBundle());
        vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA = 0;
    }
    // The transport goes first because it holds what it was given of the connection and its
    // socket. Tests with a loop have already cleaned up both by now, so destroyConnection is then
    // called a second time on the same member.
    void TearDown() override
    {
        m_transport.reset();
        destroyConnection(m_connection);
        TrustAnchors::useBundle(TrustAnchors::SystemBundle);
    }

    // Runs the transport against a server on port for the host name; the thread's last error
    // afterwards, 0 when initialize succeeded.
    unsigned int initializeAgainst(int port, wchar_t const* host, vlCS_SecurityMsgCourier* courier,
                                   unsigned int options = TLSOptions)
    {
        // Both are kept in members so that a test can look at them after initialize. A test that
        // calls this again first resets the transport and destroys the connection, as TearDown
        // only sees the last pair.
        m_connection = connectionTo(port, host);
        m_transport = transportOver(m_connection, courier, options);
        return initialized(m_transport);
    }
    // The transport is given a plain pointer to the connection and the streams of its socket, so
    // the connection must stay until the transport is gone. Being static, this also serves a test
    // that needs a second pair outside the members.
    static CS_RCPtr<QVPoverSSLClient*> transportOver(CS_RCPtr<CS_Connection*> const& connection,
                                                     vlCS_SecurityMsgCourier* courier, unsigned int options = TLSOptions)
    {
        Socket* socket = connection->getSocket();
        return CS_RCPtr<QVPoverSSLClient*>(new QVPoverSSLClient(connection.get(), socket->getInputStream(),
                                                                socket->getOutputStream(), options, 5, courier));
    }
    // Runs the transport on the calling thread: its last error afterwards, 0 when it succeeded.
    static unsigned int initialized(CS_RCPtr<QVPoverSSLClient*> const& transport)
    {
        // Cleared first, or the error of an earlier run on this thread could be taken for this
        // one's.
        CS_ProgramMonitor::getDefaultMonitor()->setLastError(0);
        try {
            transport->initialize(nullptr);
        } catch (CS_Exception const&) {
            unsigned int const code = CS_ProgramMonitor::getDefaultMonitor()->getLastError();
            // An exception that left no last error is reported as 1, so that a failure cannot look
            // like the 0 of a success.
            return code != 0 ? code : 1;
        }
        return 0;
    }
    // The peer gets its handshake messages as hex text, made from the constants above. A client
    // that accepts the certificate therefore finds what it needs to finish initialize, not just
    // the TLS part.
    std::unique_ptr<TlsPeer> hostWith(TestCertificates::Issued const& certificate)
    {
        return pythonServer(certificate, toHex(hostHandshake(Cookie, HostId, RangeStart, RangeEnd)), "drain");
    }

    ServerScope m_server;
    // Stands before any transport is built and goes only after TearDown has dropped the last one,
    // so a CA file is both written and deleted while the directory exists.
    PrivateTempDirectory m_temp;
    TestCertificates m_certificates;
    CS_RCPtr<CS_Connection*> m_connection;
    CS_RCPtr<QVPoverSSLClient*> m_transport;
};

} // namespace

// The courier is set to decline, so if it were asked after all, the expected 0 would turn into
// 11143. The certificate is made out to *.office.lan, which also covers the wildcard match for
// srv.office.lan.
TEST_F(QVPoverSSLClientTest, ATrustedCertificateConnectsWithoutAskingAndLeavesNoCAFile)
{
    auto host = hostWith(m_certificates.issue("srv", "/C=US/O=Office/CN=*.office.lan"));
    TestCourier courier(vlCS_SecurityMsgCourier::ResponseDecline);
    ASSERT_EQ(initializeAgainst(host->port(), L"srv.office.lan", &courier), 0u);
    EXPECT_EQ(courier.alerts, 0);
    EXPECT_TRUE(courier.isValidCertificateDate() && courier.isValidCertificateIssuer() &&
                courier.isValidCertificateName())
        << "the results are told also when all are good";
    EXPECT_EQ(courier.secureNotices, 0) << "0x400 not negotiated";
    EXPECT_EQ(m_connection->getRemoteId(), HostId);
    // The path and the directory are checked separately, as an empty path alone would not show
    // that the file itself is gone.
    EXPECT_EQ(m_transport->getCAFilePath().length(), 0u);
    EXPECT_TRUE(m_temp.entries().empty());
    EXPECT_FALSE(host->next("handshake").empty());
}

// Each certificate breaks one check and leaves the other two good, so a result set for the wrong
// cause shows up. The expired one, for example, comes from the trusted root with the right name
// but with -1 days, and the courier has to see date false, issuer true and name true. As the
// courier declines, all three cases end in 11143.
TEST_F(QVPoverSSLClientTest, EachFailedCheckIsPutBeforeTheUser)
{
    struct Case {
        char const* name;
        TestCertificates::Issued certificate;
        bool date, issuer, nameGood;
    };
    std::vector<Case> const cases = {
        {"self-signed", m_certificates.selfSigned("self", "/CN=srv.office.lan"), true, false, true},
        {"expired", m_certificates.issue("old", "/CN=srv.office.lan", -1), false, true, true},
        {"wrong name", m_certificates.issue("other", "/CN=other.office.lan"), true, true, false},
    };
    for (Case const& c : cases) {
        auto host = hostWith(c.certificate);
        TestCourier courier(vlCS_SecurityMsgCourier::ResponseDecline);
        EXPECT_EQ(initializeAgainst(host->port(), L"srv.office.lan", &courier), 11143u) << c.name;
        EXPECT_EQ(courier.alerts, 1) << c.name;
        EXPECT_EQ(courier.sawDate, c.date) << c.name;
        EXPECT_EQ(courier.sawIssuer, c.issuer) << c.name;
        EXPECT_EQ(courier.sawName, c.nameGood) << c.name;
        // Compared with the printed form of the very file the peer was given, which ties the alert
        // to this certificate.
        EXPECT_EQ(courier.certificateText, TestCertificates::printed(c.certificate.certificate)) << c.name;
        EXPECT_EQ(courier.getCertificateSource(vlCS_SecurityMsgCourier::SourceFile), nullptr)
            << "the courier does not keep the closed file";
        EXPECT_TRUE(m_temp.entries().empty()) << c.name;
        m_transport.reset();
        destroyConnection(m_connection);
    }
}

// Anything short of a yes fails, and the code tells why: 11143 for a refusal, 11146 when no answer
// came or the alert was not shown, 11145 when there is no courier to ask.
TEST_F(QVPoverSSLClientTest, OnlyAnExplicitAcceptanceLetsAnUntrustedCertificateThrough)
{
    TestCertificates::Issued const self = m_certificates.selfSigned("self", "/CN=srv.office.lan");
    struct Case {
        char const* what;
        std::unique_ptr<TestCourier> courier;
        unsigned int code;
    };
    // Filled one by one because a unique_ptr cannot be copied out of an initializer list.
    std::vector<Case> cases;
    cases.push_back({"accepted", std::make_unique<TestCourier>(vlCS_SecurityMsgCourier::ResponseAccept), 0});
    cases.push_back({"declined", std::make_unique<TestCourier>(vlCS_SecurityMsgCourier::ResponseDecline), 11143});
    cases.push_back({"no answer", std::make_unique<TestCourier>(vlCS_SecurityMsgCourier::ResponseNone), 11146});
    // This courier holds an acceptance, yet the alert was not shown, so the acceptance must not
    // count.
    cases.push_back({"not shown", std::make_unique<TestCourier>(vlCS_SecurityMsgCourier::ResponseAccept, false), 11146});
    cases.push_back({"no courier", nullptr, 11145});
    for (Case& c : cases) {
        auto host = hostWith(self);
        EXPECT_EQ(initializeAgainst(host->port(), L"srv.office.lan", c.courier.get()), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(m_connection->getRemoteId(), HostId) << c.what;
        }
        EXPECT_TRUE(m_temp.entries().empty()) << c.what;
        m_transport.reset();
        destroyConnection(m_connection);
    }
}

// Two alerts open at once: the declined one's answer is stored first, the accepted one's is
// stored while the first is still being answered. Each connection decides on its own answer.
TEST_F(QVPoverSSLClientTest, EachAlertsAnswerGoesToTheConnectionThatAskedIt)
{
    TestCertificates::Issued const self = m_certificates.selfSigned("self", "/CN=srv.office.lan");
    auto declinedHost = hostWith(self);
    auto acceptedHost = hostWith(self);
    Signal declineStored;
    Signal acceptStored;
    TestCourier declining(vlCS_SecurityMsgCourier::ResponseDecline);
    TestCourier accepting(vlCS_SecurityMsgCourier::ResponseAccept);
    // Runs while the declining courier is answering: it reports that its answer is stored, then
    // holds its connection back until the other answer has been stored over it. A transport that
    // read the shared value afterwards would find the acceptance and connect. The wait has a
    // limit, so that a second connection that never reaches its alert cannot block this thread for
    // good.
    declining.whileAnswering = [&] {
        declineStored.set();
        acceptStored.wait(10000);
    };
    accepting.whileAnswering = [&] { acceptStored.set(); };

    // This pair lives in locals because the members hold the accepted pair. TearDown does not know
    // of it, so the test cleans it up itself at the end.
    CS_RCPtr<CS_Connection*> declinedConnection = connectionTo(declinedHost->port(), L"srv.office.lan");
    CS_RCPtr<QVPoverSSLClient*> declined = transportOver(declinedConnection, &declining);
    unsigned int declinedCode = 0;
    // The thread writes declinedCode and the test reads it only after join, so it needs no lock.
    std::thread first([&] { declinedCode = initialized(declined); });
    ASSERT_EQ(declineStored.wait(10000), WAIT_OBJECT_0);
    // Started only once the decline is stored, which makes the acceptance the later of the two
    // answers.
    m_connection = connectionTo(acceptedHost->port(), L"srv.office.lan");
    m_transport = transportOver(m_connection, &accepting);
    EXPECT_EQ(initialized(m_transport), 0u) << "the accepted alert lets its connection through";
    first.join();
    EXPECT_EQ(declinedCode, 11143u) << "the declined alert fails its connection, whatever was stored since";
    EXPECT_EQ(vlCS_SecurityMsgCourier::m_userResponseToMS_DlgSA.load(), vlCS_SecurityMsgCourier::ResponseAccept)
        << "the stored answer is the last one given";
    declined.reset();
    destroyConnection(declinedConnection);
}

TEST_F(QVPoverSSLClientTest, TheSecureNoticeIsGivenOnceWhenTheHostAsksForIt)
{
    TestCertificates::Issued const trusted = m_certificates.issue("srv", "/CN=srv.office.lan");
    for (bool given : {true, false}) {
        auto host = hostWith(trusted);
        TestCourier courier;
        courier.secureNoticeGiven = given;
        // 0x1a00 with 0x400 added is 0x1e00. That bit is the only difference from the options of
        // the first test, where no notice was given.
        EXPECT_EQ(initializeAgainst(host->port(), L"srv.office.lan", &courier, TLSOptions | 0x400), 0u)
            << "a notice not given does not fail the connection";
        EXPECT_EQ(courier.secureNotices, 1);
        EXPECT_EQ(courier.secureHost, "srv.office.lan");
        EXPECT_EQ(courier.secureCodes, nullptr);
        m_transport.reset();
        destroyConnection(m_connection);
    }
}

TEST_F(QVPoverSSLClientTest, AHostThatSpeaksNoTLSFailsTheHandshake)
{
    ServerSocket listener(0, VL_InetAddress("127.0.0.1"));
    // accept waits for the client, and initialize waits for the host's reply, so the two need
    // separate threads.
    std::thread host([&] {
        std::unique_ptr<Socket> accepted(listener.accept());
        static unsigned char const reply[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
        // The minus one leaves out the terminating zero, so 28 bytes are sent. They start with
        // 'H', which is no TLS record type, and the client's handshake fails on them.
        accepted->getOutputStream()->write(reply, 0, sizeof reply - 1);
        accepted->close();
    });
    TestCourier courier;
    EXPECT_EQ(initializeAgainst(listener.getLocalPort(), L"localhost", &courier), 11148u);
    host.join();
    // No certificate ever arrived, so there was nothing to ask the user about.
    EXPECT_EQ(courier.alerts, 0);
    EXPECT_TRUE(m_temp.entries().empty());
    EXPECT_EQ(m_transport->getInputStream(), m_connection->getSocket()->getInputStream())
        << "the handler is back on the socket's streams";
}

TEST_F(QVPoverSSLClientTest, OpenSSLServerAsTheHost)
{
    TestCertificates::Issued const trusted = m_certificates.issue("srv", "/CN=*.office.lan");
    TestCertificates::Issued const self = m_certificates.selfSigned("self", "/CN=srv.office.lan");
    for (auto const* certificate : {&trusted, &self}) {
        // The server ends after one connection because of -naccept 1, so each certificate gets a
        // server of its own.
        PeerProcess server({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificate->certificate, "-key",
                             certificate->key, "-naccept", "1"});
        std::string address;
        ASSERT_TRUE(server.lineStartingWith("ACCEPT ", address));
        int const port = std::stoi(address.substr(address.rfind(':') + 1));
        std::vector<unsigned char> const messages = hostHandshake(Cookie, HostId, RangeStart, RangeEnd);
        // s_server sends its standard input to the client. The messages can be written before
        // there is a client, as they wait in the input until the TLS connection is up.
        server.write(std::string(messages.begin(), messages.end()));
        TestCourier courier(vlCS_SecurityMsgCourier::ResponseDecline);
        unsigned int const expected = certificate == &trusted ? 0u : 11143u;
        EXPECT_EQ(initializeAgainst(port, L"srv.office.lan", &courier), expected);
        EXPECT_EQ(courier.alerts, certificate == &trusted ? 0 : 1);
        m_transport.reset();
        destroyConnection(m_connection);
    }
}

TEST_F(QVPoverSSLClientTest, TheCAFileIsPrivateAndHoldsTheTrustedRoots)
{
    // The root, a block that is no certificate, the root again.
    std::ifstream rootFile(m_certificates.rootBundle());
    std::stringstream root;
    root << rootFile.rdbuf();
    std::string const bundle = m_certificates.path("bundle.pem");
    // The middle block has the form of PEM but holds no certificate. Standing between two good
    // blocks, it shows whether the writer goes on after a block it has to pass over.
    std::ofstream(bundle) << root.str() << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" << root.str();
    for (std::string const& source : {bundle, m_certificates.path("absent.pem"), std::string(TrustAnchors::SystemBundle)}) {
        TrustAnchors::useBundle(source);
        std::vector<TrustAnchors::Certificate> anchors;
        TrustAnchors::copyAnchorCertificates(anchors);
        // What can be read as a certificate is written; the rest is passed over.
        std::vector<TrustAnchors::Certificate> expected;
        for (TrustAnchors::Certificate const& anchor : anchors) {
            // d2i_X509 moves the pointer it is given past what it has read, so it works on a local
            // copy.
            unsigned char const* next = anchor.data();
            if (X509* certificate = d2i_X509(nullptr, &next, static_cast<long>(anchor.size()))) {
                expected.push_back(anchor);
                X509_free(certificate);
            }
        }
        // All three blocks are read as anchors, the broken one and the repeated root included, so
        // leaving out the broken one is up to the code that writes the file. A root that occurs
        // twice is expected twice.
        if (source == bundle) {
            ASSERT_EQ(anchors.size(), 3u);
        }
        // No connection, streams or courier are needed, since initialize is not called and only
        // the CA file is written.
        auto transport = CS_RCPtr<QVPoverSSLClient*>(new QVPoverSSLClient(nullptr, nullptr, nullptr, TLSOptions, 5, nullptr));
        transport->refreshCAFile();
        // Copied into a string of its own because it is used again after the transport is gone.
        std::string const path = transport->getCAFilePath().c_str();
        ASSERT_EQ(path.rfind(m_temp.path + "VLMC.", 0), 0u) << path;
        struct stat info{};
        // lstat does not follow a symbolic link, so a link in the file's place would fail the
        // check for a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_uid, ::geteuid());

        std::vector<TrustAnchors::Certificate> written;
        FILE* file = std::fopen(path.c_str(), "r");
        // Each call reads the next certificate, and a null at the end of the file ends the loop.
        while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
            unsigned char* der = nullptr;
            // Given a null pointer, i2d_X509 allocates the buffer itself, so it is copied and then
            // released with OPENSSL_free. The comparison below is on these DER bytes, in order and
            // with repeats.
            int const length = i2d_X509(certificate, &der);
            written.emplace_back(der, der + length);
            OPENSSL_free(der);
            X509_free(certificate);
        }
        std::fclose(file);
        EXPECT_EQ(written, expected) << source;
        transport.reset();
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the file goes with the transport";
    }
    EXPECT_TRUE(m_temp.entries().empty());
}

namespace {

// A three-level chain made with the openssl command in the certificates' directory: a root, an
// intermediate signed by it (a CA or not), and the host's certificate signed by the
// intermediate; the host presents its certificate and the intermediate.
TestCertificates::Issued chainThroughIntermediate(TestCertificates& certificates, std::string const& name, bool ca)
{
    // The prefix keeps several chains apart in one directory: "bad" and "leaf.pem" give
    // "bad-leaf.pem".
    auto path = [&](std::string const& file) { return certificates.path(name + "-" + file); };
    // ASSERT_TRUE needs a function that returns void, which this lambda is and the function around
    // it is not. It leaves only the lambda, so a failed command is recorded while the later ones
    // still run.
    auto openssl = [](std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        ASSERT_TRUE(PeerProcess::run(args)) << args[1];
    };
    std::ofstream(path("ca.ext")) << "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n";
    // The one point where the good and the bad chain differ. The signatures match in both, but
    // CA:FALSE denies the intermediate the right to issue certificates.
    std::ofstream(path("intermediate.ext"))
        << (ca ? "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n" : "basicConstraints=CA:FALSE\n");
    // With -nodes the key is stored without a passphrase, so no later command stops to ask for
    // one.
    std::vector<std::string> const newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto request = [&](std::string const& who, std::string const& subject) {
        std::vector<std::string> args = {"req", "-new"};
        args.insert(args.end(), newKey.begin(), newKey.end());
        args.insert(args.end(), {"-keyout", path(who + ".key"), "-out", path(who + ".csr"), "-subj", subject});
        openssl(args);
    };
    // An empty signer makes the certificate self-signed. The serial number is the length of the
    // name: 4 for "root" and "leaf", 12 for "intermediate". The two fours do not clash, because
    // serials must only differ within one issuer, and the root signs itself while the intermediate
    // signs the leaf.
    auto sign = [&](std::string const& who, std::string const& by, std::string const& extensions) {
        std::vector<std::string> args = {"x509", "-req", "-in", path(who + ".csr"), "-days", "30", "-out",
                                         path(who + ".pem"), "-extfile", extensions, "-set_serial",
                                         std::to_string(who.size())};
        if (by.empty())
            args.insert(args.end(), {"-signkey", path(who + ".key")});
        else
            args.insert(args.end(), {"-CA", path(by + ".pem"), "-CAkey", path(by + ".key")});
        openssl(args);
    };
    // The order matters: each sign reads the request made just before it, and also the certificate
    // and key of its signer.
    request("root", "/O=Chain/CN=Chain Root");
    sign("root", "", path("ca.ext"));
    request("intermediate", "/O=Chain/CN=Chain Intermediate");
    sign("intermediate", "root", path("intermediate.ext"));
    std::ofstream(path("leaf.ext")) << "basicConstraints=CA:FALSE\n";
    request("leaf", "/O=Chain/CN=srv.office.lan");
    sign("leaf", "intermediate", path("leaf.ext"));
    auto contents = [](std::string const& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // TLS wants the host's own certificate first and its issuer after it. The root is left out,
    // since the client has it in its bundle.
    std::ofstream(path("chain.pem"), std::ios::binary) << contents(path("leaf.pem")) << contents(path("intermediate.pem"));
    // Only the root is trusted, so the client must build its path through the intermediate the
    // host sends. This replaces the bundle from SetUp until TearDown.
    TrustAnchors::useBundle(path("root.pem"));
    return {path("leaf.pem"), path("chain.pem"), path("leaf.key")};
}

} // namespace

// Name and dates are good in both rounds, so the issuer is the only result that may change. With
// the CA intermediate nobody is asked and the code is 0; with the other there is one alert, and
// the decline gives 11143.
TEST_F(QVPoverSSLClientTest, AnIntermediateThatIsNoCAMakesTheIssuerBad)
{
    for (bool ca : {true, false}) {
        SCOPED_TRACE(ca ? "intermediate CA" : "intermediate without CA");
        auto host = hostWith(chainThroughIntermediate(m_certificates, ca ? "good" : "bad", ca));
        TestCourier courier(vlCS_SecurityMsgCourier::ResponseDecline);
        EXPECT_EQ(initializeAgainst(host->port(), L"srv.office.lan", &courier), ca ? 0u : 11143u);
        EXPECT_EQ(courier.alerts, ca ? 0 : 1);
        EXPECT_EQ(courier.isValidCertificateIssuer(), ca);
        EXPECT_TRUE(courier.isValidCertificateName() && courier.isValidCertificateDate());
        m_transport.reset();
        destroyConnection(m_connection);
    }
}
