/*
 * Builds the main window's widgets from the layout table once, then keeps them in step with the
 * WindowModel both ways. Model changes arrive through the WindowObserver calls and reach widgets
 * through ApplyControl and ApplyWindow; user input is caught by the signals and event filter set
 * up in ForwardUserActions, passed to the model, and often followed by a re-apply so the model's
 * state is what shows. widgets_ maps each shown control id to its widget and is the lookup
 * everything uses, so the constructor builds all widgets before applying state or setting focus.
 */
#include "view/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "view/caption_fit.h"
#include "view/frame_box.h"
#include "view/link_label.h"
#include "view/system_look.h"
#include "window/layout.h"

namespace tolvanix::qt {

using window::ControlId;
using window::ControlKind;
using window::MainWindowLayout;

namespace {
QString Text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

MainWindow::MainWindow(window::WindowModel& form, double dotsPerInch)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      form_(form),
      scale_(dotsPerInch) {
    setWindowTitle(Text(form_.Caption));
    // The window font is passed as its own fallback, since the window has no other font to inherit
    // from.
    setFont(DesktopFont(MainWindowLayout().font, MainWindowLayout().font));
    BuildControls();
    // Each built widget takes the model's current state before ApplyWindow first shows the window.
    for (const auto& [id, widget] : widgets_) ApplyControl(id);
    ApplyWindow();
    // When firstFocus has no widget, Widget returns nullptr and no focus is set.
    if (QWidget* first = Widget(MainWindowLayout().firstFocus)) first->setFocus();
}

QWidget* MainWindow::Widget(ControlId id) const {
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::BuildControls() {
    const window::WindowLayout& layout = MainWindowLayout();
    // Frames first: they hold other controls.
    for (bool frames : {true, false}) {
        for (const window::ControlLayout& c : layout.controls) {
            if ((c.kind == ControlKind::Frame) != frames) continue;
            // The frames-first pass means a control inside a frame finds that frame already in
            // widgets_.
            QWidget* container = c.container == ControlId::Window ? this : Widget(c.container);
            if (QWidget* w = CreateControl(c, layout, scale_, container)) {
                widgets_[c.id] = w;
                ForwardUserActions(c.id, w);
            }
        }
    }
    // Lines lie below the labels that interrupt them, and frames below
    // everything: a check box on a frame's edge stays on top of it, and
    // usable while the frame is disabled.
    for (ControlKind bottom : {ControlKind::Line, ControlKind::Frame})
        for (const window::ControlLayout& c : layout.controls)
            if (c.kind == bottom && Widget(c.id)) Widget(c.id)->lower();

    // The items are added once, here; later applies only move the current index.
    if (auto* combo = qobject_cast<QComboBox*>(Widget(ControlId::BalloonTimeList)))
        for (const std::string& item : form_.BalloonTimeList.Items()) combo->addItem(Text(item));

    QWidget* previous = nullptr;
    // Each shown widget is chained after the previous one in FocusOrder; controls without a widget
    // are skipped so the chain has no gaps.
    for (const window::ControlLayout* c : window::FocusOrder(layout)) {
        QWidget* next = Widget(c->id);
        if (!next) continue;
        if (previous) setTabOrder(previous, next);
        previous = next;
    }
}

// Widget kinds are tested in order and each gets one route into the model; plain labels, frames,
// lists and multi-line boxes forward nothing.
void MainWindow::ForwardUserActions(ControlId id, QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // textEdited: the user's typing only, never our own setText.
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            // The model gets the whole text on each keystroke; an id the model cannot find is
            // ignored.
            if (window::Control* control = form_.Find(id)) control->SetText(text.toStdString());
        });
        if (id == ControlId::AddressBox)
            connect(edit, &QLineEdit::returnPressed, this, [this] { form_.AddressEntered(); });
        // This window is the filter, so eventFilter reports the box losing focus to the model as
        // ControlLeft.
        edit->installEventFilter(this);  // its focus leaving: eventFilter
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // Qt's own idea of the next state is not asked: the model decides.
        connect(box, &QCheckBox::clicked, this, [this, id] {
            form_.ControlClicked(id);
            // Re-applying sets the check state from the model's Value, undoing Qt's own toggle
            // when the model disagrees.
            ApplyControl(id);  // the model has the last word
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, &QComboBox::activated, this, [this](int index) {
            // activated fires only on the user's choice, not on setCurrentIndex, so the re-apply
            // below does not call back here.
            form_.BalloonTimeList.SelectIndex(index);
            ApplyControl(ControlId::BalloonTimeList);
        });
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        connect(button, &QPushButton::clicked, this, [this, id] { form_.ControlClicked(id); });
    } else if (auto* link = qobject_cast<LinkLabel*>(widget)) {
        connect(link, &LinkLabel::clicked, this, [this, id] { form_.ControlClicked(id); });
    }
}

void MainWindow::ControlChanged(ControlId id) {
    if (id == ControlId::Window)
        ApplyWindow();
    else
        ApplyControl(id);
}

void MainWindow::ApplyControl(ControlId id) {
    window::Control* control = form_.Find(id);
    QWidget* widget = Widget(id);
    if (!control || !widget) return;
    // The row's font decides Webdings captions, and its autoSize decides how labels are sized.
    const window::ControlLayout& layout = MainWindowLayout().Of(id);
    widget->setEnabled(control->Enabled());
    widget->setVisible(control->Visible());
    const QString text = Text(control->Text());

    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Compared first: setText moves the cursor to the end and clears the undo history even
        // when the text is the same.
        if (edit->text() != text) edit->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        QString shown = text;
        // Windows line ends become single newlines before comparing, e.g. "a\r\nb" shows as
        // "a\nb".
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (box->toPlainText() != shown) box->setPlainText(shown);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setText(DisplayCaption(layout, control->Text()));
        FitCaption(check);
        // Value 1 is checked, 2 partly checked, and any other value unchecked.
        const int value = form_.FindCheckBox(id)->Value();
        check->setCheckState(value == 1   ? Qt::Checked
                             : value == 2 ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(DisplayCaption(layout, control->Text()));
        FitCaption(button);
    } else if (auto* frame = dynamic_cast<FrameBox*>(widget)) {
        frame->SetCaption(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(form_.BalloonTimeList.ListIndex());
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // Only the new lines: a server that drips its answer adds a line per
        // arrival, and rebuilding the whole list for each would cost the square.
        const window::ListBoxUpdate update = logView_.CatchUp(form_.LogList);
        // After an optional clear, each onTop line is inserted at row 0, so the last one ends up
        // on top; rows past keep are then taken from the bottom and deleted, since takeItem hands
        // them over, e.g. keep 100 with 102 rows drops two.
        if (update.clear) list->clear();
        for (const std::string* line : update.onTop) list->insertItem(0, Text(*line));
        while (std::size_t(list->count()) > update.keep) delete list->takeItem(list->count() - 1);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        QPalette palette = label->palette();
        // A colour from TextColorOf wins over the control's own ForeColor.
        const auto color = window::TextColorOf(layout, control);
        palette.setColor(QPalette::WindowText,
                         DesktopColor(color.value_or(control->ForeColor()), palette));
        label->setPalette(palette);
        // An autoSize label grows to its text; any other keeps its geometry and condenses its
        // caption instead.
        if (layout.autoSize)
            label->adjustSize();
        else
            FitCaption(label);
    }
}

void MainWindow::ApplyWindow() {
    // Stays set through the show and hide calls below, so changeEvent ignores the state changes
    // they cause.
    applying_ = true;
    // The width is fixed by the layout, while the height follows the model's ClientHeight.
    setFixedSize(scale_(MainWindowLayout().clientWidth), scale_(form_.ClientHeight()));
    if (!form_.Visible()) {
        hide();
    } else {
        // A native window keeps the initial state of its last showing: one
        // first shown minimised would be mapped minimised again by the
        // window manager, and its report taken back to the tray. Coming
        // back in another state, it starts afresh.
        if (!isVisible() && form_.State() != window::WindowState::Minimized &&
            testAttribute(Qt::WA_WState_Created))
            destroy();
        // Each branch shows the window only when its visibility or state differs, so re-applying
        // an unchanged state does nothing.
        switch (form_.State()) {
            case window::WindowState::Minimized:
                if (!isVisible() || !isMinimized()) showMinimized();
                break;
            case window::WindowState::Maximized:
                if (!isVisible() || !isMaximized()) showMaximized();
                break;
            case window::WindowState::Normal:
                if (!isVisible() || isMinimized() || isMaximized()) showNormal();
                break;
        }
    }
    applying_ = false;
}

void MainWindow::FocusRequested() {
    raise();
    activateWindow();
}

void MainWindow::ProgramClosed() {
    emit unloaded();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A focus loss is matched to its control by a scan of widgets_; the event then goes on to its
    // widget as usual.
    if (event->type() == QEvent::FocusOut)
        for (const auto& [id, widget] : widgets_)
            if (widget == watched) form_.ControlLeft(id);
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close is only reported to the model here; accepting the event lets the window close
    // every time.
    emit closeRequested();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A hidden window's state changes are the window manager's late answers
    // to what the program asked (a withdrawn window reported restored),
    // never the user's.
    if (event->type() != QEvent::WindowStateChange || applying_ || !isVisible()) return;
    const Qt::WindowStates state = windowState();
    // Minimised is checked first, so a window with both flags set is reported Minimized.
    form_.SetState(state & Qt::WindowMinimized   ? window::WindowState::Minimized
                   : state & Qt::WindowMaximized ? window::WindowState::Maximized
                                                 : window::WindowState::Normal);
    form_.WindowResized();
}

}  // namespace tolvanix::qt
