#pragma once
// The store of the credentials that the host asks the client to keep between sessions: one
// opaque blob per host in HOME/.<word>/<host>.dat (a 32-bit little-endian length, then the bytes
// exactly as the host sent them). The base holds the file logic; a platform subclass supplies
// buffers, the home directory and directory creation.
//
// Every operation catches its own failures: it records the failure and its detail with the
// default program monitor (module 0x80000008), responds to it, puts the failure's code into
// error when error is still 0, and returns false. The codes are corvane::msg::password's, with
// msg::MissingArgument and msg::UnexpectedFailure.

#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/UTL_String.h"

class Session_c;

// A byte count and the bytes; an empty blob has count 0 and a null pointer.
struct _CRYPTOAPI_BLOB {
    unsigned int cbData = 0;
    unsigned char* pbData = nullptr;
};

class ClientSideCachedPassword {
public:
    static const UTL_String PATH_SEPARATOR;  // "/"
    static const UTL_String DOT;             // "."
    static const UTL_String FILE_EXTENSION;  // ".dat"

    virtual ~ClientSideCachedPassword() = default;

    // A buffer of size bytes (size 0 gives a valid empty buffer), null when none can be had.
    virtual unsigned char* allocateCryptoBuffer(unsigned int size) = 0;
    // Frees a buffer of allocateCryptoBuffer; null is ignored.
    virtual void freeCryptoBuffer(unsigned char* buffer) = 0;
    // False: the host's blob is stored as it came (the host is told so through client flag 0x800).
    virtual bool supportsEncryption();
    // Whether the host's file can be opened for reading; false also when the path cannot be
    // formed (14728).
    virtual bool hasCachedPassword(const UTL_String& host);
    // Stores the blob for the host, replacing an earlier one only once the new one is complete.
    // The blob stays the caller's. 3015 null blob, 14734 no bytes, 14737 no path, 14735 the file
    // cannot be made or put in place, 14739 and 14738 the length or bytes not fully written.
    virtual bool setCachedPassword(const UTL_String& host, _CRYPTOAPI_BLOB* blob, unsigned int& error);
    // Reads the host's blob into a buffer of allocateCryptoBuffer, which the caller then owns
    // and frees with freeCryptoBuffer; on failure the blob is left empty. 3015 null blob, 14716
    // no path, 14717 no readable file, 14719 length short, 14718 bytes short (also a length
    // larger than the file), 14714 no buffer.
    virtual bool getCachedPassword(const UTL_String& host, _CRYPTOAPI_BLOB* blob, unsigned int& error);
    // Removes the host's file; true once the path could be formed (14753 otherwise), whether or
    // not there was a file.
    virtual bool deleteCachedPassword(const UTL_String& host);
    // The same for the session's host (Session_c::GetHostName). A null session finds nothing:
    // false, with 3015 in error when it is still 0.
    bool hasCachedPassword(const Session_c* session);
    bool setCachedPassword(const Session_c* session, _CRYPTOAPI_BLOB* blob, unsigned int& error);
    bool getCachedPassword(const Session_c* session, _CRYPTOAPI_BLOB* blob, unsigned int& error);
    bool deleteCachedPassword(const Session_c* session);
    // The home directory into path; false when it cannot be had.
    virtual bool getHomePath(UTL_String& path, bool create) = 0;
    // Makes the one directory path; true when made or already there.
    virtual bool insurePathExists(const UTL_String& path) = 0;
    // Appends "/." and the directory word to path.
    virtual bool appendCompanyProfilePath(UTL_String& path, bool create) = 0;
    // HOME/.<word>/<host>.dat. The per-user directory must be a real directory of the user's
    // (a link or someone else's directory is refused, access by others is taken away); with
    // create it is made when missing. The host name is made into one file name of that
    // directory (see userdata::fileNameFor). 14724 no home, 14725 home not made, 14722 word
    // not appended, 14723 per-user directory not made or refused.
    virtual bool getCachedPasswordFilePath(const UTL_String& host, UTL_String& path, bool create,
                                           unsigned int& error);
    // False: no enciphering here.
    virtual bool encryptData(_CRYPTOAPI_BLOB* in, _CRYPTOAPI_BLOB* out, unsigned int& error);
    virtual bool decryptData(_CRYPTOAPI_BLOB* in, _CRYPTOAPI_BLOB* out, unsigned int& error);
};
