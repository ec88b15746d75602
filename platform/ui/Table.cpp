/*
 * Shows provider-supplied text in fixed-height rows beneath a header. The row count and the frame
 * height set the scroll range, and the scroll offset then links window pixels to rows both in draw
 * and in rowAt. Cell texts are not stored: draw asks the provider for the visible rows each time,
 * so changed data needs reloadData to be painted.
 */
#include "platform/ui/Table.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Colour.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollBar.h"

#include <utility>

namespace ui {

namespace {

// Room at the left of a cell's text.
constexpr int cellPadding = 4;

} // namespace

Table::Table(Frame const& frame, std::vector<Column> columns)
    : View(frame)
    , m_columns(std::move(columns))
    , m_font(&Font::named("Arial", 12))
{
    takeHeights();
}

void Table::setCellText(CellText provider)
{
    m_cellText = std::move(provider);
    setNeedsDisplay();
}

void Table::takeHeights()
{
    // The header takes one RowHeight off the visible part, the same amount that rowsArea and
    // scrolls subtract.
    m_scroll.setHeights(m_rows * RowHeight, frame().height - RowHeight);
}

void Table::reloadData(int rows)
{
    m_rows = std::max(0, rows);
    takeHeights();
    // m_rows already holds the new count, so a selection past the end is cleared through selectRow
    // and the handler hears of it.
    if (m_selected && *m_selected >= m_rows)
        selectRow(std::nullopt);
    setNeedsDisplay();
}

void Table::selectRow(std::optional<int> row)
{
    // A row out of range counts as no selection.
    if (row && (*row < 0 || *row >= m_rows))
        row = std::nullopt;
    if (row == m_selected)
        return;
    // Stored before the handler runs, so the handler can read selectedRow, and selecting the same
    // row again from inside it returns early above.
    m_selected = row;
    setNeedsDisplay();
    if (m_selectionChanged)
        m_selectionChanged(m_selected);
}

std::optional<int> Table::rowAt(SDL_Point point) const
{
    SDL_Rect const area = bounds();
    int const y = point.y - area.y - RowHeight;
    // The y test must come before the division, which rounds towards zero and would put a point
    // just above the rows in row 0.
    if (!SDL_PointInRect(&point, &area) || y < 0)
        return std::nullopt;
    // With offset 30, a point 10 pixels below the header gives 40 / 25, row 1.
    int const row = (y + m_scroll.offset()) / RowHeight;
    return row < m_rows ? std::optional<int>(row) : std::nullopt;
}

std::string Table::cellText(std::string const& column, int row) const
{
    // The provider is called only when one is set and the row exists.
    std::string text = m_cellText && row >= 0 && row < m_rows ? m_cellText(column, row) : std::string();
    return text.empty() ? std::string(" ") : text;
}

SDL_Rect Table::rowsArea() const
{
    SDL_Rect const area = bounds();
    return SDL_Rect{area.x, area.y + RowHeight, area.w, area.h - RowHeight};
}

bool Table::scrolls() const
{
    return m_rows * RowHeight > frame().height - RowHeight;
}

void Table::mouseDown(SDL_Point point)
{
    SDL_Rect const track = ScrollBar::track(rowsArea());
    if (scrolls() && SDL_PointInRect(&point, &track)) {
        if (m_scroll.scrollBy(ScrollBar::pageFor(point.y, track, m_scroll, m_rows * RowHeight)))
            setNeedsDisplay();
        // A press on the bar never reaches the selection, even when the scroll did not move.
        return;
    }
    // A press on the header or below the last row yields nullopt and so clears the selection.
    selectRow(rowAt(point));
}

void Table::mouseWheel(SDL_Point, int steps)
{
    if (m_scroll.scrollBy(-steps * VerticalScroll::WheelStep))
        setNeedsDisplay();
}

void Table::draw(Canvas& canvas)
{
    SDL_Rect const area = bounds();
    canvas.fill(area, colours::white);
    SDL_Rect const rowsArea = this->rowsArea();
    int const first = m_scroll.offset() / RowHeight;
    for (int row = first; row < m_rows; ++row) {
        // With offset 30 the first row is 1 and its top lies 5 pixels above the rows' area.
        int const top = rowsArea.y + row * RowHeight - m_scroll.offset();
        if (top >= rowsArea.y + rowsArea.h)
            break;
        SDL_Rect rowRect{area.x, top, area.w, RowHeight};
        SDL_Rect shown;
        if (!SDL_IntersectRect(&rowRect, &rowsArea, &shown))
            continue;
        if (m_selected == row)
            canvas.fill(shown, colours::selection);
        int x = area.x;
        for (Column const& column : m_columns) {
            SDL_Rect cell{x + cellPadding, top, column.width - cellPadding, RowHeight};
            SDL_Rect visible;
            // The intersection only decides whether to draw; the text gets the whole cell, so a
            // partly scrolled row keeps its place.
            if (SDL_IntersectRect(&cell, &rowsArea, &visible))
                canvas.line(cellText(column.identifier, row), *m_font, colours::black, cell, Alignment::left);
            // One pixel separates columns; the header below steps the same way to stay aligned.
            x += column.width + 1;
        }
    }
    if (scrolls())
        ScrollBar::draw(canvas, ScrollBar::track(rowsArea), m_scroll, m_rows * RowHeight);
    // The header last, above any row scrolled under it.
    SDL_Rect const header{area.x, area.y, area.w, RowHeight};
    canvas.fill(header, colours::windowBackground);
    int x = area.x;
    for (Column const& column : m_columns) {
        canvas.line(column.title, *m_font, colours::black, SDL_Rect{x + cellPadding, area.y, column.width - cellPadding, RowHeight},
                    Alignment::left);
        x += column.width + 1;
    }
    canvas.outline(area, colours::controlBorder);
}

} // namespace ui
