// The certificate viewer under SDL's offscreen driver, over a certificate that openssl makes in
// the test: its information lines against openssl's own answers, the table and the value view,
// and the buttons and close box through the owner, which closes and deletes it as the alert does.

#include "clwdll/MAC/CertificateDlgMacSDL.h"

#include "platform/bundle/Bundle.h"
#include "platform/ui/Events.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollText.h"
#include "platform/ui/Table.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/support/SyntheticEvents.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string opensslDate(std::string const& pem, char const* option, char const* key)
{
    auto const bytes = toolOutput({"openssl", "x509", "-in", pem, "-noout", option});
    std::string const out(bytes.begin(), bytes.end());
    std::string const prefix = std::string(key) + "=";
    return out.substr(prefix.size(), out.find('\n') - prefix.size());
}

// The alert's part: counts the calls, and closes and deletes the viewer when it is done.
class ClosingOwner : public CertificateViewerOwner {
public:
    void closeViewDlg() override
    {
        ++closes;
        viewer->closeDialog();
        delete viewer;
        viewer = nullptr;
    }
    void onInstall() override { ++installs; }

    CertificateDlgMacSDL* viewer = nullptr;
    int closes = 0;
    int installs = 0;
};

class CertificateViewer : public ::testing::Test {
protected:
    void SetUp() override { Bundle::useResourceDirectory(PROJECT_SOURCE_DIR "/resources"); }
    void TearDown() override
    {
        delete owner.viewer;
        Bundle::useResourceDirectory("");
    }

    // Opens a viewer over the file (may be null).
    void open(FILE* file)
    {
        owner.viewer = new CertificateDlgMacSDL();
        ASSERT_TRUE(owner.viewer->initialize(&owner, file));
        ASSERT_TRUE(owner.viewer->display());
    }
    ui::Window& window() { return *owner.viewer->window(); }
    // The information line whose top is at y (window pixels from the top).
    std::string line(int top) { return dynamic_cast<ui::Label&>(*window().viewAt(SDL_Point{30, top + 5})).text(); }

    ClosingOwner owner;
};

TEST_F(CertificateViewer, ShowsTheCertificatesFieldsAndTheSelectedValue)
{
    ScratchDirectory scratch;
    std::string const pem = scratch.path("certificate.pem");
    toolOutput({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", scratch.path("key.pem"), "-out",
                pem, "-days", "3", "-subj", "/C=US/O=xCN=evil/CN=real.example"});
    auto const printed = toolOutput({"openssl", "x509", "-in", pem, "-text", "-noout", "-nameopt", "compat"});
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    std::fwrite(printed.data(), 1, printed.size(), file.get());
    open(file.get());

    EXPECT_EQ(window().title(), "Certificate");
    EXPECT_EQ(line(5), "Issued to:   real.example");
    EXPECT_EQ(line(40), "Issued by:   real.example");
    EXPECT_EQ(line(75), "Valid from:   " + opensslDate(pem, "-startdate", "notBefore"));
    EXPECT_EQ(line(110), "Valid to:   " + opensslDate(pem, "-enddate", "notAfter"));

    ASSERT_NE(g_fieldTableView, nullptr);
    ASSERT_NE(owner.viewer->pairs(), nullptr);
    EXPECT_EQ(g_fieldTableView->rowCount(), owner.viewer->pairs()->count());
    EXPECT_EQ(g_fieldTableView->cellText("Field", 0), "Certificate");
    EXPECT_EQ(g_fieldTableView->cellText("Value", 0), " ") << "an empty value shows one blank";

    // The table's top is at 150 and its rows start at 175: row 2 is "Version".
    EXPECT_TRUE(synthetic::click(window().id(), 100, 230));
    EXPECT_EQ(g_fieldTableView->cellText("Field", 2), "Version");
    EXPECT_EQ(g_dataTextView->text(), "3 (0x2)");
    EXPECT_TRUE(synthetic::click(window().id(), 100, 160));
    EXPECT_EQ(g_dataTextView->text(), "") << "no selection empties the value view";
}

TEST_F(CertificateViewer, WithoutAFileTheTableIsEmptyAndTheLinesBare)
{
    open(nullptr);
    EXPECT_EQ(g_fieldTableView->rowCount(), 0);
    EXPECT_EQ(line(5), "Issued to:");
    EXPECT_EQ(line(110), "Valid to:");
}

TEST_F(CertificateViewer, OkAndTheCloseBoxEndItThroughTheOwnerInstallOnlyTellsIt)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "OK");
        owner.closes = 0;
        owner.installs = 0;
        open(nullptr);
        Uint32 const id = window().id();
        EXPECT_TRUE(synthetic::click(id, 400, 465));  // INSTALL
        EXPECT_EQ(owner.installs, 1);
        EXPECT_NE(owner.viewer, nullptr);
        if (closeBox)
            ui::handleEvent(synthetic::windowEvent(id, SDL_WINDOWEVENT_CLOSE));
        else
            EXPECT_TRUE(synthetic::click(id, 50, 465));  // OK
        EXPECT_EQ(owner.closes, 1);
        EXPECT_EQ(owner.viewer, nullptr);
        EXPECT_EQ(g_certDlg, nullptr);
        EXPECT_EQ(g_fieldTableView, nullptr);
    }
}

Uint32 pixel(ui::Window& window, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdlWindow());
    Uint8 r, g, b;
    SDL_GetRGB(static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x], surface->format, &r, &g, &b);
    return (Uint32{r} << 16) | (Uint32{g} << 8) | b;
}

int rowNamed(std::string const& name)
{
    for (int row = 0; row < g_fieldTableView->rowCount(); ++row)
        if (g_fieldTableView->cellText("Field", row) == name)
            return row;
    return -1;
}

// A subject whose common name is one word far wider than the value view, and a key of many
// lines: each value wraps or scrolls so that all of it can be read, with a scroll bar at the
// value view's right edge (x 465 to 480, y 325 to 440 from the window's top) where it scrolls.
TEST_F(CertificateViewer, LongValuesWrapAndScrollBehindAVisibleScrollBar)
{
    std::string const longName(600, 'x');
    std::string text = "Certificate:\n    Data:\n        Subject: CN=" + longName + "\n        Modulus:\n";
    for (int i = 0; i < 40; ++i)
        text += "            00:c3:a1:5e:77:10:42:9b:fe:01:2c:88:d4:5a:6e:" + std::to_string(i) + "\n";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    std::fwrite(text.data(), 1, text.size(), file.get());
    open(file.get());
    ASSERT_NE(g_dataTextView, nullptr);

    g_fieldTableView->selectRow(rowNamed("Subject"));
    EXPECT_EQ(g_dataTextView->text(), "CN=" + longName);
    EXPECT_TRUE(g_dataTextView->scrolls()) << "the one word is broken into lines, not cut off";

    g_fieldTableView->selectRow(rowNamed("Modulus"));
    ASSERT_TRUE(g_dataTextView->scrolls());
    window().displayIfNeeded();
    Uint32 const thumb = 0x969696;
    Uint32 const track = 0xE6E6E6;
    EXPECT_EQ(pixel(window(), 472, 330), thumb) << "the thumb starts at the top";
    EXPECT_EQ(pixel(window(), 472, 437), track);

    // A click on the track below the thumb moves a page down; the wheel reaches the end.
    EXPECT_TRUE(synthetic::click(window().id(), 472, 437));
    EXPECT_EQ(g_dataTextView->scrollOffset(), 115);
    for (int i = 0; i < 40; ++i)
        ui::handleEvent(synthetic::wheel(window().id(), 200, 380, -1));
    window().displayIfNeeded();
    EXPECT_GT(g_dataTextView->scrollOffset(), 40 * 14 - 115) << "forty lines scroll to their last";
    EXPECT_EQ(pixel(window(), 472, 437), thumb) << "the thumb ends at the bottom";
    EXPECT_EQ(pixel(window(), 472, 330), track);
}

} // namespace
