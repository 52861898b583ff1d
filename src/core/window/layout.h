// The window's layout as data: both front ends build their controls from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "window/controls.h"

namespace tolvanix::window {

enum class ControlKind { CheckBox, Frame, TextBox, Label, ComboList, Button, ListBox, Picture, Line, Socket };
enum class Alignment { Left, Center, Right };
enum class Pointer { Default, ArrowQuestion };

struct Font {
    std::string name;  // empty: the window's font
    double points = 0;
    bool bold = false;
    bool underline = false;
    int charset = 0;  // 204 Cyrillic, 2 symbol
};

struct ControlLayout {
    ControlId id = ControlId::Window;
    const char* name = "";
    ControlKind kind = ControlKind::Label;
    ControlId container = ControlId::Window;  // the window's client area
    // Twips inside the container; a line's two ends are (left, top) and (right, bottom).
    int left = 0, top = 0, width = 0, height = 0;
    std::string caption;
    Font font;
    std::optional<Color> foreColor;
    std::optional<Color> backColor;
    Alignment alignment = Alignment::Left;
    bool password = false;
    int maxLength = 0;  // 0: any length
    bool multiLine = false;
    bool scrollBars = false;  // both
    bool locked = false;      // text can be selected and copied, not changed
    bool autoSize = false;
    bool enabled = true;
    Pointer pointer = Pointer::Default;
    std::string toolTip;
    int tabIndex = -1;  // focus order; -1: takes no focus
};

struct WindowLayout {
    std::string caption;
    int clientWidth, clientHeight;  // twips
    int outerHeight;                // twips, with the title bar and borders
    Font font;
    ControlId firstFocus;
    std::vector<ControlLayout> controls;  // in the window's own order

    const ControlLayout& Of(ControlId id) const;
};

const WindowLayout& MainWindowLayout();

// The client height of the collapsed window: down to just below its bottom
// row (the version, the home-page picture, the mail link), whole whatever
// title bar the platform draws, and above the frames it hides.
int CollapsedClientHeight(const WindowLayout& layout);

// The controls that take the keyboard focus, in the order Tab visits them.
std::vector<const ControlLayout*> FocusOrder(const WindowLayout& layout);

// The text colour a control shows: the one the window set, when it differs
// from the usual; else the layout's own; none when the platform's usual
// colour for that kind of control serves.
std::optional<Color> TextColorOf(const ControlLayout& layout, const Control* model);

// Twips at a given resolution: 1440 to the inch.
inline int TwipsToPixels(int twips, double dotsPerInch) {
    const double pixels = twips * dotsPerInch / 1440.0;
    return int(pixels + (pixels >= 0 ? 0.5 : -0.5));
}

}  // namespace tolvanix::window
