/*
 * Walks a PEM bundle block by block through an OpenSSL BIO and keeps the decoded bytes of the
 * certificate blocks. The bundle's path is shared state behind a mutex; it is copied out before
 * the file is opened, so no lock is held while reading. OpenSSL's error queue for the calling
 * thread tells the end of the file from a damaged block.
 */
#include "platform/trust/TrustAnchors.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/trust/BioHandle.h"

namespace {

std::mutex g_bundleLock;
std::string g_bundle = TrustAnchors::SystemBundle;

// One block as PEM_read_bio hands it out.
struct PemBlock {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;

    PemBlock() = default;
    PemBlock(PemBlock const&) = delete;
    PemBlock& operator=(PemBlock const&) = delete;
    ~PemBlock()
    {
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
};

// Once a read has failed, PEM_R_NO_START_LINE means that no further BEGIN line was found; other
// errors count as a damaged block.
bool endOfBlocks()
{
    unsigned long const error = ERR_peek_last_error();
    return error == 0 || (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE);
}

} // namespace

std::string TrustAnchors::bundle()
{
    std::lock_guard<std::mutex> hold(g_bundleLock);
    return g_bundle;
}

void TrustAnchors::useBundle(std::string path)
{
    std::lock_guard<std::mutex> hold(g_bundleLock);
    g_bundle = std::move(path);
}

bool TrustAnchors::copyAnchorCertificates(std::vector<Certificate>& certificates)
{
    UniqueBio file(BIO_new_file(bundle().c_str(), "rb"));
    if (!file) {
        ERR_clear_error();
        return false;
    }
    for (;;) {
        long const before = BIO_tell(file.get());
        PemBlock block;
        // Without this, an error left by an earlier damaged block could be taken for the outcome
        // of this read.
        ERR_clear_error();
        if (PEM_read_bio(file.get(), &block.name, &block.header, &block.data, &block.length) == 1) {
            if (std::strcmp(block.name, PEM_STRING_X509) == 0 && block.length > 0)
                certificates.emplace_back(block.data, block.data + block.length);
            continue;
        }
        // A damaged block is passed over as long as the reading moves on.
        if (endOfBlocks() || BIO_tell(file.get()) <= before)
            break;
    }
    ERR_clear_error();
    return true;
}
