/*
 * Tests the software window, icon and backing store, and the factory and native functions that
 * choose between software kinds and a registered presentation device. The fixture tests share
 * session 9: windows and stores reach its SessionData by that id, and repaints and invalid areas
 * are read back from there or from the fake object model. The factory tests change state global to
 * the process, namely the headless flag, the registered device and the display bounds, so they put
 * a usable registration back before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dc/DCObjectFactory.h"
#include "dc/DCPresentationDevice.h"
#include "dc/DCSystemInfo.h"
#include "dc/DisplayBounds.h"
#include "dc/GlobalData.h"
#include "dc/RIP/CaretRIP.h"
#include "dc/RIP/WindowRIP.h"
#include "dc/RIP/gfxBackingStoreRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SessionData.h"
#include "dc/ZManager.h"
#include "tests/dc/fakes/DisplayFakes.h"

namespace {

class WindowBases : public ::testing::Test {
protected:
    WindowBases()
    {
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
        // The rectangle's right and bottom edges are inclusive, so this session measures 100 by
        // 50, the size the scale test expects.
        shell.sessions[9].screen = DCRect{0, 0, 99, 49};
        state = registry->getSessionData(9);
        // The session gets the model through setGraphics; the fixture keeps a plain pointer to
        // read the repaint count and does not delete it.
        model = new FakeObjectModel();
        state->setGraphics(model);
    }
    ~WindowBases() override
    {
        // The session goes while the registry is still referenced; state and model must not be
        // used after this.
        registry->removeSessionData(9);
        GlobalData::release(registry);
    }

    // An image surface whose pixels are given row by row.
    static std::unique_ptr<gfxSurfaceRIP> image(long width, long height, std::vector<uint32_t> const& pixels)
    {
        auto surface = std::make_unique<gfxSurfaceRIP>();
        surface->init(9);
        surface->createSurface(width, height, 32);
        unsigned int format;
        long stride;
        auto* bits = reinterpret_cast<uint32_t*>(surface->getBits(&format, &stride));
        // The pixels are copied as one run without regard to the stride, so rows must follow each
        // other without padding, and the caller may pass at most width times height values.
        std::copy(pixels.begin(), pixels.end(), bits);
        return surface;
    }

    FakeRootWindowAccess shell;
    GlobalData* registry;
    SessionData* state;
    FakeObjectModel* model;
};

TEST_F(WindowBases, AWindowKeepsItsStateAndAsksForRepaints)
{
    WindowRIP window;
    window.init(9);
    EXPECT_FALSE(window.isMinimized());
    // A new window starts with a redraw pending, before anything has invalidated it.
    EXPECT_TRUE(window.isRedrawPending());
    window.create(12, nullptr, 77, 0x8, 0);
    EXPECT_EQ(window.getWindowId(), 12);
    EXPECT_EQ(window.getApplicationId(), 77);
    EXPECT_TRUE(window.hasSystemMenu());

    // The bounds are kept as 32-bit values, as the host's requests rely on.
    window.setBounds(0x100000005L, -3, 300, 0);
    // 0x100000005 is 2^32 + 5; keeping the low 32 bits leaves 5.
    EXPECT_EQ(window.getX(), 5);
    EXPECT_EQ(window.getY(), -3);
    EXPECT_EQ(window.getWidth(), 300);
    window.activate(true);
    EXPECT_EQ(window.getActiveWindow(), nullptr) << "no height: not activated";
    window.setBounds(5, -3, 300, 200);
    window.activate(true);
    EXPECT_EQ(window.getActiveWindow(), &window);

    window.setState(1);
    EXPECT_TRUE(window.isMinimized());
    window.validate();
    EXPECT_FALSE(window.isRedrawPending());
    window.invalidate(0, 0, 1, 1);
    EXPECT_TRUE(window.isRedrawPending());

    // Counting starts here, so the earlier calls do not matter. The two setRegion calls,
    // setVisible and doneMovingWindow make up the four repaints expected at the end.
    const int before = model->repaints;
    DCRect rects[2] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
    window.setRegion(2, rects);
    unsigned int count = 0;
    const DCRect* region = window.getRegionRects(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(region[1].left, 20);
    // A count of 0 drops the region even though a rectangle array is passed; the getter then
    // returns null and sets the count to 0.
    window.setRegion(0, rects);
    EXPECT_EQ(window.getRegionRects(&count), nullptr);
    EXPECT_EQ(count, 0u);
    window.setVisible(true, false);
    EXPECT_TRUE(window.isVisible());
    window.doneMovingWindow();
    EXPECT_EQ(model->repaints, before + 4);
}

TEST_F(WindowBases, IconsAreTheImageWhereTheMaskIsClear)
{
    // Mask pixels: 0 and a set top byte alone count as clear; any low bit gives transparency.
    auto picture = image(2, 2, {0x00112233, 0x80445566, 0x00778899, 0x00AABBCC});
    // Only the low 24 bits decide. The second mask pixel, 0xFF000000, has none of them set, so
    // 0x80445566 shows and its top byte is forced to 0xFF: 0xFF445566. The last two mask pixels
    // have low bits set and give 0, fully transparent.
    auto mask = image(2, 2, {0x00000000, 0xFF000000, 0x00000001, 0x00FFFFFF});
    WindowRIP window;
    window.init(9);
    window.setIcon(picture.get(), mask.get());
    ASSERT_NE(window.getIcon(), nullptr);
    EXPECT_EQ(window.getIconWidth(), 2);
    EXPECT_EQ(window.getIconHeight(), 2);
    EXPECT_EQ((std::vector<uint32_t>(window.getIcon(), window.getIcon() + 4)),
              (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0, 0}));
    EXPECT_TRUE(window.isIconChanged());

    // A mask with fewer pixels than the image, or one without pixels, gives no icon (it would be
    // read past its end).
    auto small = image(1, 2, {0, 0});
    // Initialized but never given a size through createSurface, so it has no pixels to read.
    gfxSurfaceRIP empty;
    empty.init(9);
    for (AbstractgfxSurface* badMask : std::vector<AbstractgfxSurface*>{small.get(), &empty, nullptr}) {
        // A good icon is set first, so the null afterwards shows that a bad mask removes the
        // earlier icon and does not merely fail to set one.
        window.setIcon(picture.get(), mask.get());
        window.setIcon(picture.get(), badMask);
        EXPECT_EQ(window.getIcon(), nullptr);
        EXPECT_EQ(window.getIconWidth(), 0);
    }
}

TEST_F(WindowBases, TheBackingStoreIsWhiteAndReportedWhole)
{
    gfxBackingStoreRIP store;
    EXPECT_FALSE(store.hasBuffer());
    ASSERT_TRUE(store.createBackingStore(4, 3, 9, true));
    ASSERT_TRUE(store.hasBuffer());
    // Index 11 is the last of the 4 x 3 pixels, so the white fill is checked at its far end.
    EXPECT_EQ(store.getBits()[11], 0xFFFFFFFFu);
    EXPECT_EQ(store.getWidth(), 4u);
    // Unlike the session's screen rectangle, this box ends at the width and height themselves: 4
    // and 3, not 3 and 2.
    DCRect box = state->getInvalidBox();
    EXPECT_EQ((std::vector<long>{box.left, box.top, box.right, box.bottom}), (std::vector<long>{0, 0, 4, 3}));

    // Without allocation the size is recorded and reported; pixels of another size are not kept,
    // so the buffer always holds the recorded size.
    uint32_t* before = store.getBits();
    EXPECT_TRUE(store.createBackingStore(4, 3, 9, false));
    EXPECT_EQ(store.getBits(), before);
    EXPECT_TRUE(store.createBackingStore(8, 6, 9, false));
    EXPECT_FALSE(store.hasBuffer());
    EXPECT_EQ(store.getHeight(), 6u);
    box = state->getInvalidBox();
    EXPECT_EQ(box.right, 8);

    // Sizes that no store can have are refused and change nothing.
    ASSERT_TRUE(store.createBackingStore(4, 3, 9, true));
    // The resize above dropped the old buffer, so the pointer is taken anew before checking that
    // refusals leave it alone.
    before = store.getBits();
    // An empty size, a side of 16385 and a product that needs more than 32 bits: 2^31 x 2 is 2^32,
    // which would wrap to 0 in 32-bit arithmetic and look like a small allocation.
    for (auto [w, h] : {std::pair<unsigned long, unsigned long>{0, 0}, {16385, 1}, {1, 16385}, {1UL << 31, 2}}) {
        EXPECT_FALSE(store.createBackingStore(w, h, 9, true)) << w << "x" << h;
        EXPECT_EQ(store.getBits(), before);
        EXPECT_EQ(store.getWidth(), 4u);
        EXPECT_EQ(store.getHeight(), 3u);
    }
}

// Request 8's sizes reach the store through setIsScale.
TEST_F(WindowBases, RequestedScaleSizesOutsideAStoresAreRefused)
{
    state->createBackingStore(9);
    auto* store = dynamic_cast<gfxBackingStoreRIP*>(state->getBackingStore());
    ASSERT_NE(store, nullptr) << "headless sessions get the software store";
    EXPECT_EQ(store->getWidth(), 100u);
    uint32_t* pixels = store->getBits();
    // A refused size must leave scaling off, the session at 100 x 50 and the store with the same
    // buffer, so the session and its store never disagree.
    for (auto [w, h] : {std::pair<unsigned int, unsigned int>{0, 0}, {16385, 1}, {1U << 31, 2}}) {
        state->setIsScale(true, w, h);
        unsigned int sw, sh;
        state->getSessionSize(&sw, &sh);
        EXPECT_FALSE(state->bIsScale()) << w << "x" << h;
        EXPECT_EQ(sw, 100u);
        EXPECT_EQ(sh, 50u);
        EXPECT_EQ(store->getBits(), pixels);
        EXPECT_EQ(store->getWidth(), 100u);
    }
    state->setIsScale(true, 1920, 1080);
    EXPECT_TRUE(state->bIsScale());
    EXPECT_EQ(store->getWidth(), 1920u);
    EXPECT_EQ(store->getHeight(), 1080u);
    // The last pixel of the enlarged store, index 2073599, shows that the new buffer was allocated
    // in full and filled with white.
    EXPECT_EQ(store->getBits()[1920 * 1080 - 1], 0xFFFFFFFFu);
}

TEST(ObjectFactory, HeadlessSessionsGetTheSoftwareKinds)
{
    // The rest of the test relies on the process starting out headless.
    ASSERT_TRUE(IsDCHeadless());
    std::unique_ptr<AbstractWindow> window(CreateDCWindow());
    EXPECT_NE(dynamic_cast<WindowRIP*>(window.get()), nullptr);
    std::unique_ptr<AbstractgfxBackingStore> store(CreateDCgfxBackingStore());
    EXPECT_NE(dynamic_cast<gfxBackingStoreRIP*>(store.get()), nullptr);
    std::unique_ptr<ZManager> z(CreateZManager());
    EXPECT_NE(z, nullptr);
    std::unique_ptr<AbstractDCCaret> caret(CreateDCCaret());
    ASSERT_NE(dynamic_cast<CaretRIP*>(caret.get()), nullptr);
    EXPECT_TRUE(caret->createCaret(nullptr, 0, 0, 1, 1, 0, 0, 9));
    EXPECT_TRUE(caret->setVisible(false));
    EXPECT_EQ(CreateDCKeyboard(), nullptr);

    // Registered presentation kinds are used only when not headless.
    static int made = 0;
    // The counter is static so that the maker can use it without a capture. The device supplies a
    // z manager maker and nothing else, which lets the window below show the fallback for a
    // missing maker.
    DCPresentationDevice device;
    device.zManager = [] { return ++made, new ZManager(); };
    RegisterDCPresentationDevice(device);
    delete CreateZManager();
    EXPECT_EQ(made, 0);
    // Leaving headless mode brings the registered maker into use, so made goes from 0 to 1. The
    // flag and the SDL services are put back before the results are checked, since later tests
    // depend on both.
    SetDCHeadless(false);
    delete CreateZManager();
    std::unique_ptr<AbstractWindow> standIn(CreateDCWindow());
    SetDCHeadless(true);
    RegisterSDLServices();
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<WindowRIP*>(standIn.get()), nullptr) << "the software kind stands in until registered";
}

// Without a presentation layer the display component's services answer as a machine without
// display or keyboard would, and nothing is called through a missing maker.
TEST(ObjectFactory, WithoutRegisteredServicesTheAnswersAreHeadless)
{
    RegisterDCPresentationDevice(DCPresentationDevice{});
    EXPECT_EQ(nativeDisplayBounds(), nullptr);
    EXPECT_EQ(nativeScreenOverlay(), nullptr);
    DCDisplayArea area{1, 2, 3, 4};
    EXPECT_LT(DisplayBounds().getNumVideoDisplays(), 1);
    // A non-zero result means failure, as in SDL, so callers can tell that the area was not
    // obtained.
    EXPECT_NE(DisplayBounds().getDisplayBounds(0, &area), 0);
    EXPECT_NE(DisplayBounds().getDisplayUsableBounds(0, &area), 0);
    EXPECT_FALSE(nativeSetupKeyMapping());
    // Filled beforehand, so the empty strings below prove that a failed start clears both buffers
    // and does not leave old text in them.
    wchar_t text[DCSystemInfo::LayoutTextLength] = L"old";
    wchar_t id[DCSystemInfo::LayoutIdLength] = L"old";
    EXPECT_FALSE(nativeStartKeyboard(3, text, id));
    EXPECT_EQ(std::wstring(text), L"");
    EXPECT_EQ(std::wstring(id), L"");
    EXPECT_FALSE(nativeCapsLockOn());
    // These two return nothing to check; the test passes here if the calls come back with no maker
    // registered.
    nativePumpBatchEvents();
    nativeOpenMenuPopup();
    RegisterSDLServices();
    EXPECT_NE(nativeDisplayBounds(), nullptr);
}

// A device comes whole: what an earlier one gave is gone with it. The tests' bounds go before the
// device's and, taken away, leave the device's in place again.
TEST(ObjectFactory, ARegisteredDeviceReplacesTheWholeEarlierOne)
{
    static int popups = 0;
    DCPresentationDevice menuAndCapsLock;
    menuAndCapsLock.openMenuPopup = [] { ++popups; };
    menuAndCapsLock.capsLockOn = [] { return true; };
    // The device in place so far is kept and registered again at the end, for the tests that
    // follow.
    const DCPresentationDevice before = RegisterDCPresentationDevice(menuAndCapsLock);
    EXPECT_TRUE(nativeCapsLockOn());
    nativeOpenMenuPopup();
    EXPECT_EQ(popups, 1);

    FakeDisplayBounds twoDisplays;  // puts itself before the device's bounds: taken away here
    twoDisplays.bounds = {DCDisplayArea{0, 0, 640, 480}, DCDisplayArea{640, 0, 800, 600}};
    EXPECT_EQ(SetDisplayBounds(nullptr), &twoDisplays);
    DCPresentationDevice boundsOnly;
    // The same fake now serves as the device's own bounds, no longer as the tests' override. The
    // device holds just a pointer to this local object, so another device must be registered
    // before the test returns.
    boundsOnly.displayBounds = &twoDisplays;
    const DCPresentationDevice replaced = RegisterDCPresentationDevice(boundsOnly);
    EXPECT_EQ(replaced.openMenuPopup, menuAndCapsLock.openMenuPopup) << "the earlier device is handed back";
    EXPECT_FALSE(nativeCapsLockOn()) << "nothing of the earlier device stays";
    nativeOpenMenuPopup();
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(DisplayBounds().getNumVideoDisplays(), 2) << "the device's bounds";

    // Reports one display where the device reports two, so the count alone tells which bounds
    // answered.
    class OneDisplay : public IDisplayBounds {
    public:
        int getNumVideoDisplays() override { return 1; }
        int getDisplayBounds(int, DCDisplayArea*) override { return 0; }
        int getDisplayUsableBounds(int, DCDisplayArea*) override { return 0; }
    } one;
    SetDisplayBounds(&one);
    EXPECT_EQ(DisplayBounds().getNumVideoDisplays(), 1) << "the tests' bounds go first";
    // The override is taken away before the local object it points to goes out of scope.
    SetDisplayBounds(nullptr);
    EXPECT_EQ(DisplayBounds().getNumVideoDisplays(), 2) << "back to the device's";
    RegisterDCPresentationDevice(before);
}

} // namespace
