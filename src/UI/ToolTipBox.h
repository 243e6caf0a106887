#pragma once
// How the frame's tool tip is drawn: a white-framed black box with the lines
// 6 virtual pixels apart, top-left corner at (x, y). It is not moved to stay
// on the screen.
class Painter;
class ToolTip;

void drawToolTipBox(Painter& painter, const ToolTip& tip, int x, int y);
