#pragma once
// Triple DES in cipher-block chaining mode; both chains start from zero bytes.

#include "Streams/CBCCipher.h"
#include "Streams/EDECipher.h"

#include <memory>

// Holds the TripleDES of a TripleDESCBC, a base of it so that it exists before CBCCipher uses it.
struct TripleDESCBCInner {
    explicit TripleDESCBCInner(std::unique_ptr<TripleDES> des) : m_tripleDES(std::move(des)) {}
    std::unique_ptr<TripleDES> m_tripleDES;
};

class TripleDESCBC : private TripleDESCBCInner, public CBCCipher {
public:
    TripleDESCBC(long long k1, long long k2);
    TripleDESCBC(long long k1, long long k2, long long k3);
};
