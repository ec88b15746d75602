#pragma once
// A picture from a BMP file, scaled to fill the frame. A file that cannot be loaded leaves
// the frame empty.

#include "platform/ui/Surface.h"
#include "platform/ui/View.h"

#include <string>

namespace ui {

class Image : public View {
public:
    Image(Frame const& frame, std::string const& bmpPath);

    bool hasPicture() const { return m_picture != nullptr; }
    void draw(Canvas& canvas) override;

private:
    Surface m_picture;
};

} // namespace ui
