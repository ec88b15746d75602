#pragma once
// The owner of an OpenSSL BIO: a std::unique_ptr that frees the BIO (with any it is chained to)
// when it goes.

#include <openssl/bio.h>

#include <memory>

struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using UniqueBio = std::unique_ptr<BIO, BioFree>;
