// The state of the window's controls. A front end draws it; every change is
// announced to the observer so the front end can apply it to its widget.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tolvanix::window {

// The window's controls, and Window for the window itself.
enum class ControlId {
    Window,
    SiteLoginCheck,
    UseProxyCheck,
    ProxyFrame,
    ProxyUserBox,
    ProxyPasswordBox,
    ProxyAddressBox,
    ProxyPasswordLabel,
    ProxyUserLabel,
    ProxyAddressLabel,
    SiteLoginFrame,
    SitePasswordBox,
    SiteUserBox,
    GeneralFrame,
    AutostartCheck,
    MessagesFrame,
    ConnectingMessageCheck,
    CaughtLinkMessageCheck,
    SizeOnTheFlyCheck,
    BalloonTimeList,
    BalloonTimeLabel,
    MillisecondsLabel,
    MessagesDividerLightLine,
    MessagesDividerShadowLine,
    ExpandButton,
    GetSizeButton,
    QuerySocket,
    LogList,
    AnswerBox,
    AddressBox,
    HomePagePicture,
    VersionLabel,
    ContactLink,
    SeparatorShadowLine,
    SeparatorLightLine,
    ResultLine,
};

// An RGB colour or one of the system's colours by its index.
struct Color {
    enum class Kind { Rgb, System };
    Kind kind = Kind::Rgb;
    std::uint32_t value = 0;  // 0xRRGGBB, or the system colour's index

    static Color Rgb(int r, int g, int b) {
        return {Kind::Rgb, std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b)};
    }
    static Color System(int index) { return {Kind::System, std::uint32_t(index)}; }
    bool operator==(const Color& o) const { return kind == o.kind && value == o.value; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// The system colours the window uses, by their classic indices.
namespace system_color {
inline constexpr int CaptionText = 9;
inline constexpr int ButtonFace = 15;
inline constexpr int ButtonShadow = 16;
inline constexpr int ButtonText = 18;
}  // namespace system_color

class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    // A control's state changed; ControlId::Window: the window's own.
    virtual void ControlChanged(ControlId id) = 0;
    // The window should take the keyboard focus.
    virtual void FocusRequested() {}
    // The close steps have run: the window goes away and the program ends.
    virtual void ProgramClosed() {}
};

// Where the controls of one form announce their changes.
class ChangeNotifier {
public:
  void SetObserver(WindowObserver* observer) { observer_ = observer; }
  WindowObserver* Observer() const { return observer_; }
  void Notify(ControlId id) const {
      if (observer_) observer_->ControlChanged(id);
    }

private:
  WindowObserver* observer_ = nullptr;
};

// Text or caption, enabled state, visibility and text colour: what every
// kind of control has.
class Control {
public:
    Control(ControlId id, const ChangeNotifier& notifier, std::string text = {})
        : id_(id), notifier_(notifier), text_(std::move(text)) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlId Id() const { return id_; }

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { Set(text_, std::move(text)); }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { Set(enabled_, enabled); }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { Set(visible_, visible); }

    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color color) { Set(foreColor_, color); }

protected:
    template <typename T, typename U>
    void Set(T& field, U&& value) {
        if (field == value) return;
        field = std::forward<U>(value);
        Changed();
    }
    void Changed() const { notifier_.Notify(id_); }

private:
    ControlId id_;
    const ChangeNotifier& notifier_;
    std::string text_;
    bool enabled_ = true;
    bool visible_ = true;
    Color foreColor_ = Color::System(system_color::ButtonText);
};

// 0 unchecked, 1 checked, 2 greyed. Setting a new value, from code as well
// as by a click, runs the Click handler.
class CheckBox : public Control {
public:
    using Control::Control;

    int Value() const { return value_; }
    bool IsOn() const { return value_ != 0; }
    // False (and nothing changes) for a value other than 0, 1 and 2.
    bool SetValue(int value) {
        if (value < 0 || value > 2) return false;
        if (value == value_) return true;
        value_ = value;
        Changed();
        if (Click) Click();
        return true;
    }

    // A user's click, as a native Windows check box takes it: an unchecked
    // or greyed box becomes checked, a checked one unchecked. A click never
    // greys a box.
    void UserClicked() { SetValue(value_ == 1 ? 0 : 1); }

    std::function<void()> Click;

private:
    int value_ = 0;
};

// A list whose newest line goes on top. It keeps the newest kMaxItems
// lines: a server that drips its answer must not grow it without end.
class ListBox : public Control {
public:
    static constexpr std::size_t kMaxItems = 1000;

    using Control::Control;

    const std::deque<std::string>& Items() const { return items_; }
    // Lines put on top since the last clear, the dropped ones included.
    std::uint64_t InsertedSinceClear() const { return inserted_; }
    // How often the list was cleared.
    std::uint64_t Clears() const { return clears_; }

    void InsertTop(std::string item) {
        items_.push_front(std::move(item));
        ++inserted_;
        if (items_.size() > kMaxItems) items_.pop_back();
        Changed();
    }
    void Clear() {
        if (items_.empty()) return;
        items_.clear();
        inserted_ = 0;
        ++clears_;
        Changed();
    }

private:
    std::deque<std::string> items_;
    std::uint64_t inserted_ = 0;
    std::uint64_t clears_ = 0;
};

// What a view of a ListBox must do to show it again, so that a new line
// costs the view one line, not the whole list.
struct ListBoxUpdate {
    bool clear = false;                    // empty the view first
    std::vector<const std::string*> onTop;  // put each on top, in this order
    std::size_t keep = 0;                  // then drop lines from the bottom past this many
};

// Remembers what one view shows of a list.
class ListBoxViewState {
public:
    ListBoxUpdate CatchUp(const ListBox& list) {
        ListBoxUpdate update;
        if (list.Clears() != clears_) {
            update.clear = true;
            clears_ = list.Clears();
            shown_ = 0;
        }
        const auto& items = list.Items();
        const std::uint64_t fresh = list.InsertedSinceClear() - shown_;
        const std::size_t count = std::size_t(std::min<std::uint64_t>(fresh, items.size()));
        for (std::size_t i = count; i-- > 0;) update.onTop.push_back(&items[i]);
        shown_ = list.InsertedSinceClear();
        update.keep = items.size();
        return update;
    }

private:
    std::uint64_t clears_ = 0;
    std::uint64_t shown_ = 0;
};

// A drop-down list that takes only its own items: its text is the selected
// item's, or empty when nothing is selected.
class ComboBox : public Control {
public:
    ComboBox(ControlId id, const ChangeNotifier& notifier, std::vector<std::string> items)
        : Control(id, notifier), items_(std::move(items)) {}

    const std::vector<std::string>& Items() const { return items_; }
    int ListIndex() const { return listIndex_; }

    // Selects the item whose whole text equals `text`; false when none does.
    bool Select(const std::string& text) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] == text) {
                listIndex_ = int(i);
                SetText(text);
                return true;
            }
        }
        return false;
    }

    // Selects the item at `index`; false (and nothing changes) outside the list.
    bool SelectIndex(int index) {
        if (index < 0 || std::size_t(index) >= items_.size()) return false;
        return Select(items_[std::size_t(index)]);
    }

private:
    std::vector<std::string> items_;
    int listIndex_ = -1;
};

}  // namespace tolvanix::window
