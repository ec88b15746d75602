// The reconnect box under SDL's offscreen driver: requests as the main loop hands them over,
// Cancel clicked through ui::handleEvent.

#include "clwdll/MAC/ReconnectMessageBox.h"

#include "clwdll/MAC/DialogEventHandlers.h"

#include "clwdll/ReconnectGiveUp.h"
#include "pbr/VRpbr.h"
#include "platform/bundle/Bundle.h"
#include "platform/ui/Events.h"
#include "platform/ui/Image.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/SDL/VL_MessageBox.h"
#include "platform/ui/Label.h"
#include "tests/platform/ui/support/EventPolling.h"
#include "tests/platform/ui/support/SyntheticEvents.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Opens and closes the reconnect box, both by direct calls to nativeReconnectMessageBox and by
// VL_ReconnectMessageBox requests that travel through the SDL event queue. The box is a single
// global window, g_reconnectDlg, with the caller's counter and its maximum kept in two more
// globals. Cancel writes the maximum through the counter pointer and raises the ReconnectGiveUp
// flag, which take() reads and clears. Since all of this outlives a test, each case starts with
// the flag cleared and ends with the box closed.
class ReconnectBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bundle::useResourceDirectory(PROJECT_SOURCE_DIR "/resources");
        ReconnectGiveUp::instance().clear();
    }
    void TearDown() override
    {
        // Some cases leave their box open; closing when there is none does nothing, so this needs
        // no check.
        nativeReconnectMessageBox(false, nullptr, nullptr, 0);
        ReconnectGiveUp::instance().clear();
        Bundle::useResourceDirectory("");
    }

    static void show(char const* text, int* counter, int max)
    {
        // The copy is writable and dies when show returns, so the label can only match later if
        // the box took the text over. A null text is passed on as null, not as an empty string.
        std::string copy = text != nullptr ? text : "";
        nativeReconnectMessageBox(true, text != nullptr ? copy.data() : nullptr, counter, max);
    }
    // The controls at their places from the top left of the 400 x 130 box.
    static ui::Button& cancel() { return *dynamic_cast<ui::Button*>(g_reconnectDlg->viewAt(SDL_Point{290, 80})); }
    // Like cancel(), this dereferences the lookup and so needs an open box.
    static ui::Label& text() { return *dynamic_cast<ui::Label*>(g_reconnectDlg->viewAt(SDL_Point{65, 20})); }
    static void clickCancel() { synthetic::click(g_reconnectDlg->id(), 300, 90); }
    // Serves session events as the main loop does until count of them were served.
    static bool serveSessionEvents(int count)
    {
        SDL_Event event;
        // Only session events that the service call accepts lower the count; all others go to the
        // window code. If no event arrives in time the loop ends with count above zero, and the
        // result is false.
        while (count > 0 && nextEvent(event, 10000)) {
            if (event.type == static_cast<Uint32>(SessionComponentEventId) && VL_ServiceSessionComponentEvent(event))
                --count;
            else
                ui::handleEvent(event);
        }
        return count == 0;
    }
};

TEST_F(ReconnectBox, ShowsItsControlsAtTheirPlaces)
{
    int counter = 0;
    show("The connection to host1 was dropped. Trying to reconnect...", &counter, 5);
    ASSERT_NE(g_reconnectDlg, nullptr);
    EXPECT_EQ(g_reconnectDlg->contentWidth(), 400);
    EXPECT_EQ(g_reconnectDlg->contentHeight(), 130);
    auto* icon = dynamic_cast<ui::Image*>(g_reconnectDlg->viewAt(SDL_Point{20, 20}));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->hasPicture());
    EXPECT_EQ(cancel().identifier(), "CANCEL");
    EXPECT_EQ(cancel().title(), "Cancel");
    EXPECT_EQ(text().text(), "The connection to host1 was dropped. Trying to reconnect...");
    // The pointer itself is compared, since Cancel later writes through it.
    EXPECT_EQ(g_reconnectCount, &counter);
    EXPECT_EQ(g_maxReconnectCount, 5);
}

TEST_F(ReconnectBox, ASecondShowKeepsTheFirstBoxAndACloseWithoutABoxIsHarmless)
{
    nativeReconnectMessageBox(false, nullptr, nullptr, 0);
    int first = 0, second = 0;
    show("first", &first, 5);
    auto const box = g_reconnectDlg;
    // The whole second request is dropped: text, counter and maximum all stay those of the first.
    show("second", &second, 9);
    EXPECT_EQ(g_reconnectDlg, box);
    EXPECT_EQ(text().text(), "first");
    EXPECT_EQ(g_reconnectCount, &first);
    EXPECT_EQ(g_maxReconnectCount, 5);
    nativeReconnectMessageBox(false, nullptr, nullptr, 0);
    EXPECT_EQ(g_reconnectDlg, nullptr);
    EXPECT_FALSE(box->isOpen());
    EXPECT_EQ(g_reconnectCount, nullptr);
    EXPECT_EQ(g_maxReconnectCount, 0);
    nativeReconnectMessageBox(false, nullptr, nullptr, 0);
}

// The session thread's requests (code 3), served through the handler the dialogs install.
TEST_F(ReconnectBox, RequestsOfTheSessionThreadReachTheBox)
{
    // Must come before the requests are served, since it connects them to the box.
    installDialogEventHandlers();
    int counter = 2;
    char message[] = "Reconnecting...";
    VL_ReconnectMessageBox(1, message, &counter, 5);
    std::strcpy(message, "changed");  // the request holds its own copy
    VL_ReconnectMessageBox(1, "second", nullptr, 9);  // kept out while one is open
    // Both requests count as served, though the second changes nothing.
    ASSERT_TRUE(serveSessionEvents(2));
    ASSERT_NE(g_reconnectDlg, nullptr);
    EXPECT_EQ(text().text(), "Reconnecting...");
    EXPECT_EQ(g_reconnectCount, &counter);
    EXPECT_EQ(g_maxReconnectCount, 5);

    VL_ReconnectMessageBox(0, nullptr, nullptr, 0);
    VL_ReconnectMessageBox(0, nullptr, nullptr, 0);  // no box: nothing
    // A null text still opens a box, with an empty label.
    VL_ReconnectMessageBox(1, nullptr, &counter, 3);
    ASSERT_TRUE(serveSessionEvents(3));
    ASSERT_NE(g_reconnectDlg, nullptr);
    EXPECT_EQ(text().text(), "");
    EXPECT_EQ(g_maxReconnectCount, 3);
    VL_ReconnectMessageBox(0, nullptr, nullptr, 0);
    ASSERT_TRUE(serveSessionEvents(1));
    EXPECT_EQ(g_reconnectDlg, nullptr);
    EXPECT_EQ(g_reconnectCount, nullptr);
}

TEST_F(ReconnectBox, CancelRaisesTheCounterToItsMaximumAndGivesUp)
{
    struct Case {
        int counter;
        // Cancel assigns the maximum whatever the counter holds: 1 becomes 5, 3 drops to -1, and 7
        // becomes INT_MAX without any counting up that could overflow.
        int max;
    } const cases[] = {{1, 5}, {0, 0}, {3, -1}, {7, INT_MAX}};
    for (auto const& c : cases) {
        int counter = c.counter;
        show("dropped", &counter, c.max);
        Uint32 const id = g_reconnectDlg->id();
        clickCancel();
        EXPECT_EQ(counter, c.max);
        // take() also clears the flag, so that the second take() below can show that another click
        // raised nothing.
        EXPECT_TRUE(ReconnectGiveUp::instance().take()) << "max " << c.max;
        EXPECT_EQ(cancel().title(), "Canceling");
        EXPECT_FALSE(cancel().isEnabled());
        // After Cancel the box no longer holds the counter, so it cannot write to it again.
        EXPECT_EQ(g_reconnectCount, nullptr);
        ASSERT_NE(g_reconnectDlg, nullptr) << "the box stays until the session thread closes it";
        clickCancel();
        EXPECT_FALSE(ReconnectGiveUp::instance().take()) << "a disabled button does nothing";
        ui::handleEvent(synthetic::windowEvent(id, SDL_WINDOWEVENT_CLOSE));
        EXPECT_TRUE(g_reconnectDlg->isOpen()) << "the close box does not close it";
        // An open box would ignore the next case's show, so it is closed here.
        nativeReconnectMessageBox(false, nullptr, nullptr, 0);
    }
}

TEST_F(ReconnectBox, CancelAfterANewShowRaisesTheNewCounter)
{
    int older = 1, newer = 2;
    show("first", &older, 3);
    nativeReconnectMessageBox(false, nullptr, nullptr, 0);
    show("again", &newer, 7);
    EXPECT_EQ(cancel().title(), "Cancel");
    EXPECT_TRUE(cancel().isEnabled());
    clickCancel();
    // Closing the first box dropped its pointer: older keeps 1, while newer goes from 2 to 7.
    EXPECT_EQ(older, 1);
    EXPECT_EQ(newer, 7);
}

TEST_F(ReconnectBox, TitleFromTheBranderOrTheFallbackAndANullText)
{
    EXPECT_EQ(reconnectBoxTitle(nullptr), "Dropped Connection");
    EXPECT_EQ(reconnectBoxTitle(VRpbr::getProductBrander(0)), "Marquel Marquel Tolvane");
    show(nullptr, nullptr, 5);
    ASSERT_NE(g_reconnectDlg, nullptr);
    EXPECT_EQ(g_reconnectDlg->title(), "Marquel Marquel Tolvane");
    EXPECT_EQ(text().text(), "");
    // With a null counter there is nothing to write, but Cancel must still give up and change its
    // title.
    clickCancel();
    EXPECT_TRUE(ReconnectGiveUp::instance().take());
    EXPECT_EQ(cancel().title(), "Canceling");
}

} // namespace
