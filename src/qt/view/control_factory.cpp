/*
 * Turns one row of the layout table into a parented Qt widget in two stages: CreateWidget picks
 * the class by the row's kind and sets kind-specific properties, then CreateControl applies what
 * the kinds share: name, font, pixel geometry from TwipScale, enabled state, tool tip, focus,
 * background and caption fitting. A socket row yields nullptr, and CreateControl passes that on to
 * its caller.
 */
#include "view/control_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "view/caption_fit.h"
#include "view/frame_box.h"
#include "view/line_widget.h"
#include "view/link_label.h"
#include "view/system_look.h"

namespace tolvanix::qt {

using window::Alignment;
using window::ControlKind;
using window::ControlLayout;

namespace {

// Webdings captions "6" and "5" come out as Unicode triangles drawn in the window's own face.
QString Caption(const ControlLayout& c) { return DisplayCaption(c, c.caption); }

// Only the horizontal part; each caller adds the vertical alignment that suits its widget, and any
// value but Center or Right means left.
Qt::Alignment TextAlignment(Alignment a) {
    switch (a) {
        case Alignment::Center: return Qt::AlignHCenter;
        case Alignment::Right: return Qt::AlignRight;
        default: return Qt::AlignLeft;
    }
}

// Only the Base role changes, the fill Qt uses for text-entry widgets; a row without backColor
// keeps the style's palette.
void SetBackground(QWidget* w, const ControlLayout& c) {
    if (!c.backColor) return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, DesktopColor(*c.backColor, palette));
    w->setPalette(palette);
}

void SetTextColor(QWidget* w, const ControlLayout& c) {
    if (!c.foreColor) return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, DesktopColor(*c.foreColor, palette));
    w->setPalette(palette);
}

// Alignment, password echo and maximum length apply only to the single-line QLineEdit, never to
// the multi-line box.
QWidget* CreateTextBox(const ControlLayout& c, QWidget* container) {
    if (c.multiLine) {
        auto* box = new QPlainTextEdit(container);
        box->setReadOnly(c.locked);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        // With NoWrap a long line overflows sideways too, so the as-needed policy can show either
        // bar.
        const auto bars = c.scrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
        box->setHorizontalScrollBarPolicy(bars);
        box->setVerticalScrollBarPolicy(bars);
        // Locked text can still be selected and copied, with the keyboard too.
        if (c.locked)
            box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setPlainText(QString::fromStdString(c.caption));
        return box;
    }
    auto* box = new QLineEdit(QString::fromStdString(c.caption), container);
    box->setAlignment(TextAlignment(c.alignment) | Qt::AlignVCenter);
    if (c.password) box->setEchoMode(QLineEdit::Password);
    // A maxLength of zero or less leaves Qt's own limit in place.
    if (c.maxLength > 0) box->setMaxLength(c.maxLength);
    return box;
}

// The arrow-question pointer makes the label a LinkLabel, which shows a pointing hand and emits
// clicked.
QWidget* CreateLabel(const ControlLayout& c, QWidget* container) {
    QLabel* label = c.pointer == window::Pointer::ArrowQuestion ? new LinkLabel(container)
                                                                : new QLabel(container);
    // Texts come from servers and the clipboard too: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(TextAlignment(c.alignment) | Qt::AlignTop);
    label->setText(Caption(c));
    // Opaque on the window: a label on a separator line interrupts it.
    label->setAutoFillBackground(c.container == window::ControlId::Window);
    SetTextColor(label, c);
    return label;
}

QWidget* CreatePicture(const ControlLayout& c, QWidget* container) {
    auto* picture = new LinkLabel(container);
    // The window has one picture: the home-page link. Read as an image: a
    // pixmap read by name would go to Qt's pixmap cache, whose clean-up
    // timer wakes the idle program 30 s later to find nothing to do.
    picture->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/art/home_page_picture.png"))));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setAutoFillBackground(true);
    // Drops the pointing hand LinkLabel set, yet the picture still emits clicked.
    if (c.pointer == window::Pointer::Default) picture->unsetCursor();
    return picture;
}

QWidget* CreateWidget(const ControlLayout& c, const TwipScale& scale, QWidget* container) {
    switch (c.kind) {
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(Caption(c), container);
            // Opaque on the window, as a check box lying on a frame's edge must be.
            box->setAutoFillBackground(c.container == window::ControlId::Window);
            return box;
        }
        case ControlKind::Frame: return new FrameBox(Caption(c), container);
        case ControlKind::TextBox: return CreateTextBox(c, container);
        case ControlKind::Label: return CreateLabel(c, container);
        case ControlKind::ComboList: {
            auto* combo = new QComboBox(container);
            combo->setEditable(false);
            return combo;
        }
        case ControlKind::Button: return new QPushButton(Caption(c), container);
        case ControlKind::ListBox: return new QListWidget(container);
        case ControlKind::Picture: return CreatePicture(c, container);
        case ControlKind::Line: {
            // A line's row holds two end points rather than a rectangle: left/top is one end and
            // width/height the other; with 1440 twips to the inch at 96 dpi, a left of 1440 and a
            // width of 2880 run from x 96 to x 192.
            auto* line = new LineWidget(QPoint(scale(c.left), scale(c.top)),
                                        QPoint(scale(c.width), scale(c.height)), container);
            if (c.foreColor) line->SetColor(DesktopColor(*c.foreColor, container->palette()));
            return line;
        }
        case ControlKind::Socket: return nullptr;
    }
    // Reached only by a kind value outside the switch's cases.
    return nullptr;
}

}  // namespace

QWidget* CreateControl(const ControlLayout& c, const window::WindowLayout& form,
                       const TwipScale& scale, QWidget* container) {
    QWidget* w = CreateWidget(c, scale, container);
    if (!w) return nullptr;
    w->setObjectName(QString::fromLatin1(c.name));
    w->setFont(DesktopFont(c.font, form.font));
    // A line's constructor already placed it around its end points, and its width and height are
    // an end point, not a size.
    if (c.kind != ControlKind::Line) w->setGeometry(scale.Rect(c));
    w->setEnabled(c.enabled);
    if (!c.toolTip.empty()) w->setToolTip(QString::fromStdString(c.toolTip));
    // A negative tab index takes the control out of keyboard focus altogether.
    if (c.tabIndex < 0) w->setFocusPolicy(Qt::NoFocus);
    SetBackground(w, c);
    // Runs last because FitCaption compares the size hint against the width set above; an autoSize
    // row is left at its own size.
    if (!c.autoSize && (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Button ||
                        c.kind == ControlKind::Label))
        FitCaption(w);
    return w;
}

}  // namespace tolvanix::qt
