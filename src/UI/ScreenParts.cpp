#include "UI/ScreenParts.h"

#include "UI/Layout.h"

Widget* gap(int width, int height) { return new Panel({width, height}, {0, 0, 0, 0}); }

Widget* formRule(int width) { return new Column(gap(width, 2), new Panel({width, 1}, ruleGrey), gap(width, 2)); }
