#pragma once
// A table of text cells: a header row with the columns' titles above rows of a fixed height,
// one row selected at most, scrolled vertically by the mouse wheel or a click on the scroll bar
// that shows at the rows' right edge when they are taller than the table. The cells' texts come from
// a provider asked by column identifier and row; an empty text shows as one blank.

#include "platform/ui/VerticalScroll.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Font;

class Table : public View {
public:
    static constexpr int RowHeight = 25;

    struct Column {
        std::string identifier;
        std::string title;
        int width = 0;
    };
    using CellText = std::function<std::string(std::string const& column, int row)>;
    using SelectionChanged = std::function<void(std::optional<int> row)>;

    // Cells in black "Arial" 12, no rows.
    Table(Frame const& frame, std::vector<Column> columns);

    void setCellText(CellText provider);
    void setSelectionChanged(SelectionChanged handler) { m_selectionChanged = std::move(handler); }
    // Takes the row count anew, keeping the selection only when it is still a row.
    void reloadData(int rows);
    int rowCount() const { return m_rows; }
    std::optional<int> selectedRow() const { return m_selected; }
    // Selects a row (nullopt: none) and tells the handler when the selection changed.
    void selectRow(std::optional<int> row);
    int scrollOffset() const { return m_scroll.offset(); }
    // Whether the rows are taller than the part below the header, so that the scroll bar shows.
    bool scrolls() const;
    // The row at a point in window pixels; nullopt over the header or below the last row.
    std::optional<int> rowAt(SDL_Point point) const;
    // The text a cell shows.
    std::string cellText(std::string const& column, int row) const;

    void draw(Canvas& canvas) override;
    bool acceptsMouse() const override { return true; }
    void mouseDown(SDL_Point point) override;
    void mouseWheel(SDL_Point point, int steps) override;

private:
    void takeHeights();
    // The part below the header, in window pixels.
    SDL_Rect rowsArea() const;

    std::vector<Column> m_columns;
    Font* m_font;
    CellText m_cellText;
    SelectionChanged m_selectionChanged;
    int m_rows = 0;
    std::optional<int> m_selected;
    VerticalScroll m_scroll;
};

} // namespace ui
