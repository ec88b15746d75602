/*
 * Drives reactToConnectionSetback from a worker thread and checks the box it shows, the answer it
 * returns and the status bit it changes. Each test writes its own strings table into a scratch
 * resource directory, so message ids turn into known texts, which are then filled with host, port
 * and contact. A SessionEventServicer answers the boxes and records them; it has to exist before
 * the call, because the test thread waits in join. The last two tests look at the string lookup
 * alone, the final one on the shipped table.
 */
#include "clwdll/ConnectionSetback.h"
#include "clwdll/LocalizedMessages.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/bundle/Bundle.h"

#include "tests/jutl/support/SessionEventServicer.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// SDL's events with the program's event types, and a strings table that each test writes.
class SetbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The hint has to be set before SDL_Init, which would otherwise install SDL's own SIGINT
        // and SIGTERM handlers and turn an interrupt of the test run into a quit event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    // The resource directory is set through a static call and outlives the fixture, so it is reset
    // here to keep one test's table out of the next.
    void TearDown() override { Bundle::useResourceDirectory(""); }

    void useTable(const std::string& entries)
    {
        const std::string folder = m_scratch.path("resources/en.lproj");
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the table is complete on
        // disk before the bundle is pointed at it.
        std::ofstream(folder + "/Localizable.strings", std::ios::binary) << entries;
        unsetenv("LANG");
        Bundle::useResourceDirectory(m_scratch.path("resources"));
    }

    // The call as the session thread makes it: off the main thread.
    static int setbackFromWorker(unsigned long message, unsigned long contact, unsigned long type, const char* host,
                                 int port, unsigned long& status)
    {
        int answer = 0;
        // The join keeps the captured references valid until the worker is done, and makes its
        // writes to answer and status visible here.
        std::thread([&] { answer = reactToConnectionSetback(message, contact, type, host, port, status); }).join();
        return answer;
    }

    ScratchDirectory m_scratch;
};

// IDS_CONNECTION_BROKEN_1 is left out on purpose of the fallback to the key. Tests append further
// entries, and a repeated key takes its later value.
const char* const kTable = R"("IDS_HOST_MSG2" = "%s Warning";
"IDS_CONTACT" = "Call the help desk.";
"IDS_SERVER_NR" = "Host %s on port %d does not answer. %s";
"IDS_CONNECTION_FAILED" = "No connection to %s. %s";
"IDS_CONNECTION_FAILED_MULTI" = "No host answered. %s";
"IDS_VER_MISMATCH" = "%s%s%n";
"IDS_SERVER_ADDR" = "Check the address.";
)";

} // namespace

TEST_F(SetbackTest, ArgumentsReachTheBoxByMessageId)
{
    useTable(kTable);
    struct Case {
        unsigned long message;
        const char* text;
    };
    // The argument list depends on the message id: IDS_SERVER_NR takes host, port and contact,
    // IDS_CONNECTION_FAILED host and contact, IDS_CONNECTION_FAILED_MULTI the contact text alone.
    const Case cases[] = {
        {IDS_SERVER_NR, "Host alpha on port 491 does not answer. Call the help desk."},
        {IDS_CONNECTION_FAILED, "No connection to alpha. Call the help desk."},
        {IDS_CONNECTION_FAILED_MULTI, "No host answered. Call the help desk."},
        // A text whose conversions do not fit its arguments is shown as it stands.
        {IDS_VER_MISMATCH, "%s%s%n"},
        // A message without arguments shows its text.
        {IDS_SERVER_ADDR, "Check the address."},
        // A key the table lacks shows the key.
        {IDS_CONNECTION_BROKEN_1, "IDS_CONNECTION_BROKEN_1"},
    };
    SessionEventServicer servicer(0);
    for (const Case& c : cases) {
        unsigned long status = 0x01;
        EXPECT_EQ(setbackFromWorker(c.message, IDS_CONTACT, 16, "alpha", 491, status), 1) << c.message;
        // Showing a box sets bit 0x02 and keeps the bits already there: 0x01 becomes 0x03.
        EXPECT_EQ(status, 0x03u) << c.message;
        const SessionEventServicer::Box box = servicer.lastBox();
        EXPECT_EQ(box.message, c.text);
        EXPECT_EQ(box.title, "Marquel Tolvane Warning");
    }
    EXPECT_EQ(servicer.answeredBoxes(), static_cast<int>(std::size(cases)));
}

TEST_F(SetbackTest, ASingleBlankTextShowsNoBox)
{
    useTable(std::string(kTable) + "\"IDS_SERVER_SPCFR_MISSING\" = \" \";\n");
    SessionEventServicer servicer(1);
    // Without a box the answer follows from the type: 36 gives 6, as pressing button 1 does in the
    // next test, and 16 gives 1.
    for (auto [type, answer] : {std::pair{36ul, 6}, std::pair{16ul, 1}}) {
        // Bit 0x02 starts out set so that its clearing can be seen, while 0x10 has to survive.
        unsigned long status = 0x02 | 0x10;
        EXPECT_EQ(setbackFromWorker(IDS_SERVER_SPCFR_MISSING, IDS_CONTACT, type, "alpha", 491, status), answer);
        EXPECT_EQ(status, 0x10u);
    }
    EXPECT_EQ(servicer.answeredBoxes(), 0);
}

TEST_F(SetbackTest, ASingleBlankCaptionStaysOneBlankAndYesNoAnswers)
{
    // IDS_HOST_MSG2 now appears twice, and the blank title expected below shows that the later
    // entry wins.
    useTable(std::string(kTable) + "\"IDS_HOST_MSG2\" = \" \";\n\"IDS_QUERY_TRY_TO_RECONNECT_1\" = \"Reconnect?\";\n"
                                   "\"IDS_CONNECTION_BROKEN_1\" = \"Lost %s. %s\";\n");
    for (auto [button, answer] : {std::pair{1, 6}, std::pair{0, 7}}) {
        SessionEventServicer servicer(button);
        unsigned long status = 0;
        EXPECT_EQ(setbackFromWorker(IDS_CONNECTION_BROKEN_1, IDS_QUERY_TRY_TO_RECONNECT_1, 36, "beta", 491, status),
                  answer);
        EXPECT_EQ(status, 0x02u);
        EXPECT_EQ(servicer.lastBox().title, " ");
        // The contact argument can be any message id: here the question's text fills the second
        // %s.
        EXPECT_EQ(servicer.lastBox().message, "Lost beta. Reconnect?");
    }
}

TEST_F(SetbackTest, LocalizedStringsByIdAndTheirCuts)
{
    useTable(kTable);
    char text[64];
    EXPECT_STREQ(getLocalizedString(IDS_CONTACT, text, sizeof text), "Call the help desk.");
    // The size counts the terminating zero, so 5 leaves room for four characters and 1 for none.
    EXPECT_STREQ(getLocalizedString(IDS_CONTACT, text, 5), "Call");
    // A number that is no message id gives an empty text, unlike a known id missing from the
    // table, which gives its key.
    EXPECT_STREQ(getLocalizedString(12345, text, sizeof text), "");
    EXPECT_STREQ(getLocalizedString(IDS_CONTACT, text, 1), "");
    EXPECT_EQ(getLocalizedString(IDS_CONTACT, nullptr, 10), nullptr);
}

// The table as shipped carries each message's arguments in its conversions.
TEST_F(SetbackTest, ShippedTextsCarryTheirMessagesConversions)
{
    Bundle::useResourceDirectory(std::string(PROJECT_SOURCE_DIR) + "/resources");
    struct Shipped {
        unsigned int id;
        const char* conversions;
    };
    for (const Shipped& s : {Shipped{IDS_CONNECTION_BROKEN_1, "ss"}, Shipped{IDS_CONNECTION_BROKEN_2, "ss"},
                             Shipped{IDS_CONNECTION_FAILED, "ss"}, Shipped{IDS_CONNECTION_FAILED_MULTI, "s"},
                             Shipped{IDS_CONNECTION_SSL_UNSUPPORTED, "s"}, Shipped{IDS_CONTACT, ""},
                             Shipped{IDS_HOST_MSG2, "s"}, Shipped{IDS_QUERY_TRY_TO_RECONNECT_1, ""},
                             Shipped{IDS_QUERY_TRY_TO_RECONNECT_2, ""}, Shipped{IDS_SERVER_ADDR, ""},
                             Shipped{IDS_SERVER_NR, "sds"}, Shipped{IDS_SERVER_SPCFR_MISSING, "s"},
                             Shipped{IDS_VER_MISMATCH, "s"}}) {
        char shipped[1024];
        getLocalizedString(s.id, shipped, sizeof shipped);
        std::string conversions;
        // Collects the character after each percent sign, so the IDS_SERVER_NR text must yield
        // "sds". The check of at[1] keeps a trailing percent from stepping onto the terminator,
        // and an escaped percent would be collected as '%' and fail the comparison.
        for (const char* at = shipped; *at != '\0'; ++at)
            if (*at == '%' && at[1] != '\0')
                conversions += *++at;
        EXPECT_EQ(conversions, s.conversions) << setbackMessageKey(s.id);
    }
}
