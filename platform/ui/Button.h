#pragma once
// A push button: an identifier that tells it apart from the others of its window, a title,
// and an action called when an enabled button is clicked (pressed and released over it).

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace ui {

class Button : public View {
public:
    using Action = std::function<void(Button& sender)>;

    Button(Frame const& frame, std::string identifier, std::string title);

    std::string const& identifier() const { return m_identifier; }
    std::string const& title() const { return m_title; }
    void setTitle(std::string title);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setAction(Action action) { m_action = std::move(action); }
    // Clicks the button as the user would: the action runs when the button is enabled.
    void performClick();

    void draw(Canvas& canvas) override;
    bool acceptsMouse() const override { return true; }
    void mouseDown(SDL_Point point) override;
    void mouseDragged(SDL_Point point) override;
    void mouseUp(SDL_Point point, bool inside) override;

private:
    std::string m_identifier;
    std::string m_title;
    bool m_enabled = true;
    bool m_pressed = false;  // drawn pressed: the mouse went down on it and is over it
    Action m_action;
};

} // namespace ui
