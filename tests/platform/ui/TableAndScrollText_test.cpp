// The table and the scrolled text under the offscreen driver: rows under the converted frame,
// selection by click, the wheel's scrolling within the content, and redraws only on change.

#include "platform/ui/Events.h"
#include "platform/ui/ScrollText.h"
#include "platform/ui/Table.h"
#include "platform/ui/Window.h"

#include "tests/platform/ui/support/SyntheticEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using synthetic::wheel;

Uint32 pixel(ui::Window& window, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdlWindow());
    Uint8 r, g, b;
    SDL_GetRGB(static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x], surface->format, &r, &g, &b);
    return (Uint32{r} << 16) | (Uint32{g} << 8) | b;
}

// The certificate viewer's table: 460 x 125 at 20, 225 in a 500 x 500 window, so its top is
// at 150 and its first row at 175.
struct TableWindow {
    std::shared_ptr<ui::Window> window = ui::Window::create("Table", 500, 500, true);
    ui::Table& table = window->add<ui::Table>(ui::Frame{20, 225, 460, 125},
                                              std::vector<ui::Table::Column>{{"Field", "Field", 229}, {"Value", "Value", 229}});
    std::vector<std::optional<int>> changes;

    TableWindow()
    {
        table.setCellText([](std::string const& column, int row) {
            return row == 3 && column == "Value" ? std::string() : column + std::to_string(row);
        });
        table.setSelectionChanged([this](std::optional<int> row) { changes.push_back(row); });
        table.reloadData(10);
        window->show();
    }
    Uint32 id() const { return window->id(); }
};

TEST(Table, ClicksSelectTheRowUnderThemAndTellTheChange)
{
    TableWindow t;
    EXPECT_EQ(t.table.rowAt(SDL_Point{30, 160}), std::nullopt) << "the header";
    EXPECT_EQ(t.table.rowAt(SDL_Point{30, 175}), 0);
    EXPECT_EQ(t.table.rowAt(SDL_Point{30, 274}), 3);
    EXPECT_EQ(t.table.rowAt(SDL_Point{19, 175}), std::nullopt) << "left of the table";

    EXPECT_TRUE(synthetic::click(t.id(), 300, 230));
    EXPECT_EQ(t.table.selectedRow(), 2);
    EXPECT_TRUE(synthetic::click(t.id(), 300, 230));
    EXPECT_EQ(t.changes, (std::vector<std::optional<int>>{2})) << "the same row again is no change";
    EXPECT_EQ(pixel(*t.window, 450, 230), 0xB3D7FFu) << "the selected row's background";
    EXPECT_EQ(pixel(*t.window, 450, 180), 0xFFFFFFu);
    EXPECT_TRUE(synthetic::click(t.id(), 300, 160));
    EXPECT_EQ(t.table.selectedRow(), std::nullopt) << "a click on the header selects nothing";
    EXPECT_EQ(t.changes, (std::vector<std::optional<int>>{2, std::nullopt}));

    EXPECT_EQ(t.table.cellText("Field", 3), "Field3");
    EXPECT_EQ(t.table.cellText("Value", 3), " ") << "an empty cell shows one blank";
    EXPECT_EQ(t.table.cellText("Value", 10), " ");
}

TEST(Table, TheWheelScrollsWithinTheRows)
{
    TableWindow t;
    // Ten rows of 25 under a 25-pixel header in 125 pixels: 150 pixels hang over.
    ASSERT_TRUE(ui::handleEvent(wheel(t.id(), 300, 200, -10)));
    EXPECT_EQ(t.table.scrollOffset(), 150);
    EXPECT_EQ(t.table.rowAt(SDL_Point{30, 175}), 6);
    EXPECT_EQ(t.table.rowAt(SDL_Point{30, 274}), 9);
    unsigned const drawn = t.window->displayCount();
    ui::handleEvent(wheel(t.id(), 300, 200, -1));
    EXPECT_EQ(t.window->displayCount(), drawn) << "no redraw past the end";
    ui::handleEvent(wheel(t.id(), 300, 200, 2));
    EXPECT_EQ(t.table.scrollOffset(), 100);
    EXPECT_EQ(t.window->displayCount(), drawn + 1);
    ui::handleEvent(wheel(t.id(), 10, 200, 5));
    EXPECT_EQ(t.table.scrollOffset(), 100) << "the wheel outside the table";

    // The scroll bar at the rows' right edge (x 465 to 480, y 175 to 275): a thumb of 100 / 250
    // of the track, 100 / 150 of the way down; a click on the track above it pages up.
    ASSERT_TRUE(t.table.scrolls());
    t.window->displayIfNeeded();
    EXPECT_EQ(pixel(*t.window, 472, 178), 0xE6E6E6u) << "the track";
    EXPECT_EQ(pixel(*t.window, 472, 175 + 40 + 20), 0x969696u) << "the thumb";
    EXPECT_TRUE(synthetic::click(t.id(), 472, 178));
    EXPECT_EQ(t.table.scrollOffset(), 0);
    EXPECT_EQ(t.table.selectedRow(), std::nullopt) << "a click on the bar selects nothing";
    ui::handleEvent(wheel(t.id(), 300, 200, -4));

    // Fewer rows: the selection beyond them goes, the offset comes back within the rows.
    t.table.selectRow(8);
    t.table.reloadData(5);
    EXPECT_EQ(t.table.selectedRow(), std::nullopt);
    EXPECT_EQ(t.changes, (std::vector<std::optional<int>>{8, std::nullopt}));
    EXPECT_EQ(t.table.scrollOffset(), 25);
    t.table.reloadData(0);
    EXPECT_EQ(t.table.scrollOffset(), 0);
    EXPECT_EQ(t.table.rowAt(SDL_Point{30, 175}), std::nullopt);
}

TEST(ScrollText, LongTextScrollsAndNewTextStartsAtTheTop)
{
    auto window = ui::Window::create("Text", 500, 500, true);
    auto& view = window->add<ui::ScrollText>(ui::Frame{20, 60, 460, 115});
    window->show();
    Uint32 const id = window->id();
    ui::handleEvent(wheel(id, 100, 400, -3));
    EXPECT_EQ(view.scrollOffset(), 0) << "no text: nothing to scroll";

    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "00:a1:c8:48:52:70:f8:22:0e:08:ff:ba:c4:ef:17 line " + std::to_string(i) + "\n";
    view.setText(lines);
    ui::handleEvent(wheel(id, 100, 400, -2));
    EXPECT_EQ(view.scrollOffset(), 50);
    ui::handleEvent(wheel(id, 100, 400, -1000));
    int const bottom = view.scrollOffset();
    EXPECT_GT(bottom, 300) << "thirty lines are far taller than 115 pixels";
    unsigned const drawn = window->displayCount();
    ui::handleEvent(wheel(id, 100, 400, -1));
    EXPECT_EQ(view.scrollOffset(), bottom);
    EXPECT_EQ(window->displayCount(), drawn);

    view.setText("short");
    EXPECT_EQ(view.scrollOffset(), 0);
    ui::handleEvent(wheel(id, 100, 400, -1));
    EXPECT_EQ(view.scrollOffset(), 0) << "text that fits does not scroll";
    EXPECT_EQ(pixel(*window, 470, 420), 0xFFFFFFu) << "white behind the text";
}

} // namespace
