#include "platform/trust/TrustAnchors.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The PEM blocks of a bundle's text, each with its BEGIN and END lines.
std::vector<std::string> certificateBlocks(std::string const& text)
{
    std::vector<std::string> blocks;
    std::string const begin = "-----BEGIN CERTIFICATE-----";
    std::string const end = "-----END CERTIFICATE-----";
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
        size_t const stop = text.find(end, at);
        if (stop == std::string::npos)
            break;
        blocks.push_back(text.substr(at, stop + end.size() - at) + "\n");
    }
    return blocks;
}

// The DER form that OpenSSL's own certificate reader makes of one PEM block.
TrustAnchors::Certificate derOf(std::string const& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (certificate == nullptr)
        return {};
    unsigned char* der = nullptr;
    int const length = i2d_X509(certificate, &der);
    TrustAnchors::Certificate bytes(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    X509_free(certificate);
    return bytes;
}

class TrustAnchorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/trust-anchors-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
    }
    void TearDown() override
    {
        TrustAnchors::useBundle(TrustAnchors::SystemBundle);
        std::filesystem::remove_all(m_directory);
    }

    std::string writeBundle(std::string const& text)
    {
        std::string const path = m_directory + "/bundle.pem";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string m_directory;
};

} // namespace

TEST_F(TrustAnchorsTest, SystemBundleGivesEveryCertificateAsOpenSSLReadsIt)
{
    EXPECT_EQ(TrustAnchors::bundle(), "/etc/ssl/certs/ca-certificates.crt");
    std::vector<std::string> const blocks = certificateBlocks(readText(TrustAnchors::SystemBundle));
    ASSERT_GT(blocks.size(), 10u);

    std::vector<TrustAnchors::Certificate> anchors;
    ASSERT_TRUE(TrustAnchors::copyAnchorCertificates(anchors));
    ASSERT_EQ(anchors.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(anchors[i], derOf(blocks[i])) << "certificate " << i;
}

TEST_F(TrustAnchorsTest, OtherAndDamagedBlocksArePassedOver)
{
    std::vector<std::string> const blocks = certificateBlocks(readText(TrustAnchors::SystemBundle));
    ASSERT_GE(blocks.size(), 2u);
    std::string const text = "a comment line\n" + blocks[0] +
                             "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"
                             "-----BEGIN CERTIFICATE-----\n!!not base64!!\n-----END CERTIFICATE-----\n" +
                             blocks[1] + "-----BEGIN CERTIFICATE-----\nMIIB\n";
    TrustAnchors::useBundle(writeBundle(text));

    std::vector<TrustAnchors::Certificate> anchors{{0x01}};
    ASSERT_TRUE(TrustAnchors::copyAnchorCertificates(anchors));
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(anchors[0], TrustAnchors::Certificate{0x01}) << "entries already held stay";
    EXPECT_EQ(anchors[1], derOf(blocks[0]));
    EXPECT_EQ(anchors[2], derOf(blocks[1]));
}

TEST_F(TrustAnchorsTest, MissingOrEmptyBundle)
{
    std::vector<TrustAnchors::Certificate> anchors;
    TrustAnchors::useBundle(m_directory + "/absent.pem");
    EXPECT_FALSE(TrustAnchors::copyAnchorCertificates(anchors));
    TrustAnchors::useBundle(writeBundle(""));
    EXPECT_TRUE(TrustAnchors::copyAnchorCertificates(anchors));
    EXPECT_TRUE(anchors.empty());
}
