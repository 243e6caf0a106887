#pragma once
// Pieces the menu screens and forms are laid out with.
#include <string>

#include <glm/vec4.hpp>

class Widget;

// The grey of form rules.
inline constexpr glm::vec4 ruleGrey{0.6121f, 0.6121f, 0.6121f, 1.0f};

// How wide a form's status or error text runs before it breaks into lines:
// the world-creation form's own width, well inside the GUI of the smallest
// window the client opens with.
inline constexpr int formTextWidth = 150;

// A transparent panel of this minimum size: space.
Widget* gap(int width, int height);
// A rule across a form: 2 of space, a grey line 1 high, 2 of space, at
// least `width` wide.
Widget* formRule(int width);
// A label of the text broken into lines no wider than `width` (wrapGuiText).
Widget* wrappedLabel(const std::string& text, int width = formTextWidth);
// A form's status text: `status` as a wrapped label, made again whenever it
// changes. `status` must outlive the widget.
Widget* statusText(const std::string& status);
