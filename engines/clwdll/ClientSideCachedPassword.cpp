/*
 * Forms a host's file path, then writes, reads, probes or unlinks the length-prefixed blob there.
 * Each operation ties an OperationFailure to its error value, raises failures through it and ends
 * in a catch-all that calls handle. The path step is such an operation too, so its failure is
 * handled twice: by the step itself, then by the operation that asked for the path. Blob bytes go
 * through encryptData or decryptData only when supportsEncryption is true, and CryptoBufferHold
 * keeps a store buffer until it is freed or handed to the caller.
 */
#include "clwdll/ClientSideCachedPassword.h"

#include "clwdll/LengthPrefixedFile.h"
#include "clwdll/UserDataDirectory.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "jutl/PrivateDirectory.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <unistd.h>

const UTL_String ClientSideCachedPassword::PATH_SEPARATOR("/");
const UTL_String ClientSideCachedPassword::DOT(".");
const UTL_String ClientSideCachedPassword::FILE_EXTENSION(".dat");

namespace {

constexpr long kModule = 0x80000008;
constexpr unsigned int kErrorFlags = 0x4000000A;
constexpr unsigned int kUnexpectedFlags = 0x40000009;
constexpr corvane::FailureRecording kRecording{kErrorFlags, kModule, kUnexpectedFlags, kModule};

using Store = ClientSideCachedPassword;
namespace codes = corvane::msg::password;

// The situations an operation records for the failures that carry no detail of their own: a
// null blob, an unexpected failure (3012), and any other code.
struct OperationSituations {
    unsigned int nullBlob;
    unsigned int unexpected;
    unsigned int other;
};

constexpr OperationSituations kSet{codes::SetNullBlob, codes::SetNullBlob, codes::SetOtherFailure};
constexpr OperationSituations kGet{codes::GetNullBlob, codes::GetNullBlob, codes::GetOtherFailure};
// Path, has and delete take no blob, so their null-blob entry just repeats the one for other
// failures.
constexpr OperationSituations kPath{codes::PathOtherFailure, codes::PathUnexpected, codes::PathOtherFailure};
constexpr OperationSituations kHas{codes::HasOtherFailure, codes::HasUnexpected, codes::HasOtherFailure};
constexpr OperationSituations kDelete{codes::DeleteOtherFailure, codes::DeleteUnexpected, codes::DeleteOtherFailure};

// Codes that carry no argument of their own.
bool hasNoDetail(unsigned int code)
{
    return code == codes::NoBufferForBlob || code == codes::BlobWithoutBytes;
}

// One operation's failure: raised with its code and the value that details it, then recorded
// once caught at the end of the operation.
class OperationFailure {
public:
    OperationFailure(const OperationSituations& situations, unsigned int& error)
        : m_situations(situations), m_error(error)
    {
    }

    // The code and detail are remembered here because the exception carries only the code; handle
    // compares the two codes to tell its own failure from one thrown elsewhere.
    [[noreturn]] void raise(unsigned int code, unsigned int detail)
    {
        m_code = code;
        m_detail = detail;
        throw CS_Exception(static_cast<int>(code));
    }

    // Call only inside the operation's catch block: records the failure with its detail on the
    // default monitor, puts the recorded code into error when it is still 0, responds and
    // returns false.
    bool handle()
    {
        // Read before anything else, since the calls below may change errno.
        const unsigned int systemError = static_cast<unsigned int>(errno);
        unsigned int code = 0;
        try {
            // Rethrows the exception being handled to learn its type. One that is not a
            // corvane::Exception leaves code at 0 and so counts as another failure of the
            // operation.
            throw;
        } catch (const corvane::Exception& e) {
            code = e.getMessageCode();
        } catch (...) {
        }
        // The failure's own code is recorded with its argument; the others as a situation of
        // this operation with the system error number.
        std::optional<unsigned int> situation = m_situations.other;
        unsigned int detail = systemError;
        // Must be tested before the comparison with m_code: a null blob is raised through raise as
        // well, and would otherwise lose its situation.
        if (code == corvane::msg::MissingArgument) {
            situation = m_situations.nullBlob;
            detail = m_detail;
        } else if (code == corvane::msg::UnexpectedFailure) {
            situation = m_situations.unexpected;
        } else if (code != 0 && code == m_code) {
            // An empty situation means that the failure speaks for itself. For a blob without
            // bytes, code and m_code are both BlobWithoutBytes: no situation and no argument is
            // added, and error becomes that code if it was 0.
            situation.reset();
            detail = m_detail;
        }
        CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        if (!monitor.isNull()) {
            monitor = corvane::recordCaughtFailure(monitor, kRecording);
            if (situation)
                monitor->recordSituation(kErrorFlags, kModule, static_cast<int>(*situation), L"%u", detail);
            else if (!hasNoDetail(code))
                monitor->recordArgument(kErrorFlags, kModule, detail);
        }
        // The first code stays. When the path step has already put HomeUnknown into error, the
        // operation above it records HomeUnknown as its detail, but error is not overwritten with
        // SetPathFailed.
        if (m_error == 0)
            m_error = situation.value_or(code);
        if (!monitor.isNull())
            monitor->respondToSituation(true);
        return false;
    }

private:
    const OperationSituations& m_situations;
    unsigned int& m_error;
    unsigned int m_code = 0;
    unsigned int m_detail = 0;
};

// Frees a buffer of the store unless it was handed on.
class CryptoBufferHold {
public:
    CryptoBufferHold(Store& store, unsigned char* buffer) : m_store(store), m_buffer(buffer) {}
    ~CryptoBufferHold() { m_store.freeCryptoBuffer(m_buffer); }
    CryptoBufferHold(const CryptoBufferHold&) = delete;
    CryptoBufferHold& operator=(const CryptoBufferHold&) = delete;
    // Leaves null behind, which the destructor then passes to freeCryptoBuffer, where it is
    // ignored.
    unsigned char* release() { return std::exchange(m_buffer, nullptr); }

private:
    Store& m_store;
    unsigned char* m_buffer;
};

// The host's file path, formed through the store's path step, or the operation's failure code
// raised with the step's error value.
UTL_String formPath(Store& store, const UTL_String& host, bool create, unsigned int& error, OperationFailure& failure,
                    unsigned int code)
{
    UTL_String path;
    // The step can return true and still count as failed when error is not 0, so callers of the
    // operations must pass in an error of 0.
    if (!store.getCachedPasswordFilePath(host, path, create, error) || error != 0)
        failure.raise(code, error);
    return path;
}

} // namespace

// A subclass that returns true here must override encryptData and decryptData too: the versions
// below return false, which would make each set and get fail.
bool ClientSideCachedPassword::supportsEncryption()
{
    return false;
}

bool ClientSideCachedPassword::encryptData(_CRYPTOAPI_BLOB*, _CRYPTOAPI_BLOB*, unsigned int&)
{
    return false;
}

bool ClientSideCachedPassword::decryptData(_CRYPTOAPI_BLOB*, _CRYPTOAPI_BLOB*, unsigned int&)
{
    return false;
}

bool ClientSideCachedPassword::getCachedPasswordFilePath(const UTL_String& host, UTL_String& path, bool create,
                                                         unsigned int& error)
{
    OperationFailure failure(kPath, error);
    try {
        // An empty path counts as no home, since a getHomePath may return true with nothing in it.
        // Going on would place the directory word directly under "/".
        if (!getHomePath(path, create) || path.length() == 0)
            failure.raise(codes::HomeUnknown, static_cast<unsigned int>(errno));
        if (create && !insurePathExists(path))
            failure.raise(codes::HomeNotCreated, static_cast<unsigned int>(errno));
        if (!appendCompanyProfilePath(path, create))
            failure.raise(codes::ProfileNotAppended, static_cast<unsigned int>(errno));
        // Taken before the file name is added, because the privacy check is for the per-user
        // directory and not for the file. Without create the directory is only checked.
        const std::string directory = path.c_str();
        if (!(create ? ensurePrivateDirectory(directory) : checkPrivateDirectory(directory)))
            failure.raise(codes::DataDirectoryFailed, static_cast<unsigned int>(errno));
        path += PATH_SEPARATOR + UTL_String(userdata::fileNameFor(host.c_str()).c_str()) + FILE_EXTENSION;
        return true;
    } catch (...) {
        return failure.handle();
    }
}

bool ClientSideCachedPassword::hasCachedPassword(const UTL_String& host)
{
    // There is no error parameter, so the code ends in this local; the caller sees only false, and
    // the details go to the monitor.
    unsigned int pathError = 0;
    OperationFailure failure(kHas, pathError);
    try {
        const UTL_String path = formPath(*this, host, false, pathError, failure, codes::HasPathFailed);
        return LengthPrefixedReader(path.c_str()).isOpen();
    } catch (...) {
        return failure.handle();
    }
}

bool ClientSideCachedPassword::setCachedPassword(const UTL_String& host, _CRYPTOAPI_BLOB* blob, unsigned int& error)
{
    OperationFailure failure(kSet, error);
    try {
        if (blob == nullptr)
            failure.raise(corvane::msg::MissingArgument, static_cast<unsigned int>(errno));
        if (blob->pbData == nullptr)
            failure.raise(codes::BlobWithoutBytes, 0);
        // Filled only when enciphering; otherwise its default members keep it empty.
        _CRYPTOAPI_BLOB enciphered;
        const bool encipher = supportsEncryption();
        if (encipher && (!encryptData(blob, &enciphered, error) || error != 0))
            failure.raise(codes::EncryptionFailed, error);
        // Declared at this level so that the enciphered bytes live until the write is done.
        // Without enciphering it holds null, and the caller's own blob is never freed here.
        CryptoBufferHold encipheredHold(*this, encipher ? enciphered.pbData : nullptr);
        const _CRYPTOAPI_BLOB& stored = encipher ? enciphered : *blob;

        const UTL_String path = formPath(*this, host, true, error, failure, codes::SetPathFailed);
        LengthPrefixedWriter writer(path.c_str());
        if (!writer.isOpen())
            failure.raise(codes::SetCreateFailed, error);
        if (!writer.writeLength(stored.cbData))
            failure.raise(codes::LengthNotWritten, static_cast<unsigned int>(writer.error()));
        // The commit comes last and only after a full body, so a failed write never gets as far as
        // replacing the earlier file.
        if (!writer.writeBody(stored.pbData, stored.cbData) || !writer.commit())
            failure.raise(codes::BlobNotWritten, static_cast<unsigned int>(writer.error()));
        return true;
    } catch (...) {
        return failure.handle();
    }
}

bool ClientSideCachedPassword::getCachedPassword(const UTL_String& host, _CRYPTOAPI_BLOB* blob, unsigned int& error)
{
    OperationFailure failure(kGet, error);
    try {
        if (blob == nullptr)
            failure.raise(corvane::msg::MissingArgument, static_cast<unsigned int>(errno));
        *blob = _CRYPTOAPI_BLOB{};
        // Asks with create true, so even a read makes the home and per-user directories when they
        // are missing.
        const UTL_String path = formPath(*this, host, true, error, failure, codes::GetPathFailed);
        LengthPrefixedReader reader(path.c_str());
        if (!reader.isOpen())
            failure.raise(codes::GetOpenFailed, error);
        const std::optional<std::uint32_t> length = reader.readLength();
        if (!length)
            failure.raise(codes::LengthShort, static_cast<unsigned int>(reader.error()));
        // Rejects a length that the file cannot back before a buffer of that size is requested.
        if (!reader.holds(*length))
            failure.raise(codes::BlobShort, 0);
        unsigned char* bytes = allocateCryptoBuffer(*length);
        // A stored length of 0 still gets a valid buffer, so null means failure here for any size.
        if (bytes == nullptr)
            failure.raise(codes::NoBufferForBlob, 0);
        // From here on, any raise frees the buffer while the exception unwinds.
        CryptoBufferHold buffer(*this, bytes);
        if (!reader.readBody(bytes, *length))
            failure.raise(codes::BlobShort, static_cast<unsigned int>(reader.error()));
        if (!supportsEncryption()) {
            blob->cbData = *length;
            // The hold gives up the buffer, which now belongs to the caller. An empty stored blob
            // comes back with count 0 and a pointer that still has to be freed.
            blob->pbData = buffer.release();
            return true;
        }
        // Only borrows the bytes: the hold frees the enciphered buffer on return, and the caller
        // gets what decryptData put into blob.
        _CRYPTOAPI_BLOB read{*length, bytes};
        if (!decryptData(&read, blob, error) || error != 0)
            failure.raise(codes::DecryptionFailed, error);
        return true;
    } catch (...) {
        // Clears whatever decryptData may have left in blob before it failed, so that the caller
        // finds no half-filled result.
        if (blob != nullptr)
            *blob = _CRYPTOAPI_BLOB{};
        return failure.handle();
    }
}

bool ClientSideCachedPassword::deleteCachedPassword(const UTL_String& host)
{
    unsigned int pathError = 0;
    OperationFailure failure(kDelete, pathError);
    try {
        // The path is formed with create false, so a delete does not make directories.
        unlink(formPath(*this, host, false, pathError, failure, codes::DeletePathFailed).c_str());
        return true;
    } catch (...) {
        return failure.handle();
    }
}
