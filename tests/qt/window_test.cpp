// The window drawn from the core's layout table: what the model changes
// reaches the widgets, and what the user does reaches the model.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop_harness.h"
#include "view/caption_fit.h"
#include "view/frame_box.h"
#include "view/main_window.h"
#include "view/link_label.h"
#include "window/layout.h"

namespace tolvanix::qt {
namespace {

using testing::DesktopHarness;
using window::ControlId;
using window::ControlKind;
using window::MainWindowLayout;

// Looks up the widget the view built for a control and casts it to W. A missing widget or one of
// another class records a non-fatal failure that names the control from the layout table, and the
// call returns nullptr.
template <typename W>
W* As(MainWindow& view, ControlId id) {
    auto* w = qobject_cast<W*>(view.Widget(id));
    EXPECT_NE(w, nullptr) << MainWindowLayout().Of(id).name;
    return w;
}

// Gives each test a loaded window. The harness is built first, then the view over the harness's
// form at the given dpi. The view is made the form's observer before Loaded(), so every change
// made while loading reaches the widgets.
struct LoadedWindow {
    // An empty ini means the harness gets false as its second argument; a non-empty one passes
    // true along with the text.
    explicit LoadedWindow(double dpi = 96, const std::string& ini = {})
        : h(ini, !ini.empty()), view(h.Form(), dpi) {
        h.Form().SetObserver(&view);
        h.Loaded();
    }
    // Clears the observer before the members are destroyed, so the form cannot call into the view
    // while the view is being torn down.
    ~LoadedWindow() { h.Form().SetObserver(nullptr); }
    window::WindowModel& Form() { return *h.form; }
    // Must be declared before view: members are built in declaration order, and the view's
    // constructor takes h.Form().
    DesktopHarness h;
    MainWindow view;
};

// The face that stands in for a layout face with the same widths, where
// fonts-liberation is installed and the face itself is not.
QString MetricTwin(const std::string& face) {
    if (face == "Courier New") return QStringLiteral("Liberation Mono");
    if (face == "Arial") return QStringLiteral("Liberation Sans");
    // Any other face gets an empty name, which makes OnlyTheTwinIsInstalled false, so no family
    // check is made for it.
    return {};
}

// True only when the twin is present and the layout's face is absent. That is the one case where
// the family Qt resolves to can be named in advance.
bool OnlyTheTwinIsInstalled(const std::string& face, const QString& twin) {
    const QStringList families = QFontDatabase::families();
    return !twin.isEmpty() && families.contains(twin) &&
           !families.contains(QString::fromStdString(face));
}

// Runs each test at every dpi value in the instantiation below.
class AtResolution : public ::testing::TestWithParam<double> {};

TEST_P(AtResolution, EveryControlStandsWhereTheLayoutPutsIt) {
    const double dpi = GetParam();
    LoadedWindow w(dpi);
    // px converts layout units to pixels at this dpi, the same conversion the view's size and
    // every geometry are compared against.
    const TwipScale px(dpi);
    const window::WindowLayout& layout = MainWindowLayout();
    EXPECT_EQ(w.view.width(), px(layout.clientWidth));
    EXPECT_EQ(w.view.height(), px(layout.clientHeight));
    EXPECT_EQ(w.view.windowTitle(), "Tolvanix");
    for (const window::ControlLayout& c : layout.controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = w.view.Widget(c.id);
        // Socket controls have no widget at all, so none of the checks below apply to them.
        if (c.kind == ControlKind::Socket) {
            EXPECT_EQ(widget, nullptr);
            continue;
        }
        ASSERT_NE(widget, nullptr);
        // A container of Window means the control sits directly on the view.
        QWidget* container =
            c.container == ControlId::Window ? &w.view : w.view.Widget(c.container);
        EXPECT_EQ(widget->parentWidget(), container);
        // For a line, the top-left corner is the smaller of left and width, and of top and height.
        // For example, left 900 and width 300 give an x of px(300).
        if (c.kind == ControlKind::Line) {
            EXPECT_EQ(widget->geometry().topLeft(),
                      QPoint(std::min(px(c.left), px(c.width)), std::min(px(c.top), px(c.height))));
            continue;
        }
        // An auto-sized control may end up any size, so only its position is compared.
        if (c.autoSize)
            EXPECT_EQ(widget->pos(), px.Rect(c).topLeft());
        else
            EXPECT_EQ(widget->geometry(), px.Rect(c));

        // A control whose font has no name takes the layout's font.
        const window::Font& font = c.font.name.empty() ? layout.font : c.font;
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), font.points);
        EXPECT_EQ(widget->font().bold(), font.bold);
        EXPECT_EQ(widget->font().underline(), font.underline);
        // What the user sees, not the face's own fixed-pitch flag, which some
        // monospace faces (Noto Sans Mono) leave unset.
        const QFontMetrics metrics(widget->font());
        // A glyph 'i' as wide as a 'W' marks a monospace face. This must hold for Courier New
        // controls and fail for every other face.
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')) ==
                      metrics.horizontalAdvance(QLatin1Char('W')),
                  font.name == "Courier New")
            << QFontInfo(widget->font()).family().toStdString();
        // The family is checked only where the twin is the sole installed match. Elsewhere the
        // fallback face depends on the machine.
        if (const QString twin = MetricTwin(font.name); OnlyTheTwinIsInstalled(font.name, twin)) {
            EXPECT_EQ(QFontInfo(widget->font()).family().toStdString(), twin.toStdString());
        }
        EXPECT_EQ(widget->toolTip().toStdString(), c.toolTip);
        // A negative tab index and Qt::NoFocus must go together in both directions.
        EXPECT_EQ(widget->focusPolicy() == Qt::NoFocus, c.tabIndex < 0);
    }
}

TEST_P(AtResolution, LabelsTextEndsBeforeTheBoxBesideIt) {
    const double dpi = GetParam();
    LoadedWindow w(dpi);
    const window::WindowLayout& layout = MainWindowLayout();
    // 96 / 48 = 2 and 144 / 48 = 3. The int cast drops any fraction at other resolutions.
    const int gap = int(dpi / 48);  // two pixels at 96 dpi
    for (const window::ControlLayout& label : layout.controls) {
        // Only left-aligned labels with a caption are checked, because only their text starts at
        // the label's x.
        if (label.kind != ControlKind::Label || label.caption.empty() ||
            label.alignment != window::Alignment::Left)
            continue;
        QWidget* text = w.view.Widget(label.id);
        // Measures where the caption's drawn text ends, not where the label's box ends, which may
        // lie under the box.
        const int textRight =
            text->x() + QFontMetrics(text->font()).horizontalAdvance(QString::fromStdString(label.caption));
        for (const window::ControlLayout& box : layout.controls) {
            if (box.container != label.container ||
                (box.kind != ControlKind::TextBox && box.kind != ControlKind::ComboList))
                continue;
            const QRect boxRect = w.view.Widget(box.id)->geometry();
            // A box counts as beside the label when it starts right of the label and their
            // vertical spans overlap. QRect::bottom() is top + height - 1.
            const bool beside = boxRect.left() > text->x() && boxRect.top() < text->geometry().bottom() &&
                                boxRect.bottom() > text->y();
            if (beside) {
                // At 96 dpi, a label at x 10 whose text is 80 wide ends at 90, so the box must
                // start at 92 or later.
                EXPECT_LE(textRight + gap, boxRect.left())
                    << label.name << " reaches " << box.name << " at " << dpi << " dpi: text ends at "
                    << textRight << ", box at " << boxRect.left() << ", face "
                    << QFontInfo(text->font()).family().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtResolution, ::testing::Values(96.0, 144.0));

TEST(Window, ACaptionIsCondensedOnlyAsFarAsThatHelpsItFit) {
    QWidget parent;
    // A label a little narrower than its caption: condensed until it fits.
    QLabel label(QStringLiteral("Использовать прокси сервер"), &parent);
    // The natural width comes from sizeHint, and the label is then fixed at 90% of it.
    const int normal = label.sizeHint().width();
    label.setFixedWidth(normal * 9 / 10);
    FitCaption(&label);
    // A stretch below QFont::Unstretched (100) means a condensed face was chosen.
    EXPECT_LT(label.font().stretch(), int(QFont::Unstretched));
    EXPECT_LE(label.sizeHint().width(), label.width());
    // A button narrower than the style's least width for any button: no
    // narrower caption makes it fit, so its caption is not condensed for it.
    QPushButton button(QStringLiteral("6"), &parent);
    button.setFixedWidth(QFontMetrics(button.font()).horizontalAdvance(QStringLiteral("6")) + 8);
    // Guards the premise that the style's least button width exceeds caption + 8. Under a style
    // where it does not, the test stops here.
    ASSERT_GT(button.sizeHint().width(), button.width());
    FitCaption(&button);
    EXPECT_EQ(button.font().stretch(), int(QFont::Unstretched));
}

TEST(Window, ShowsTheFixedPropertiesOfTheTable) {
    LoadedWindow w;
    auto* addressBox = As<QLineEdit>(w.view, ControlId::AddressBox);
    // 32767 is also QLineEdit's default maximum length.
    EXPECT_EQ(addressBox->maxLength(), 32767);
    for (ControlId id : {ControlId::SitePasswordBox, ControlId::ProxyPasswordBox}) {
        EXPECT_EQ(As<QLineEdit>(w.view, id)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(As<QLineEdit>(w.view, id)->maxLength(), 30);
    }
    for (ControlId id : {ControlId::SiteUserBox, ControlId::ProxyUserBox})
        EXPECT_EQ(As<QLineEdit>(w.view, id)->echoMode(), QLineEdit::Normal);
    auto* answer = As<QPlainTextEdit>(w.view, ControlId::AnswerBox);
    EXPECT_TRUE(answer->isReadOnly());
    EXPECT_EQ(answer->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(answer->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(answer->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto* combo = As<QComboBox>(w.view, ControlId::BalloonTimeList);
    EXPECT_FALSE(combo->isEditable());
    // Eleven choices, from 1000 first to 20000 last.
    ASSERT_EQ(combo->count(), 11);
    EXPECT_EQ(combo->itemText(0), "1000");
    EXPECT_EQ(combo->itemText(10), "20000");
    EXPECT_EQ(As<QPushButton>(w.view, ControlId::ExpandButton)->text(), QString::fromUtf8("▼"));
    EXPECT_EQ(As<QLabel>(w.view, ControlId::VersionLabel)->text(), "Ver. 1.5.75");
    for (ControlId link : {ControlId::ContactLink, ControlId::HomePagePicture})
        EXPECT_EQ(w.view.Widget(link)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(As<QLabel>(w.view, ControlId::HomePagePicture)->pixmap().isNull());
    // Focus goes round in the layout's order, from GetSizeButton.
    std::vector<const window::ControlLayout*> order;
    for (const window::ControlLayout& c : MainWindowLayout().controls)
        if (c.tabIndex >= 0) order.push_back(&c);
    // Controls with a negative tab index were left out above. The rest are visited by ascending
    // tab index.
    std::sort(order.begin(), order.end(),
              [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    EXPECT_EQ(w.view.focusWidget(), w.view.Widget(ControlId::GetSizeButton));
    // The walk starts from the lowest tab index, whichever widget holds focus.
    QWidget* next = w.view.Widget(order.front()->id);
    for (const window::ControlLayout* c : order) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(next, w.view.Widget(c->id));
        // Skips chain entries that take no focus, that hand focus to a proxy, or that have no
        // parent (the view itself). This leaves only the tabbable child widgets, in chain order.
        do next = next->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || next->focusProxy() || !next->parentWidget());
    }
    // The check boxes on the frames' edges lie above the frames.
    const QObjectList& stacking = w.view.children();
    for (auto [box, frame] : {std::pair{ControlId::SiteLoginCheck, ControlId::SiteLoginFrame},
                              std::pair{ControlId::UseProxyCheck, ControlId::ProxyFrame}})
        EXPECT_GT(stacking.indexOf(w.view.Widget(box)), stacking.indexOf(w.view.Widget(frame)));
}

TEST(Window, ModelChangesReachTheWidgets) {
    LoadedWindow w;
    window::WindowModel& form = w.Form();
    form.AddressBox.SetText("http://127.0.0.1:8080/dir/file.zip");
    EXPECT_EQ(As<QLineEdit>(w.view, ControlId::AddressBox)->text(),
              "http://127.0.0.1:8080/dir/file.zip");

    // While a query runs, the button and the address box are disabled until the answer is in.
    form.GetSize();
    EXPECT_FALSE(w.view.Widget(ControlId::GetSizeButton)->isEnabled());
    EXPECT_FALSE(w.view.Widget(ControlId::AddressBox)->isEnabled());
    w.h.socket.Connected();
    // The whole answer arrives in a single read.
    w.h.socket.Arrive("HTTP/1.1 200 OK\r\nContent-Length: 1572864\r\n\r\n");

    auto* log = As<QListWidget>(w.view, ControlId::LogList);
    ASSERT_EQ(log->count(), 3);
    EXPECT_EQ(log->item(0)->text().toStdString(), form.LogList.Items().front());
    EXPECT_TRUE(log->item(2)->text().startsWith(QString::fromUtf8("0 - Соединение [")));
    auto* result = As<QLabel>(w.view, ControlId::ResultLine);
    // 1572864 bytes is 1.5 × 1048576, shown as 1.5 MB with the file name taken from the URL's last
    // path part.
    EXPECT_EQ(result->text(), "1.5 MB - file.zip");
    EXPECT_EQ(result->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The answer box shows the header with each CRLF turned into a plain newline.
    EXPECT_EQ(As<QPlainTextEdit>(w.view, ControlId::AnswerBox)->toPlainText(),
              "HTTP/1.1 200 OK\nContent-Length: 1572864\n\n");
    EXPECT_TRUE(w.view.Widget(ControlId::GetSizeButton)->isEnabled());
    EXPECT_TRUE(w.view.Widget(ControlId::AddressBox)->isEnabled());

    // A new query puts the result line back in the button-text colour.
    form.GetSize();
    EXPECT_EQ(result->palette().color(QPalette::WindowText),
              result->palette().color(QPalette::ButtonText));
}

TEST(Window, TheLogListTakesEachNewLineAloneAndShowsTheModelsLines) {
    LoadedWindow w;
    window::WindowModel& form = w.Form();
    auto* log = As<QListWidget>(w.view, ControlId::LogList);
    // An ASSERT inside this lambda returns only from the lambda. The test goes on, though the
    // failure is still reported.
    const auto showsTheModel = [&] {
        const auto& lines = form.LogList.Items();
        ASSERT_EQ(std::size_t(log->count()), lines.size());
        for (std::size_t row = 0; row < lines.size(); ++row)
            ASSERT_EQ(log->item(int(row))->text().toStdString(), lines[row]) << "row " << row;
    };

    // A server that drips its header: a log line for every byte.
    form.AddressBox.SetText("http://127.0.0.1:8080/drip.bin");
    form.GetSize();
    w.h.socket.Connected();
    w.h.socket.Arrive("HTTP/1.1 200 OK\r\nX-Drip: ");
    // Each single byte adds a log line, yet the widget stops at kMaxItems rows, the same cap the
    // model keeps.
    for (std::size_t i = 0; i < window::ListBox::kMaxItems + 500; ++i) w.h.socket.Arrive("a");
    EXPECT_EQ(log->count(), int(window::ListBox::kMaxItems));
    showsTheModel();

    // One more line costs the list one row on top and its oldest at the
    // bottom; the rows in between are the same items.
    QListWidgetItem* older = log->item(10);
    // Tags a row with user data, so that after the next line arrives it can be shown to be the
    // same item object rather than a rebuilt one.
    older->setData(Qt::UserRole, QStringLiteral("still this item"));
    // rowsInserted and rowsRemoved carry (parent, first, last), so index 1 is the first row and
    // index 2 the last.
    QSignalSpy inserted(log->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(log->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(log->model(), &QAbstractItemModel::modelReset);
    w.h.socket.Arrive("a");
    showsTheModel();
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);  // first row
    EXPECT_EQ(inserted[0][2].toInt(), 0);  // last row
    ASSERT_EQ(removed.count(), 1);
    // The removed row is kMaxItems, which shows the new row went in on top before the oldest was
    // dropped from the bottom.
    EXPECT_EQ(removed[0][1].toInt(), int(window::ListBox::kMaxItems));
    // The tagged item has moved down one row, from 10 to 11.
    ASSERT_EQ(log->item(11), older);
    EXPECT_EQ(older->data(Qt::UserRole).toString(), "still this item");

    // The answer ends; the next query starts the log afresh.
    w.h.socket.Arrive("\r\nContent-Length: 1024\r\n\r\n");
    showsTheModel();
    form.GetSize();
    // After the new query connects, the model's log starts afresh and the widget must follow it.
    w.h.socket.Connected();
    showsTheModel();
}

TEST(Window, TheUsersTypingAndClicksReachTheModel) {
    LoadedWindow w;
    window::WindowModel& form = w.Form();
    auto* address = As<QLineEdit>(w.view, ControlId::AddressBox);
    // Both the widget and the model are emptied, so the typed keys make up the whole address.
    address->clear();
    form.AddressBox.SetText("");
    QTest::keyClicks(address, "http://h/x.bin");
    EXPECT_EQ(form.AddressBox.Text(), "http://h/x.bin");
    // Enter in the address box does what "Get Size !" does.
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_EQ(w.h.socket.attempts.size(), 1u);
    // The host is the part of the typed URL between the scheme and the path.
    EXPECT_EQ(w.h.socket.attempts[0].host, "h");
    w.h.socket.Fail(10061);  // over: the inputs come back

    auto* caught = As<QCheckBox>(w.view, ControlId::CaughtLinkMessageCheck);
    ASSERT_TRUE(caught->isChecked());
    // Unticking is saved at once: the ini holds CachedLinkMessage=0 straight after the click, not
    // only at close.
    QTest::mouseClick(caught, Qt::LeftButton, {}, QPoint(8, caught->height() / 2));
    EXPECT_EQ(form.CaughtLinkMessageCheck.Value(), 0);
    EXPECT_NE(w.h.Ini().find("CachedLinkMessage=0"), std::string::npos);

    auto* combo = As<QComboBox>(w.view, ControlId::BalloonTimeList);
    EXPECT_EQ(combo->currentText(), "3000");
    // Down moves the closed combo from 3000 to the next item, 4000. The choice reaches the model,
    // and the widget keeps showing it.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(form.BalloonTimeList.Text(), "4000");
    EXPECT_EQ(combo->currentText(), "4000");

    QTest::mouseClick(w.view.Widget(ControlId::GetSizeButton), Qt::LeftButton);
    // A click on the button starts a second attempt at the same address that Enter used.
    ASSERT_EQ(w.h.socket.attempts.size(), 2u);
    EXPECT_EQ(w.h.socket.attempts[1].host, "h");

    QTest::mouseClick(w.view.Widget(ControlId::ContactLink), Qt::LeftButton);
    QTest::mouseClick(w.view.Widget(ControlId::HomePagePicture), Qt::LeftButton);
    // Each click opens its address through the shell, in click order.
    EXPECT_EQ(w.h.shell.opened,
              (std::vector<std::string>{window::kContactAddress, window::kHomePage}));
}

TEST(Window, FramesDisableWhatTheyHoldButNotTheCheckBoxOnTheirEdge) {
    LoadedWindow w;
    w.view.show();
    struct Case {
        ControlId box, frame;
        std::vector<ControlId> inside;
    };
    for (const Case& c : {Case{ControlId::SiteLoginCheck,
                               ControlId::SiteLoginFrame,
                               {ControlId::SiteUserBox, ControlId::SitePasswordBox}},
                          Case{ControlId::UseProxyCheck,
                               ControlId::ProxyFrame,
                               {ControlId::ProxyAddressBox, ControlId::ProxyUserBox,
                                ControlId::ProxyPasswordBox}}}) {
        SCOPED_TRACE(MainWindowLayout().Of(c.box).name);
        auto* box = As<QCheckBox>(w.view, c.box);
        // The check box stays enabled while its frame is disabled, because it is a child of the
        // view and not of the frame.
        EXPECT_TRUE(box->isEnabled());
        for (ControlId id : c.inside) EXPECT_FALSE(w.view.Widget(id)->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // The click enables the frame in the model, and through it every control it holds.
        EXPECT_TRUE(w.Form().Find(c.frame)->Enabled());
        for (ControlId id : c.inside) EXPECT_TRUE(w.view.Widget(id)->isEnabled());
        auto* first = As<QLineEdit>(w.view, c.inside.front());
        QTest::keyClicks(first, "x");
        // Typing in the now-enabled box reaches the model.
        EXPECT_EQ(w.Form().Find(c.inside.front())->Text(), first->text().toStdString());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        for (ControlId id : c.inside) EXPECT_FALSE(w.view.Widget(id)->isEnabled());
    }
}

TEST(Window, CollapsingAndExpandingChangeTheClientHeight) {
    LoadedWindow w;
    // Both heights below go through the same 96-dpi scale that LoadedWindow uses by default.
    const TwipScale px(96);
    auto* toggle = As<QPushButton>(w.view, ControlId::ExpandButton);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The first click collapses the window, and the view takes the collapsed client height.
    EXPECT_EQ(w.Form().Height(), window::WindowModel::kCollapsedHeight);
    EXPECT_EQ(w.view.height(), px(3375));
    EXPECT_EQ(toggle->text(), QString::fromUtf8("▼"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(w.view.height(), px(6045));
    EXPECT_EQ(toggle->text(), QString::fromUtf8("▲"));
}

TEST(Window, MinimisingHidesItAndTheTrayBringsItBack) {
    LoadedWindow w;
    ASSERT_TRUE(w.view.isVisible());
    // Minimising sets the model's state and also hides the view outright, not only iconifies it.
    w.view.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(w.Form().State(), window::WindowState::Minimized);
    EXPECT_FALSE(w.Form().Visible());
    EXPECT_FALSE(w.view.isVisible());
    // The tray event restores the window: it is visible and no longer minimised.
    w.Form().TrayMouseEvent(513);
    EXPECT_TRUE(w.view.isVisible());
    EXPECT_FALSE(w.view.isMinimized());
}

TEST(Window, LeavingAPasswordBoxStoresWhatWasTypedInIt) {
    LoadedWindow w;
    w.view.activateWindow();
    // The window must be active so that the later setFocus calls move focus and fire focus-out on
    // the password box.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.view));
    // Ticking the check box enables the frame, so the password box can take focus.
    QTest::mouseClick(As<QCheckBox>(w.view, ControlId::SiteLoginCheck), Qt::LeftButton);
    auto* password = As<QLineEdit>(w.view, ControlId::SitePasswordBox);
    password->setFocus();
    QTest::keyClicks(password, "pw");
    EXPECT_EQ(w.h.secrets.stores, 0) << "nothing while the user types";
    // Moving focus away stores the box's text under the SiteAuzhPass key, once.
    As<QLineEdit>(w.view, ControlId::SiteUserBox)->setFocus();
    EXPECT_EQ(w.h.secrets.kept["SiteAuzhPass"], "pw");
    EXPECT_EQ(w.h.secrets.stores, 1);
}

TEST(Window, ClosingAsksForTheCloseStepsAndIsNeverRefused) {
    LoadedWindow w;
    QSignalSpy closing(&w.view, &MainWindow::closeRequested);
    // close() returning true shows the view accepted the close, and closeRequested fired exactly
    // once.
    EXPECT_TRUE(w.view.close());
    EXPECT_EQ(closing.count(), 1);
    QSignalSpy unloaded(&w.view, &MainWindow::unloaded);
    // The harness's dialogs answer yes, so the tray event below goes through to unloading.
    w.h.dialogs.answerYes = true;
    w.Form().TrayMouseEvent(516);
    // The tray path emits unloaded exactly once.
    EXPECT_EQ(unloaded.count(), 1);
}

}  // namespace
}  // namespace tolvanix::qt
