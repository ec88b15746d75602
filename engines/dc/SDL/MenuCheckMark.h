#pragma once
// The check mark of a checked row of the windows menu's popup, drawn in pixels over the row's
// indent: the dialogs' font has no check mark glyph. A click on it is the row's.

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class MenuCheckMark : public ui::View {
public:
    // The mark over the left of row, whose frame it shares but for the width.
    MenuCheckMark(ui::Frame const& frame, ui::Button& row) : ui::View(frame), m_row(row) {}

    void draw(ui::Canvas& canvas) override;
    bool acceptsMouse() const override { return true; }
    void mouseDown(SDL_Point point) override { m_row.mouseDown(point); }
    void mouseDragged(SDL_Point point) override { m_row.mouseDragged(point); }
    void mouseUp(SDL_Point point, bool inside) override { m_row.mouseUp(point, inside); }

private:
    ui::Button& m_row;
};
