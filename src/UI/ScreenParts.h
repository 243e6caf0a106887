#pragma once
// Pieces the menu screens and forms are laid out with.
#include <glm/vec4.hpp>

class Widget;

// The grey of form rules.
inline constexpr glm::vec4 ruleGrey{0.6121f, 0.6121f, 0.6121f, 1.0f};

// A transparent panel of this minimum size: space.
Widget* gap(int width, int height);
// A rule across a form: 2 of space, a grey line 1 high, 2 of space, at
// least `width` wide.
Widget* formRule(int width);
