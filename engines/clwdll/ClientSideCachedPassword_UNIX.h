#pragma once
// The cached-password store over POSIX: heap buffers, HOME, and directories made with mode 0700.

#include "clwdll/ClientSideCachedPassword.h"

class ClientSideCachedPassword_UNIX : public ClientSideCachedPassword {
public:
    // Null, after responding to situation 14701, when the buffer cannot be had.
    unsigned char* allocateCryptoBuffer(unsigned int size) override;
    void freeCryptoBuffer(unsigned char* buffer) override;
    // HOME (empty when unset); true.
    bool getHomePath(UTL_String& path, bool create) override;
    // mkdir with mode 0700; an existing directory is accepted.
    bool insurePathExists(const UTL_String& path) override;
    // "/." and the brander's directory word ("zu-vovezu" without a brander); true.
    bool appendCompanyProfilePath(UTL_String& path, bool create) override;
};
