#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbSupport.h"
#include "platform/KeyDownMonitor.h"
#include "platform/XTestEventTap.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kEscape = 0xFF1B;

template <typename Done>
bool runUntil(Done done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The display's own keyboard (not one of its XTest devices): a key pressed
// on it reaches the server as a key the user typed. It is driven through
// XTest's device events, which the server delivers as coming from the named
// device itself.
class PhysicalKeyboard {
public:
    explicit PhysicalKeyboard(const QString& display) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
        if (!input || !input->present) return;
        deviceKeyPress_ = input->first_event + 1;  // XInput 1's DeviceKeyPress, then DeviceKeyRelease
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        std::free(xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2),
                                                   nullptr));
        auto* devices = xcb_input_xi_query_device_reply(
            connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr);
        if (!devices) return;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            const QByteArray name(xcb_input_xi_device_info_name(it.data),
                                  xcb_input_xi_device_info_name_length(it.data));
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && !name.contains("XTEST"))
                device_ = it.data->deviceid;
        }
        std::free(devices);
        if (device_) {
            std::free(xcb_input_open_device_reply(connection_, xcb_input_open_device(connection_, device_),
                                                  nullptr));
        }
    }
    ~PhysicalKeyboard() { xcb_disconnect(connection_); }

    bool ready() const { return device_ != 0; }
    std::uint8_t device() const { return device_; }

    void press(std::uint8_t keycode) {
        xcb_test_fake_input(connection_, deviceKeyPress_, keycode, XCB_CURRENT_TIME, root_, 0, 0, device_);
        xcb_test_fake_input(connection_, deviceKeyPress_ + 1, keycode, XCB_CURRENT_TIME, root_, 0, 0,
                            device_);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t deviceKeyPress_ = 0;
    std::uint8_t device_ = 0;
};

class KeyDownMonitorXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is needed (scripts/install-deps.sh)";
        ASSERT_FALSE(display.display().isEmpty());
    }

    xvfb::Server display{QStringLiteral("640x480x24")};
};

TEST_F(KeyDownMonitorXvfbTest, GlobalMonitorReportsTypedKeysAndDropsInjectedOnes) {
    std::vector<std::uint32_t> seen;
    auto monitor = KeyDownMonitor::addGlobalMonitor([&](std::uint32_t keysym) { seen.push_back(keysym); },
                                                    display.display().toLocal8Bit());
    ASSERT_NE(monitor, nullptr);
    EXPECT_FALSE(monitor->xtestDevices().empty());

    PhysicalKeyboard keyboard(display.display());
    ASSERT_TRUE(keyboard.ready());
    EXPECT_TRUE(KeyDownMonitor::isUserSource(monitor->xtestDevices(), keyboard.device()));

    XTestEventTap injector(display.display());
    ASSERT_TRUE(injector.isValid());

    // The injector's Escape goes first: by the time the typed keys have been
    // reported, it would have been too. Keycodes are the server's default map.
    injector.key(kEscape, true);
    injector.key(kEscape, false);
    injector.key('q', true);
    injector.key('q', false);
    struct Case {
        std::uint8_t keycode;
        std::uint32_t keysym;  // the first level, whatever the modifiers
    };
    const Case typed[] = {{9, kEscape}, {38, 'a'}, {50, 0xFFE1 /* Shift_L */}, {67, 0xFFBE /* F1 */}};
    for (const Case& c : typed) keyboard.press(c.keycode);
    injector.key(kEscape, true);
    injector.key(kEscape, false);
    keyboard.press(9);

    std::vector<std::uint32_t> expected;
    for (const Case& c : typed) expected.push_back(c.keysym);
    expected.push_back(kEscape);
    EXPECT_TRUE(runUntil([&] { return seen.size() >= expected.size(); }, 20s)) << seen.size();
    runUntil([] { return false; }, 300ms);
    EXPECT_EQ(seen, expected);

    // Once the monitor is gone, typing reaches no one (and nothing crashes).
    monitor.reset();
    keyboard.press(9);
    runUntil([] { return false; }, 200ms);
    EXPECT_EQ(seen.size(), expected.size());
}

TEST(KeyDownMonitorTest, GlobalMonitorWithoutDisplayIsRefused) {
    ensureQtApplication();
    EXPECT_EQ(KeyDownMonitor::addGlobalMonitor([](std::uint32_t) {}, ":9999"), nullptr);
}

// A key press and release delivered to `widget` as the window system does:
// each press with a time of its own, handed up the parents while no one
// takes it.
void pressKey(QWidget* widget, Qt::Key key, const QString& text = {}, bool autoRepeat = false) {
    static quint64 time = 1000;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    press.setTimestamp(++time);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
    release.setTimestamp(++time);
    QApplication::sendEvent(widget, &release);
}

TEST(KeyDownMonitorTest, LocalMonitorReportsEachPressOnceAndPassesItOn) {
    ensureQtApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName("field");
    auto* plain = new QWidget(&window);
    plain->setObjectName("plain");
    plain->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(plain);
    window.show();

    std::vector<std::uint32_t> seen;
    auto monitor = KeyDownMonitor::addLocalMonitor([&](std::uint32_t keysym) { seen.push_back(keysym); });

    // The field takes its letters (and still types them); the plain widget
    // takes nothing, so Escape travels up to the window: each press is
    // reported once all the same. An auto-repeat is not a new press.
    field->setFocus();
    pressKey(field, Qt::Key_B, "b");
    EXPECT_EQ(field->text(), "b");
    pressKey(plain, Qt::Key_Escape);
    pressKey(plain, Qt::Key_Escape);
    pressKey(plain, Qt::Key_Escape, {}, /*autoRepeat=*/true);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], kEscape);
    EXPECT_EQ(seen[2], kEscape);

    monitor.reset();
    pressKey(plain, Qt::Key_Escape);
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
