#include "view/system_look.h"

namespace tolvanix::qt {

namespace {
bool IsFixedWidth(const std::string& name) { return name == "Courier New"; }
bool IsSymbolFace(const std::string& name) { return name == "Webdings"; }
}  // namespace

QFont DesktopFont(const window::Font& font, const window::Font& windowFont) {
    const window::Font& f = font.name.empty() ? windowFont : font;
    const std::string& face = IsSymbolFace(f.name) ? windowFont.name : f.name;
    QFont q(QString::fromStdString(face));
    // MS Sans Serif has no twin here, and the style hint alone gives the
    // desktop's sans face, wider than the layout was drawn for (its labels
    // would run into their boxes). Microsoft's own successor of it, then
    // the metric twin of Arial, are nearer.
    if (face == "MS Sans Serif")
        q.setFamilies({q.family(), QStringLiteral("Microsoft Sans Serif"),
                       QStringLiteral("Liberation Sans")});
    // The hint decides only where the face has no twin: the desktop's own
    // fixed-width font (Noto Sans Mono, say) looks nothing like Courier New.
    q.setStyleHint(IsFixedWidth(face) ? QFont::TypeWriter : QFont::SansSerif);
    q.setPointSizeF(f.points);
    q.setBold(f.bold);
    q.setUnderline(f.underline);
    return q;
}

QColor DesktopColor(window::Color color, const QPalette& palette) {
    using window::Color;
    namespace sys = window::system_color;
    if (color.kind == Color::Kind::Rgb)
        return QColor(int(color.value >> 16 & 0xFF), int(color.value >> 8 & 0xFF),
                      int(color.value & 0xFF));
    switch (int(color.value)) {
        case sys::ButtonFace: return palette.color(QPalette::Button);
        case sys::ButtonShadow: return palette.color(QPalette::Dark);
        case sys::ButtonText: return palette.color(QPalette::ButtonText);
        // The caption text colour serves as a text box's background: the
        // base colour is what this desktop gives text boxes.
        case sys::CaptionText: return palette.color(QPalette::Base);
        default: return palette.color(QPalette::WindowText);
    }
}

QString DisplayCaption(const window::ControlLayout& layout, const std::string& caption) {
    if (IsSymbolFace(layout.font.name)) {
        if (caption == "6") return QStringLiteral("\u25BC");  // ▼
        if (caption == "5") return QStringLiteral("\u25B2");  // ▲
    }
    return QString::fromStdString(caption);
}

}  // namespace tolvanix::qt
