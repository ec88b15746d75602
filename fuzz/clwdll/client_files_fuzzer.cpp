// Feeds hostile contents to the client's own files in its per-user directory: the client id
// file and the cached-password file of a host whose name comes from the input too (a host name
// can come from a link). The first byte is the host name's length, then come the name and the
// bytes that both files are given. Each file is read as it is; then the id is saved and the
// password stored anew, and what is read back must be what was written, in the one file the
// host's name makes of the directory.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "clwdll/ClientId.h"
#include "clwdll/ClientSideCachedPassword_UNIX.h"
#include "clwdll/UserDataDirectory.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "fuzz/ScratchHome.h"

namespace {

void writeFile(std::string const& path, uint8_t const* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
}

size_t entriesOf(std::string const& directory)
{
    std::error_code ignored;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(directory, ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored))
        ++count;
    return count;
}

void checkClientId(std::string const& directory, uint8_t const* bytes, size_t size)
{
    writeFile(directory + "/ClientID.dat", bytes, size);
    UTL_String cached;
    if (GetCachedUUID(cached)) {
        // A length that the file holds, then exactly that text.
        uint32_t length = 0;
        if (size < 4)
            std::abort();
        std::memcpy(&length, bytes, 4);
        if (length > size - 4 || std::strlen(cached.c_str()) > length)
            std::abort();
    }
    UTL_String id = GetUUID();
    UTL_String again;
    if (!GetCachedUUID(again) || std::strcmp(again.c_str(), id.c_str()) != 0)
        std::abort();
}

void checkCachedPassword(std::string const& directory, UTL_String const& host, uint8_t const* bytes, size_t size)
{
    ClientSideCachedPassword_UNIX store;
    writeFile(directory + "/" + userdata::fileNameFor(host.c_str()) + ".dat", bytes, size);
    unsigned int error = 0;
    _CRYPTOAPI_BLOB blob;
    store.hasCachedPassword(host);
    if (store.getCachedPassword(host, &blob, error) && blob.cbData > size)
        std::abort();
    store.freeCryptoBuffer(blob.pbData);

    // Stored anew and read back: the same bytes, in the one file the host's name makes.
    const size_t before = entriesOf(directory);
    _CRYPTOAPI_BLOB stored;
    stored.cbData = static_cast<unsigned int>(size);
    stored.pbData = const_cast<unsigned char*>(bytes);
    error = 0;
    if (size > 0 && store.setCachedPassword(host, &stored, error)) {
        _CRYPTOAPI_BLOB read;
        error = 0;
        if (!store.getCachedPassword(host, &read, error) || read.cbData != size
            || std::memcmp(read.pbData, bytes, size) != 0)
            std::abort();
        store.freeCryptoBuffer(read.pbData);
        if (entriesOf(directory) != before)
            std::abort();
    }
    store.deleteCachedPassword(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // As the program starts: a UTF-8 character type and the program monitors, which record
    // the failures of the files.
    static const bool ready = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CS_ProgramMonitor::init(0xFFFF, -1);
    (void)ready;
    if (size < 1)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<char const*>(data + 1), nameLength);
    uint8_t const* contents = data + 1 + nameLength;
    const size_t contentSize = size - 1 - nameLength;

    ScratchHome home;
    const std::string directory = userdata::ensureDirectory();
    if (directory.empty())
        std::abort();
    checkClientId(directory, contents, contentSize);
    checkCachedPassword(directory, UTL_String(name.c_str()), contents, contentSize);
    CS_ProgramMonitor::getDefaultMonitor()->reset();
    return 0;
}
