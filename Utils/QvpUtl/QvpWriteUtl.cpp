/*
 * Writes the client's report field by field into the channel of a request. The order of the writes
 * is the layout, and the schema number decides which fields are present, so a moved or added write
 * shifts everything behind it for the reader. WriteClientInformation writes its own fields and
 * runs the capability, credential and time-zone writers, picking the forms from the schema. These
 * throw on failure and leave what was already written; the printer data is written separately and
 * handles its own failures.
 */
#include "Utils/QvpUtl/QvpWriteUtl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "Streams/BigNum.h"
#include "Streams/RSAPublicKey.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace {

constexpr long PrinterModule = 0x81000000;
constexpr corvane::FailureRecording PrinterRecording{10, PrinterModule, 10, PrinterModule};

[[noreturn]] void failSchema() { throw CS_Exception(corvane::msg::BadSchema); }

// A bool, then the text when there is one.
void writeOptional(CS_Channel& channel, wchar_t const* text)
{
    // The flag alone stands for an absent text; a text that is present but empty still goes out as
    // true followed by the empty text.
    channel.writeBoolean(text != nullptr);
    if (text != nullptr)
        channel.writeUTF(text);
}

void writeOptional(CS_Channel& channel, std::optional<std::wstring> const& text)
{
    writeOptional(channel, text ? text->c_str() : nullptr);
}

// The locale texts and the printer texts count as absent when empty.
void writeNonEmpty(CS_Channel& channel, wchar_t const* text)
{
    writeOptional(channel, text != nullptr && *text != L'\0' ? text : nullptr);
}

void writeSystemTime(CS_Channel& channel, _SYSTEMTIME const& time)
{
    for (std::uint16_t value : {time.wYear, time.wMonth, time.wDayOfWeek, time.wDay, time.wHour, time.wMinute,
                                time.wSecond, time.wMilliseconds})
        channel.writeShort(static_cast<short>(value));
}

// The token as one big-endian number, enciphered with the host key; the cipher's bytes without
// leading zeros (none when it is 0).
std::vector<unsigned char> encipheredToken(unsigned char const (&token)[ClientTokenLength], RSAPublicKey const& key)
{
    ScopedBigNum m;
    bnInsertBigBytes(m.get(), token, 0, ClientTokenLength);
    std::unique_ptr<BigNum, void (*)(BigNum*)> c(key.encrypt(m.get()), RSAPublicKey::release);
    if (!c)
        throw CS_Exception(corvane::msg::OutOfMemory);
    std::vector<unsigned char> bytes;
    try {
        // Bits rounded up to whole bytes: 1017 bits give 1024 / 8 = 128 bytes, 1016 give 127, and
        // 0 gives none, which leaves nothing to extract.
        bytes.resize((bnBits(c.get()) + 7) / 8);
    } catch (std::bad_alloc const&) {
        throw CS_Exception(corvane::msg::OutOfMemory);
    }
    if (!bytes.empty())
        bnExtractBigBytes(c.get(), bytes.data(), 0, static_cast<unsigned>(bytes.size()));
    return bytes;
}

// The attached file's bytes; none when it cannot be read or is not a regular file.
std::vector<unsigned char> attachedFile(UTL_String const& path)
{
    std::vector<unsigned char> bytes;
    if (path.length() == 0)
        return bytes;
    // Non-blocking, so that a path naming a FIFO without a writer cannot hang the open; the check
    // for a regular file then turns it away.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return bytes;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= INT_MAX) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            // End of file or an error stops the reading; a file that shrank meanwhile yields the
            // bytes got so far, and growth past the size taken above is ignored.
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return bytes;
}

void writePrinterData(CS_Channel& channel, ClientPrintingEnvironment const& environment)
{
    channel.write(static_cast<unsigned char>(environment.printing ? 1 : 0));
    writeNonEmpty(channel, environment.clientId.w_str());
    writeNonEmpty(channel, environment.operatingSystem.w_str());
    writeNonEmpty(channel, environment.machineName.w_str());
    writeNonEmpty(channel, environment.defaultPrinter.w_str());
    // The iterator takes the map's lock, which is the map's state rather than the environment's.
    auto& printers = const_cast<TObjectMap<UTL_String, void*>&>(environment.printers);
    // The pointers are collected first because the count has to precede the entries, and the
    // iterator ends with the block below, before the next channel write. The printers stay owned
    // by the environment.
    std::vector<ClientPrinter const*> list;
    {
        TObjectMap<UTL_String, void*>::Iter entries(&printers);
        void* value = nullptr;
        while (entries.next(nullptr, &value))
            list.push_back(static_cast<ClientPrinter const*>(value));
    }
    // Counted from the list itself rather than from printerCount, so the number agrees with the
    // entries that follow.
    channel.writeInt(static_cast<int>(list.size()));
    for (ClientPrinter const* printer : list) {
        for (UTL_String const* text : {&printer->name, &printer->driver, &printer->thirdText, &printer->printProcessor,
                                       &printer->dataType})
            writeNonEmpty(channel, text->w_str());
        channel.writeInt(1);
    }
    std::vector<unsigned char> file = attachedFile(environment.attachedFilePath);
    channel.writeInt(static_cast<int>(file.size()));
    if (!file.empty())
        channel.write(file.data(), static_cast<int>(file.size()));
}

} // namespace

void WriteClientInformation(CS_OutRequest& request, tagSC_ClientConnectInfo const* info,
                            SC_ClientConnectInfoSchema schema, RSAPublicKey* hostKey)
{
    CS_Channel& channel = *request.channel();
    const int s = schema;
    // Schema 1 goes out without a number. Out of range, 9 is written before the check refuses it,
    // while 0 is refused with nothing written.
    if (s >= 2)
        channel.writeInt(s);
    if (s < 1 || s > 8)
        failSchema();
    // Later schemas put their additions in front of the common part: 8 goes on with the bridge
    // target, 7 with the computer name, 3 to 6 with the locale texts.
    if (s >= 8) {
        writeOptional(channel, info->bridgeTarget);
        channel.writeInt(info->attachValue);
    }
    if (s >= 7)
        writeOptional(channel, info->computerName);
    if (s >= 3) {
        writeNonEmpty(channel, info->localeA.c_str());
        writeNonEmpty(channel, info->localeB.c_str());
    }
    writeOptional(channel, info->commandLine.c_str());
    writeOptional(channel, info->secondText.c_str());
    // Schemas 1 to 4 take capability form 1 and 5 to 8 form 2, whereas the time zone changes form
    // only from 6 on; schema 5 therefore combines capability form 2 with time-zone form 1.
    WriteClientCapabilities(request, &info->capabilities, ClientCapabilitiesSchema(s < 5 ? 1 : 2));
    WriteClientCredentials(request, info, schema, hostKey);
    WriteClientTimezoneInformation(request, &info->timeZone, TIME_ZONE_INFORMATION_SCHEMA(s <= 5 ? 1 : 2));
    for (std::int32_t part : info->clientVersion)
        channel.writeInt(part);
}

void WriteClientCapabilities(CS_OutRequest& request, tagClientCapabilities const* capabilities,
                             ClientCapabilitiesSchema form)
{
    if (form != 1 && form != 2)
        failSchema();
    CS_Channel& channel = *request.channel();
    // Some members have 64 bits but the layout has 32-bit ints: the lower half is sent, so -1 goes
    // out as 0xFFFFFFFF and bits above 31 are left out.
    auto low = [&channel](auto value) { channel.writeInt(static_cast<int>(static_cast<std::uint32_t>(value))); };
    // Form 2 sends the record's last two values first; the 17 ints of form 1 follow unchanged.
    if (form == 2) {
        low(capabilities->trailingValues[0]);
        low(capabilities->trailingValues[1]);
    }
    low(capabilities->leadingValue);
    low(capabilities->md5CacheMaximum);
    low(capabilities->md5CacheMinimum);
    low(capabilities->screenWidth);
    low(capabilities->screenHeight);
    for (std::int64_t value : capabilities->workArea)
        low(value);
    for (std::int64_t value : capabilities->reserved)
        low(value);
    low(capabilities->optionFlags);
    low(capabilities->modeFlags);
    low(capabilities->fixedValue);
    low(capabilities->clientFlags);
}

void WriteClientCredentials(CS_OutRequest& request, tagSC_ClientConnectInfo const* info,
                            SC_ClientConnectInfoSchema schema, RSAPublicKey* hostKey)
{
    const int s = schema;
    if (s < 1 || s > 8)
        failSchema();
    CS_Channel& channel = *request.channel();
    if (s >= 2) {
        // The key check and the encryption come before the first write, so a failure here leaves
        // no half-written credential block.
        if (hostKey == nullptr)
            throw CS_Exception(corvane::msg::MissingObject);
        std::vector<unsigned char> token = encipheredToken(info->clientToken, *hostKey);
        channel.writeInt(s);
        channel.writeInt(info->hostClientId);
        // The length varies because leading zeros of the cipher are dropped, so it has to precede
        // the bytes.
        channel.writeInt(static_cast<int>(token.size()));
        if (!token.empty())
            channel.write(token.data(), static_cast<int>(token.size()));
    }
    channel.writeInt(info->serverId);
    channel.writeInt(info->sessionId);
    channel.writeUTF(info->authority);
    writeOptional(channel, info->credentials);
}

void WriteClientTimezoneInformation(CS_OutRequest& request, _CLIENT_TZI const* timeZone,
                                    TIME_ZONE_INFORMATION_SCHEMA form)
{
    if (form != 1 && form != 2)
        failSchema();
    CS_Channel& channel = *request.channel();
    if (form == 2)
        channel.writeUTF(timeZone->KeyName);
    channel.writeInt(static_cast<int>(timeZone->Bias));
    channel.writeUTF(timeZone->StandardName);
    writeSystemTime(channel, timeZone->StandardDate);
    channel.writeInt(static_cast<int>(timeZone->StandardBias));
    channel.writeUTF(timeZone->DaylightName);
    writeSystemTime(channel, timeZone->DaylightDate);
    channel.writeInt(static_cast<int>(timeZone->DaylightBias));
    channel.writeInt(static_cast<int>(timeZone->ZoneId));
}

void WriteClientPrinterData(CS_OutRequest& request, ClientPrintingEnvironment const* environment,
                            ClientPrintingEnvironmentSchema)
{
    // Fetched outside the try block, since the handler needs it; a failure to get it goes to the
    // caller.
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_Request_GetProgramMonitor(request.channel());
    try {
        CS_Channel& channel = *request.channel();
        // For a null environment this false flag is the whole block.
        channel.writeBoolean(environment != nullptr);
        if (environment != nullptr)
            writePrinterData(channel, *environment);
    } catch (...) {
        monitor = corvane::recordCaughtFailure(monitor, PrinterRecording);
        monitor->recordSituation(corvane::TraceDetail, PrinterModule, L"Stack Trace: QvpWriteUtil - WriteClientPrinterData()");
        monitor->respondToSituation(true);
    }
}
