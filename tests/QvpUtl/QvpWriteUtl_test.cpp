/*
 * Checks the bytes that the client-information, credential, capability, time-zone and printer
 * writers put on a channel. A test fills a record, passes a writer call to the fixture's
 * written(), and compares the captured bytes directly or through decoded(), which has a Python
 * script turn them into name=value lines. The expected lines are assembled from constants that
 * mirror sampleInfo(), so a value changed in one place must be changed in the other. Tokens
 * enciphered with a generated key are recovered with its private half, which needs the python3 and
 * openssl commands.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Streams/BigNum.h"
#include "Streams/RSAPublicKey.h"
#include "Utils/QvpUtl/QvpWriteUtl.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/support/Failures.h"
#include "tests/support/Tools.h"
#include "tests/support/TwoTrees.h"

namespace {

// What the writers put into a request on one tree's channel, without the request's header, as
// bytes and as Python decodes them from the host's layouts.
class WriterTest : public ::testing::Test {
protected:
    // Runs one writer against a fresh request and returns what it alone sent. The result is also
    // kept in last, so that a test can still see the bytes when the writer throws and nothing is
    // returned.
    template <class Write>
    std::vector<unsigned char> written(Write const& write)
    {
        // Creating the request already puts its header on the channel. Flushing and taking the
        // sent bytes here throws that header away, so the later takeSent() holds only the writer's
        // output.
        CS_OutRequest request(trees.a.owner(), CS_RCPtr<CS_Channel*>(trees.a.channel), 1);
        trees.a.channel->flush();
        trees.a.channel->takeSent();
        try {
            write(request);
        } catch (...) {
            // A writer may fail after it has sent something, so the partial output is flushed and
            // saved before the exception goes on to the test. The request is released on this path
            // as on the normal one.
            trees.a.channel->flush();
            last = trees.a.channel->takeSent();
            request.release();
            throw;
        }
        trees.a.channel->flush();
        last = trees.a.channel->takeSent();
        request.release();
        return last;
    }

    // The arguments choose the script's mode, such as "info" and a schema number, and the path of
    // the captured bytes goes last. Each call overwrites the same scratch file.
    std::string decoded(std::vector<std::string> const& arguments, std::vector<unsigned char> const& bytes)
    {
        writeFileBytes(scratch.path("wire"), bytes);
        std::vector<std::string> command{"python3", CLIENT_INFO_SCRIPT};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(scratch.path("wire"));
        std::vector<unsigned char> out = toolOutput(command);
        return std::string(out.begin(), out.end());
    }

    TwoTrees trees;
    ScratchDirectory scratch;
    // Output of the latest written() call, complete or cut short by an exception.
    std::vector<unsigned char> last;
};

// A record with a value in every field, the MD5 maximum left at its default.
tagSC_ClientConnectInfo sampleInfo()
{
    tagSC_ClientConnectInfo info;
    info.commandLine = L"-f -geometry 800x600 \u00e9";
    tagClientCapabilities& c = info.capabilities;
    c.leadingValue = 24;
    // All bits set, which the decoder shows as the signed value -1 (cap.md5max=-1).
    c.md5CacheMaximum = 0xFFFFFFFF;
    c.md5CacheMinimum = 7;
    c.screenWidth = 1440;
    c.screenHeight = 900;
    c.workArea[0] = 0;
    c.workArea[1] = 28;
    c.workArea[2] = 1440;
    c.workArea[3] = 872;
    // The flags are given in hexadecimal here but expected in decimal: 0x300F is 12303, 0x2F7 is
    // 759 and 0x640 is 1600.
    c.optionFlags = 0x300F;
    c.modeFlags = 0x2F7;
    c.fixedValue = 2;
    c.clientFlags = 0x640;
    info.sessionId = 31;
    info.bridgeTarget = L"relay.example";
    info.hostClientId = 0;
    info.serverId = 5;
    // The token bytes run 0x80, 0x81 and so on, each one different, so a swapped or lost byte
    // shows up when the token is read back.
    for (int i = 0; i < ClientTokenLength; ++i)
        info.clientToken[i] = static_cast<unsigned char>(0x80 + i);
    info.attachValue = -2;
    std::wcscpy(info.authority, L"DOMAIN");
    info.credentials = L"user:secret";
    _CLIENT_TZI& tz = info.timeZone;
    tz.Bias = -60;
    std::wcscpy(tz.StandardName, L"CET");
    std::wcscpy(tz.DaylightName, L"CEST");
    // In the Windows time-zone convention, a date without a year names a weekday rule, and day 5
    // means the last such weekday of the month: here the last Sunday of October at 3:00. The unset
    // members stay 0, giving the expected 0,10,0,5,3,0,0,0.
    tz.StandardDate.wMonth = 10;
    tz.StandardDate.wDay = 5;
    tz.StandardDate.wHour = 3;
    tz.DaylightDate.wMonth = 3;
    tz.DaylightDate.wDay = 5;
    tz.DaylightDate.wHour = 2;
    tz.DaylightBias = -60;
    tz.ZoneId = 2;
    std::wcscpy(tz.KeyName, L"W. Europe Standard Time");
    info.localeA = L"de_DE.UTF-8";
    info.localeB = L"de_DE.UTF-8";
    info.computerName = L"mac-mini";
    return info;
}

// A small key whose modulus is above every 16-byte token; the tests that read the token back
// use a key made by openssl.
struct Key {
    ScopedBigNum n;
    ScopedBigNum e;
    // Both numbers are given as big-endian bytes. Tests declare the Key before the RSAPublicKey
    // made from it, so the numbers outlive that object.
    Key(std::vector<unsigned char> const& modulus, std::vector<unsigned char> const& exponent)
    {
        bnInsertBigBytes(n.get(), modulus.data(), 0, static_cast<unsigned>(modulus.size()));
        bnInsertBigBytes(e.get(), exponent.data(), 0, static_cast<unsigned>(exponent.size()));
    }
    RSAPublicKey key() const { return RSAPublicKey(n.get(), e.get()); }
};

// Ends every part with a newline, the last one too, so that blocks of expected text can be joined
// with a plain +.
std::string lines(std::vector<std::string> const& parts)
{
    std::string text;
    for (std::string const& part : parts)
        text += part + "\n";
    return text;
}

std::string const CapabilityLines = lines({"cap.leading=24", "cap.md5max=-1", "cap.md5min=7", "cap.width=1440",
                                           "cap.height=900", "cap.work.a=0", "cap.work.b=28", "cap.work.c=1440",
                                           "cap.work.d=872", "cap.reserved0=0", "cap.reserved1=0",
                                           "cap.reserved2=0", "cap.reserved3=0", "cap.options=12303",
                                           "cap.mode=759", "cap.fixed=2", "cap.client=1600"});
// Despite the names of its entries, this pair is expected in front of the capability lines when
// form 2 is used.
std::string const Form2Head = lines({"cap.trailing0=0", "cap.trailing1=0"});
std::string const CredentialTail = lines({"cred.serverId=5", "cred.sessionId=31", "cred.authority='DOMAIN'",
                                          "cred.credentials='user:secret'"});
std::string const TimeZoneLines =
    lines({"tz.bias=-60", "tz.standardName='CET'", "tz.standardDate=0,10,0,5,3,0,0,0", "tz.standardBias=0",
           "tz.daylightName='CEST'", "tz.daylightDate=0,3,0,5,2,0,0,0", "tz.daylightBias=-60", "tz.zoneId=2"});
// Expected only with time-zone form 2, and then ahead of the other time-zone lines, although the
// record always holds the key name.
std::string const KeyLine = "tz.key='W. Europe Standard Time'\n";
std::string const Version = "version=6.0.1.28571\n";

// The fields in front of the command line, by schema.
std::string head(int schema)
{
    // Newer fields come before older ones, so the checks run from the highest schema down after
    // the schema number. Schema 1 has no number: head(1) is just the two command-line entries,
    // while head(3) is the schema line, both locales and then those two.
    std::string text;
    if (schema >= 2)
        text += "schema=" + std::to_string(schema) + "\n";
    if (schema >= 8)
        text += lines({"bridgeTarget='relay.example'", "attachValue=-2"});
    if (schema >= 7)
        text += "computerName='mac-mini'\n";
    if (schema >= 3)
        text += lines({"localeA='de_DE.UTF-8'", "localeB='de_DE.UTF-8'"});
    return text + lines({"commandLine='-f -geometry 800x600 \u00e9'", "secondText=''"});
}

// One schema with the capability and time-zone forms expected inside it. The forms only steer the
// expected text; the writer is given the schema alone.
struct SchemaCase {
    int schema;
    int capabilityForm;
    int timeZoneForm;
};

// Every schema decoded by Python from the host's tables: the fields each adds in front, the
// capability form 2 from schema 5, the time-zone form 2 from schema 6, the credential block's
// head from schema 2.
TEST_F(WriterTest, ClientInformationOfEverySchemaDecodesInPython)
{
    // The modulus is 2^160 + 0x3D, which takes 21 bytes. The remainder left by enciphering the
    // sample token fits in 20, hence the expected cred.tokenLength=20: the length sent is that of
    // the cipher, not of the modulus.
    Key key({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x3D},
            {0x03});
    RSAPublicKey hostKey = key.key();
    tagSC_ClientConnectInfo info = sampleInfo();
    for (SchemaCase c : {SchemaCase{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {5, 2, 1}, {6, 2, 2}, {7, 2, 2},
                         {8, 2, 2}}) {
        SCOPED_TRACE(c.schema);
        // Schema 1 is written with a null key, which works because its credential block has no
        // head and so carries no enciphered token.
        std::vector<unsigned char> bytes = written([&](CS_OutRequest& request) {
            WriteClientInformation(request, &info, SC_ClientConnectInfoSchema(c.schema),
                                   c.schema == 1 ? nullptr : &hostKey);
        });
        std::string credentialHead;
        if (c.schema >= 2)
            credentialHead = lines({"cred.schema=" + std::to_string(c.schema), "cred.hostClientId=0",
                                    "cred.tokenLength=20"});
        // For schema 5 this gives the head, the form 2 pair, the capabilities, the credential head
        // and tail, the time zone without its key line, and the version. Comparing the whole text
        // also catches extra or reordered fields.
        std::string expected = head(c.schema) + (c.capabilityForm == 2 ? Form2Head : "") + CapabilityLines +
                               credentialHead + CredentialTail + (c.timeZoneForm == 2 ? KeyLine : "") +
                               TimeZoneLines + Version;
        EXPECT_EQ(decoded({"info", std::to_string(c.schema)}, bytes), expected);
    }
}

// Empty locales are absent; an empty command line is present and empty (two zero bytes); a
// missing bridge target is a false bool before the attach value; absent credentials a false bool.
TEST_F(WriterTest, ClientInformationWithEmptyAndMissingTexts)
{
    tagSC_ClientConnectInfo info = sampleInfo();
    info.commandLine.clear();
    info.localeA.clear();
    info.localeB.clear();
    info.bridgeTarget.reset();
    info.computerName.reset();
    info.credentials.reset();
    Key key({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x3D},
            {0x03});
    RSAPublicKey hostKey = key.key();
    std::vector<unsigned char> bytes = written([&](CS_OutRequest& request) {
        WriteClientInformation(request, &info, SC_ClientConnectInfoSchema(8), &hostKey);
    });
    // Byte by byte: 08 is the schema, 00 the missing bridge target, 7E the attach value -2, and
    // three 00 the missing computer name and locales. Then 01 00 00 appears twice, a present but
    // empty text, first for the command line and then for the second text.
    std::vector<unsigned char> const front{0x08, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00};
    // Must stop the test when too little was sent, because the next line builds a range of
    // front.size() bytes from the output.
    ASSERT_GE(bytes.size(), front.size());
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(front.size())), front);
    std::string text = decoded({"info", "8"}, bytes);
    EXPECT_NE(text.find("bridgeTarget=absent\nattachValue=-2\ncomputerName=absent\nlocaleA=absent\n"
                        "localeB=absent\ncommandLine=''\nsecondText=''\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("cred.credentials=absent\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("left="), std::string::npos) << text;
}

// Schemas 0 and 9 fail with 11129: 9 after its number was written, 0 with nothing written.
TEST_F(WriterTest, ClientInformationOutsideTheSchemasFails)
{
    tagSC_ClientConnectInfo info = sampleInfo();
    for (auto const& [number, expected] : {std::pair<int, std::vector<unsigned char>>{0, {}}, {9, {0x09}}, {-1, {}}}) {
        // A lambda cannot capture a structured binding in C++17, so the number is copied into an
        // ordinary variable first.
        const int schema = number;
        SCOPED_TRACE(schema);
        EXPECT_EQ(failureCode([&] {
                      written([&](CS_OutRequest& request) {
                          WriteClientInformation(request, &info, SC_ClientConnectInfoSchema(schema), nullptr);
                      });
                  }),
                  11129);
        // written() threw and returned nothing, so the partial output is read from last.
        EXPECT_EQ(last, expected);
    }
    // Forms 1 and 2 are the ones in use, so 0 and 3 test both edges of the range. The capability
    // and time-zone writers are called directly because the schema number alone picks their forms
    // elsewhere.
    for (int form : {0, 3}) {
        EXPECT_EQ(failureCode([&] {
                      written([&](CS_OutRequest& request) {
                          WriteClientCapabilities(request, &info.capabilities, ClientCapabilitiesSchema(form));
                      });
                  }),
                  11129);
        EXPECT_EQ(failureCode([&] {
                      written([&](CS_OutRequest& request) {
                          WriteClientTimezoneInformation(request, &info.timeZone, TIME_ZONE_INFORMATION_SCHEMA(form));
                      });
                  }),
                  11129);
    }
}

std::vector<unsigned char> fromHex(std::string const& hex)
{
    std::vector<unsigned char> bytes;
    // Hex text made from a number can have an odd digit count, so a zero is put in front to keep
    // the pairs aligned: "10001" becomes "010001" and yields 01 00 01.
    std::string digits = hex.size() % 2 ? "0" + hex : hex;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The enciphered token, read back by Python's pow with the private exponent of a key made by
// openssl genrsa, is the 16 token bytes; the cipher has no leading zero byte.
TEST_F(WriterTest, ClientTokenRecoveredWithPythonPow)
{
    std::string keyFile = scratch.path("key.pem");
    toolOutput({"openssl", "genrsa", "-out", keyFile, "1024"});
    // The script's "key" mode prints the modulus and the public exponent in hex, one per line. The
    // text is split at the two newlines, which must not reach fromHex().
    std::vector<unsigned char> said = toolOutput({"python3", CLIENT_INFO_SCRIPT, "key", keyFile});
    std::string text(said.begin(), said.end());
    size_t newline = text.find('\n');
    Key key(fromHex(text.substr(0, newline)), fromHex(text.substr(newline + 1, text.find('\n', newline + 1) - newline - 1)));
    RSAPublicKey hostKey = key.key();
    tagSC_ClientConnectInfo info = sampleInfo();
    // A first byte of 1 makes the token's number start with a zero hex digit, so the expected text
    // also shows that all 16 bytes come back in full.
    info.clientToken[0] = 0x01;
    // The first and the last schema whose credential block carries the enciphered token.
    for (int schema : {2, 8}) {
        std::vector<unsigned char> bytes = written([&](CS_OutRequest& request) {
            WriteClientInformation(request, &info, SC_ClientConnectInfoSchema(schema), &hostKey);
        });
        writeFileBytes(scratch.path("wire"), bytes);
        std::vector<unsigned char> token =
            toolOutput({"python3", CLIENT_INFO_SCRIPT, "token", std::to_string(schema), keyFile, scratch.path("wire")});
        EXPECT_EQ(std::string(token.begin(), token.end()), "018182838485868788898a8b8c8d8e8f\n");
    }
}

// A cipher of 0 (the token 0 itself, which the session never makes) is written as n = 0.
TEST_F(WriterTest, ClientTokenOfZeroHasNoBytes)
{
    // The modulus is 241, with a leading zero byte in its input. Zero raised to any public
    // exponent stays zero, so the size of the key plays no part here.
    Key key({0x00, 0xF1}, {0x03});
    RSAPublicKey hostKey = key.key();
    tagSC_ClientConnectInfo info = sampleInfo();
    std::memset(info.clientToken, 0, sizeof info.clientToken);
    info.credentials.reset();
    std::vector<unsigned char> sent = written([&](CS_OutRequest& request) {
        WriteClientCredentials(request, &info, SC_ClientConnectInfoSchema(2), &hostKey);
    });
    // In order: schema 2, host client id 0, cipher length 0 with no cipher bytes after it, server
    // id 5, session id 0x1F (31), the authority as a two-byte length 6 and its letters, and 00 for
    // the absent credentials.
    EXPECT_EQ(sent, bytes({0x02, 0x00, 0x00, 0x05, 0x1F, 0x00, 0x06, 'D', 'O', 'M', 'A', 'I', 'N', 0x00}));
}

// The printer data is the same for both schemas; printers in name order, empty texts absent,
// the attached file's bytes.
TEST_F(WriterTest, PrinterDataAlikeInBothSchemas)
{
    ClientPrintingEnvironment environment;
    environment.printing = true;
    environment.clientId = UTL_String(L"0b1e-id");
    environment.machineName = UTL_String(L"mac-mini");
    environment.operatingSystem = UTL_String(L"Macintosh");
    environment.defaultPrinter = UTL_String(L"Office");
    // Added as Office, then Lab, but expected as Lab, then Office, which shows that the order
    // comes from the names and not from insertion. The third text of each printer is left unset
    // and must decode as absent.
    for (wchar_t const* name : {L"Office", L"Lab"}) {
        auto* printer = new ClientPrinter;
        printer->name = UTL_String(name);
        printer->driver = UTL_String(L"Generic PDF");
        printer->printProcessor = UTL_String(L"winprint");
        printer->dataType = UTL_String(L"RAW");
        ASSERT_TRUE(environment.addPrinter(printer));
    }
    // The content holds a zero byte and a byte above 0x7F, so it would not survive being handled
    // as text.
    writeFileBytes(scratch.path("attached"), {0x00, 0xFF, 0x10});
    environment.attachedFilePath = UTL_String(scratch.path("attached").c_str());
    std::vector<unsigned char> one = written([&](CS_OutRequest& request) {
        WriteClientPrinterData(request, &environment, ClientPrintingEnvironmentSchema(1));
    });
    std::vector<unsigned char> two = written([&](CS_OutRequest& request) {
        WriteClientPrinterData(request, &environment, ClientPrintingEnvironmentSchema(2));
    });
    // Equal bytes also mean that the schema number is not part of the printer data, unlike in the
    // client information from schema 2 on.
    EXPECT_EQ(one, two);
    EXPECT_EQ(decoded({"printers"}, one),
              lines({"printing=1", "clientId='0b1e-id'", "os='Macintosh'", "machine='mac-mini'",
                     "defaultPrinter='Office'", "printerCount=2", "printer0.name='Lab'",
                     "printer0.driver='Generic PDF'", "printer0.third=absent", "printer0.processor='winprint'",
                     "printer0.dataType='RAW'", "printer0.end=1", "printer1.name='Office'",
                     "printer1.driver='Generic PDF'", "printer1.third=absent", "printer1.processor='winprint'",
                     "printer1.dataType='RAW'", "printer1.end=1", "fileLength=3", "file=00ff10"}));
}

// No printers and no file: count 0 and int 0; an unreadable file counts as none; no environment
// is a false bool.
TEST_F(WriterTest, PrinterDataWithoutPrintersOrFile)
{
    ClientPrintingEnvironment environment;
    environment.printing = true;
    // Nothing is created at this path, so opening the file fails; the writer must then send length
    // 0 instead of throwing.
    environment.attachedFilePath = UTL_String(scratch.path("missing").c_str());
    // The eight bytes are: environment present, printing on, four absent texts (client id,
    // operating system, machine, default printer), printer count 0 and file length 0.
    EXPECT_EQ(written([&](CS_OutRequest& request) {
                  WriteClientPrinterData(request, &environment, ClientPrintingEnvironmentSchema(2));
              }),
              bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(written([&](CS_OutRequest& request) {
                  WriteClientPrinterData(request, nullptr, ClientPrintingEnvironmentSchema(1));
              }),
              bytes({0x00}));
}

} // namespace
