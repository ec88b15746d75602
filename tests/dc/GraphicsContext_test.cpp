/*
 * Draws through a graphics context onto three kinds of target: recording images, a fake window and
 * the session's screen. Each test then checks the return value together with the trace left
 * behind, which is pixels, invalidated rectangles, caret calls or overlay calls. The fixture
 * builds one session in the global registry and binds the context and both surfaces to it by the
 * id 41. Passing a null surface selects the screen stored in that session, so the session must be
 * complete before such a draw. Caret calls collect in a static list shared by the tests, which is
 * why it is cleared before a count matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dc/DCPresentationDevice.h"
#include "dc/GlobalData.h"
#include "dc/RIP/DCScreenOverlay.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/RasterFixtures.h"

namespace {

// Opaque black, the alpha byte alone. A recording image built without a fill colour also holds
// this value where nothing was drawn.
constexpr uint32_t A = 0xFF000000;

bool same(const DCRect& a, const DCRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A session with a store of 200 x 100, a screen surface, a window at (20, 10) and two carets.
class GraphicsContextTest : public ::testing::Test {
protected:
    // The fakes are members, so they exist before this body runs. The registry reference is taken
    // before the session state is requested and is held until the destructor. The store, model and
    // screen are created with new and handed to the session; the fixture never deletes them
    // itself.
    GraphicsContextTest()
    {
        // Right and bottom are inclusive here: columns 0 to 199 and rows 0 to 99 give the store of
        // 200 x 100.
        shell.sessions[41].screen = DCRect{0, 0, 199, 99};
        displays.bounds = {DCDisplayArea{0, 0, 1440, 900}};
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
        session = registry->getSessionData(41);
        session->setBackingStore(new FakeBackingStore());
        session->createBackingStore(41);
        auto* model = new FakeObjectModel();
        model->addCaret(1, &carets[0]);
        model->addCaret(2, &carets[1]);
        session->setGraphics(model);
        screen = new gfxSurfaceRIP();
        screen->init(41);
        screen->createTopLevelSurface();
        session->setTopLevelSurface(screen);
        window.init(41);
        window.setWindow(&frame);
        graphics.init(41);
        FakeCaret::calls.clear();
    }
    // The body runs before the members are destroyed, so the fakes, window and context still exist
    // while the registry reference is released.
    ~GraphicsContextTest() override { GlobalData::release(registry); }

    FakeCaret carets[2];  // the model only names them
    FakeRootWindowAccess shell;
    FakeDisplayBounds displays;
    GlobalData* registry;
    SessionData* session;
    gfxSurfaceRIP* screen;
    FakeWindow frame{20, 10, 50, 40};
    gfxSurfaceRIP window;
    gfxGraphicsRIP graphics;
};

TEST_F(GraphicsContextTest, DefaultsAndStoredState)
{
    EXPECT_EQ(graphics.getForeColor(), 0u);
    EXPECT_EQ(graphics.getBackColor(), 0xFFFFFFu);
    EXPECT_EQ(graphics.getBackMode(), 1);
    EXPECT_EQ(graphics.getRop2(), 2);
    EXPECT_EQ(graphics.getRop3(), 0xCC0020u);
    EXPECT_TRUE(graphics.isDashValid());

    // No surface named: the session's screen.
    graphics.setSurface(nullptr);
    EXPECT_EQ(graphics.getSurface(), screen);
    // The image starts white so that the default black fill further down shows as a change.
    RecordingImage image(8, 8, 0xFFFFFFFF);
    graphics.checkSurface(&image);
    EXPECT_EQ(graphics.getSurface(), &image);

    // A new context fills black by copy.
    ASSERT_TRUE(graphics.fillRectangle(0, 0, 7, 7));
    EXPECT_EQ(image.at(3, 3), A);

    const DCRect clips[] = {{0, 0, 2, 2}};
    graphics.makeClipRgn(1, clips);
    EXPECT_EQ(graphics.getNumClipRects(), 1u);
    // A count of zero drops the list even though the pointer passed is valid.
    graphics.makeClipRgn(0, clips);
    EXPECT_EQ(graphics.getNumClipRects(), 0u);
    EXPECT_EQ(graphics.getClipRects(), nullptr);

    graphics.setDepth(8);
    EXPECT_EQ(graphics.getPlaneMask(), 0xFFu);
    EXPECT_FALSE(graphics.isPlaneMaskRestricted());
    graphics.setPlaneMask(0x0F);
    EXPECT_TRUE(graphics.isPlaneMaskRestricted());
    // Setting the depth replaces the mask, so the 0x0F set at depth 8 does not survive and the
    // context is unrestricted again.
    graphics.setDepth(32);
    EXPECT_EQ(graphics.getPlaneMask(), 0xFFFFFFFFu);
    EXPECT_FALSE(graphics.isPlaneMaskRestricted());

    // A zero length makes a pattern invalid, and so does an empty pattern. An odd number of
    // lengths is accepted, as the three below show.
    const unsigned char broken[] = {4, 0};
    graphics.setDash(2, broken);
    EXPECT_FALSE(graphics.isDashValid());
    const unsigned char dashes[] = {3, 1, 2};
    graphics.setDash(3, dashes);
    EXPECT_TRUE(graphics.isDashValid());
    graphics.setDash(0, dashes);
    EXPECT_FALSE(graphics.isDashValid());
    EXPECT_TRUE(checkDashes(1, dashes));
    EXPECT_FALSE(checkDashes(0, dashes));

    // Neither init nor setSurface has been called on this context, so drawing reports failure.
    gfxGraphicsRIP unbound;
    EXPECT_FALSE(unbound.fillRectangle(0, 0, 1, 1));
    EXPECT_FALSE(unbound.pushPixels(&image, nullptr));
}

// (10, 10, 20, 20) is the ring of columns and rows 10 to 19, filled as the four edges.
TEST_F(GraphicsContextTest, OutlinesAreOnePixelRings)
{
    RecordingImage image(32, 32);
    graphics.setSurface(&image);
    graphics.setForegroundColor(0xFFFFFF);
    ASSERT_TRUE(graphics.drawRectangle(10, 10, 20, 20));
    for (long y = 0; y < 32; ++y)
        for (long x = 0; x < 32; ++x) {
            const bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            const bool ring = inside && (x == 10 || x == 19 || y == 10 || y == 19);
            ASSERT_EQ(image.at(x, y), ring ? 0xFFFFFFFF : A) << x << "," << y;
        }
    // Right and bottom are exclusive, in the order top, right, bottom, left. The top edge {10, 10,
    // 20, 11} is row 10, columns 10 to 19. Neighbouring edges share their corner pixel.
    const DCRect edges[] = {{10, 10, 20, 11}, {19, 10, 20, 20}, {10, 19, 20, 20}, {10, 10, 11, 20}};
    ASSERT_EQ(image.invalidated.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(same(image.invalidated[static_cast<size_t>(i)], edges[i])) << i;
}

TEST_F(GraphicsContextTest, LinesSegmentsAndPolylines)
{
    RecordingImage image(16, 16);
    graphics.setSurface(&image);
    graphics.setForegroundColor(0xFFFFFF);
    // An odd count: the last point has no partner and is not read.
    const std::vector<DCPoint> three{{0, 0}, {3, 0}, {9, 9}};
    ASSERT_TRUE(graphics.drawSegments(three.size(), three.data()));
    EXPECT_EQ(image.invalidated.size(), 1u);
    // One point or none makes no line: the call succeeds, and the invalidated count stays at the 1
    // left by the segment.
    const std::vector<DCPoint> one{{5, 5}};
    ASSERT_TRUE(graphics.drawPolyline(one.size(), one.data()));
    ASSERT_TRUE(graphics.drawPolyline(0, one.data()));
    EXPECT_EQ(image.invalidated.size(), 1u);
    ASSERT_TRUE(graphics.drawPolyline(three.size(), three.data()));
    // The end point belongs to the line, so the last point given is painted too.
    EXPECT_EQ(image.at(9, 9), 0xFFFFFFFF);
    ASSERT_TRUE(graphics.drawLine(DCPoint{0, 15}, DCPoint{15, 15}));
    EXPECT_EQ(image.at(15, 15), 0xFFFFFFFF);
    EXPECT_TRUE(graphics.drawArcs(0, nullptr));
}

// Windows and the screen hide every caret once and show them once; windows verify their
// visibility; images and outlines never touch the carets.
TEST_F(GraphicsContextTest, CaretsAreHiddenWhileWindowsAndTheScreenDraw)
{
    graphics.setSurface(&window);
    ASSERT_TRUE(graphics.fillRectangle(0, 0, 3, 3));
    // With two carets, both are hidden (false) before the fill and both shown (true) after it.
    EXPECT_EQ(FakeCaret::calls, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(frame.verifies, 1);

    FakeCaret::calls.clear();
    graphics.setSurface(nullptr);
    const DCRect rect{0, 0, 1, 1};
    ASSERT_TRUE(graphics.fillRectangles(1, &rect));
    EXPECT_EQ(FakeCaret::calls.size(), 4u);

    FakeCaret::calls.clear();
    RecordingImage image(4, 4);
    graphics.setSurface(&image);
    ASSERT_TRUE(graphics.fillRectangle(0, 0, 3, 3));
    ASSERT_TRUE(graphics.pushPixels(&image, &rect));
    graphics.setSurface(&window);
    ASSERT_TRUE(graphics.drawRectangle(0, 0, 5, 5));
    EXPECT_TRUE(FakeCaret::calls.empty());
    EXPECT_EQ(frame.verifies, 1);
}

// Installs itself as the screen overlay for its own lifetime and puts the earlier presentation
// device back when destroyed. It must therefore outlive any context that still has a layered
// window to take down.
class FakeOverlay : public IDCScreenOverlay {
public:
    FakeOverlay() : m_previous(RegisterDCPresentationDevice(withThisOverlay())) {}
    ~FakeOverlay() override { RegisterDCPresentationDevice(m_previous); }

    DCLayeredScreenWindow* createScreenLayeredWindow(long x, long y, long w, long h) override
    {
        created.push_back(DCRect{x, y, w, h});
        // A non-null handle is all that is needed; the fake never reads through it.
        return reinterpret_cast<DCLayeredScreenWindow*>(&created);
    }
    void drawLayeredScreenRect(DCLayeredScreenWindow*, long x, long y, long w, long h) override
    {
        drawn.push_back(DCRect{x, y, w, h});
    }
    void destroyScreenLayeredWindow(DCLayeredScreenWindow*) override { ++destroyed; }

    // Both lists store x, y, width and height in the four fields of DCRect, not edges.
    std::vector<DCRect> created;
    std::vector<DCRect> drawn;
    int destroyed = 0;

private:
    DCPresentationDevice withThisOverlay()
    {
        DCPresentationDevice device;
        device.screenOverlay = this;
        return device;
    }

    // Declared last because its initializer registers this object, by which time the lists and the
    // counter are already constructed.
    DCPresentationDevice m_previous;
};

// Loose windows, the screen, invert mode: the outline goes to one layered window over the desktop,
// drawn only with foreground 0, placed as the ring; the window goes with the context.
TEST_F(GraphicsContextTest, ScreenOutlinesGoToTheLayeredWindow)
{
    FakeOverlay overlay;
    shell.sessions[41].loose = true;
    shell.sessions[41].screen = DCRect{100, 50, 300, 250};  // exclusive right and bottom
    {
        // The inner scope ends the context while the overlay is still alive, so the destroy call
        // can be counted.
        gfxGraphicsRIP outline;
        outline.init(41);
        outline.setSurface(nullptr);
        outline.setRasterMode(4);
        ASSERT_TRUE(outline.drawRectangle(110, 60, 120, 70));
        // With a foreground other than 0 the call still succeeds but draws nothing on the overlay,
        // so the drawn count stays 1.
        outline.setForegroundColor(0x00FF00);
        ASSERT_TRUE(outline.drawRectangle(110, 60, 120, 70));
        ASSERT_EQ(overlay.created.size(), 1u);
        EXPECT_TRUE(same(overlay.created[0], DCRect{100, 900 - 200 + 50, 200, 200}));
        ASSERT_EQ(overlay.drawn.size(), 1u);
        // Relative to the session's screen, with y measured up from its bottom: x is 110 - 100 =
        // 10, y is 250 - 70 = 180, and the ring is 10 by 10.
        EXPECT_TRUE(same(overlay.drawn[0], DCRect{10, 250 - 70, 10, 10}));
        EXPECT_EQ(overlay.destroyed, 0);
    }
    EXPECT_EQ(overlay.destroyed, 1);

    // Framed sessions and other modes draw the ring into the store.
    shell.sessions[41].loose = false;
    graphics.setSurface(nullptr);
    graphics.setRasterMode(4);
    ASSERT_TRUE(graphics.drawRectangle(10, 10, 20, 20));
    // The count is still the one from the loose session; the non-empty invalid box shows that this
    // ring reached the store instead.
    EXPECT_EQ(overlay.drawn.size(), 1u);
    EXPECT_NE(session->getInvalidBox().right, 0);
}

} // namespace
