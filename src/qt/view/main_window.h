// The main window: native widgets built from the core's layout table,
// showing the state of the core's WindowModel and passing the user's actions to it.
#pragma once

#include <QWidget>
#include <map>

#include "view/control_factory.h"
#include "window/window_model.h"

namespace tolvanix::qt {

class MainWindow : public QWidget, public window::WindowObserver {
    Q_OBJECT
public:
    // `dotsPerInch`: the screen's logical resolution, for the twips of the
    // layout table; Qt scales the pixels for the device.
  MainWindow(window::WindowModel& form, double dotsPerInch);

  // The widget of a control; nullptr for one that is not shown.
  QWidget* Widget(window::ControlId id) const;
  const TwipScale& Scale() const { return scale_; }

  void ControlChanged(window::ControlId id) override;
  void FocusRequested() override;
  void ProgramClosed() override;

signals:
    // The user closed the window; a close is never refused.
    void closeRequested();
    // The model ran its close steps: the program ends.
    void unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void ForwardUserActions(window::ControlId id, QWidget* widget);
    void ApplyControl(window::ControlId id);
    void ApplyWindow();

    window::WindowModel& form_;
    TwipScale scale_;
    std::map<window::ControlId, QWidget*> widgets_;
    window::ListBoxViewState logView_;  // what the log list shows of the model's
    // Set while the model's window state is being applied, so the change
    // events that causes are not taken for the user's.
    bool applying_ = false;
};

}  // namespace tolvanix::qt
