/*
 * Looks for a stored client id first and makes a new one only when reading fails. The path step,
 * the read and the save report failure by returning false, while GetUUID also turns an escaping
 * exception into a fixed id.
 */
#include "clwdll/ClientId.h"

#include "clwdll/LengthPrefixedFile.h"
#include "clwdll/UserDataDirectory.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"

#include <cstring>
#include <string>
#include <uuid/uuid.h>
#include <vector>

namespace {

constexpr const char* kFileName = "/ClientID.dat";

std::string idFilePath()
{
    const std::string directory = userdata::ensureDirectory();
    return directory.empty() ? "" : directory + kFileName;
}

} // namespace

bool GetCachedUUID(UTL_String& id)
{
    const std::string path = idFilePath();
    if (path.empty())
        return false;
    LengthPrefixedReader reader(path);
    const std::optional<std::uint32_t> length = reader.readLength();
    // Comes before the vector is sized, so that a length larger than the file's text allocates
    // nothing.
    if (!length || !reader.holds(*length))
        return false;
    std::vector<unsigned char> text(*length);
    if (!reader.readBody(text.data(), *length))
        return false;
    // Built from a C string, so the id ends at the first zero byte of the text, if it holds one.
    id = UTL_String(std::string(text.begin(), text.end()).c_str());
    return true;
}

bool SaveUUID(UTL_String& id)
{
    const std::string path = idFilePath();
    if (path.empty())
        return false;
    const char* text = id.c_str();
    const auto length = static_cast<std::uint32_t>(std::strlen(text));
    LengthPrefixedWriter writer(path);
    // The chain stops at the first failure, so commit runs only after both writes succeeded.
    return writer.writeLength(length) && writer.writeBody(reinterpret_cast<const unsigned char*>(text), length)
           && writer.commit();
}

UTL_String GetUUID()
{
    try {
        UTL_String id;
        if (GetCachedUUID(id))
            return id;
        uuid_t uuid;
        uuid_generate(uuid);
        // 36 characters and the terminating zero.
        char text[37];
        uuid_unparse(uuid, text);
        id = UTL_String(text);
        SaveUUID(id);
        return id;
    } catch (...) {
        if (CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor(); !monitor.isNull())
            corvane::recordCaughtFailure(monitor)->respondToSituation(true);
        return UTL_String("0");
    }
}
