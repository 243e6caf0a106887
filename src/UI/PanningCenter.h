#pragma once
// A Center for content that may be taller than the screen: a child that fits
// is centred exactly as Center does; a taller one slides with the mouse, so
// that the pointer at the top edge shows the child's top rows and at the
// bottom edge its bottom rows, everything in between in proportion. Nothing
// is out of reach, and no wheel or scroll bar is needed. Horizontally it is
// a plain Center.
#include "UI/Layout.h"

class PanningCenter : public Center {
public:
    explicit PanningCenter(Widget* child) : Center(child) {}
    // Any height will do: the child pans.
    glm::ivec2 getMinSize() override;
    void layout() override;
    void onMouseMoved(glm::ivec2 position) override;
};
