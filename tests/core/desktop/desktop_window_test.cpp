/*
 * Drives DesktopWindow with a real QWindow, a clock moved by hand and a messenger that records
 * what the host would receive. The fixture puts the clock and the messenger in place first; most
 * tests then call init, which ties the desktop object to a window. Effects are read from the
 * window's geometry, title and visibility, from the preference under kBoundsKey, or from the
 * recorded calls. Saving bounds and giving up on players wait on the fake clock, so a test can
 * stop one millisecond before they are due. The final hiding of the window is awaited with
 * waitUntil instead.
 */
#include "core/config/preference_store.h"
#include "core/desktop/desktop_window.h"
#include "core/desktop/host_channels.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "entry_api.h"
#include "method_codec.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCborMap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <limits>

namespace {

// Takes the host's place on the channels. Calls are decoded as they arrive, so tests compare
// method names and arguments instead of bytes, and every caller that wants a reply gets success at
// once, before send returns. Handlers are kept by channel, which lets a test call one as the host
// would.
class RecordingMessenger : public velmora::Messenger
{
public:
    void send(const QString &channel, const QByteArray &call, Reply reply) override
    {
        sent.append({channel, velmora::codec::decodeCall(call)});
        // A call may come without a reply callback; it is recorded all the same.
        if (reply)
            reply(velmora::codec::encodeSuccess());
    }
    void setHandler(const QString &channel, Handler handler) override { handlers.insert(channel, handler); }
    QList<QPair<QString, velmora::codec::Call>> sent;
    QHash<QString, Handler> handlers;
};

// Members are built in the order written and destroyed in reverse: the data directory exists
// before the scope and outlives it, and the window goes first.
struct DesktopWindowTest : ::testing::Test {
    TempDataDir dir;
    ScopedAppScope scope;
    // Not owned: the scope holds the clock, and the pointer stays valid as long as the scope keeps
    // it.
    FakeClock *clock = nullptr;
    RecordingMessenger host;
    QWindow window;

    DesktopWindowTest()
    {
        auto c = std::make_unique<FakeClock>();
        // The pointer has to be taken before the move, which leaves c empty.
        clock = c.get();
        scope.scope().set<Clock>(std::move(c));
        HostChannels::instance().attach(&host);
        // The bounds later tests count on: 80 and 60 reappear in the saved text, and a maximise
        // button at 1154 with a width of 46 ends exactly at the right edge, 1200.
        window.setGeometry(80, 60, 1200, 820);
    }
    // Runs before the members are destroyed, so the channels do not keep a pointer to a messenger
    // that is gone.
    ~DesktopWindowTest() override { HostChannels::instance().attach(nullptr); }

    // Looks up the current scope at each call and keeps no reference.
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    // nullopt means that nothing has been written, which is how the tests below see that no save
    // took place.
    std::optional<QString> savedBounds() { return prefs().getString(DesktopWindow::kBoundsKey); }
};

// The smallest size accepted is 420 by 600: 419 wide or 599.5 high is refused, exactly 420 by 600
// passes. A negative position is allowed. A missing key, a number given as text, or anything but
// an object gives no bounds at all, never a partly filled rectangle.
TEST(DesktopWindowBounds, DecodeAndEncode)
{
    struct Case {
        const char *stored;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {R"({"x":100.0,"y":50.0,"w":419.0,"h":900.0})", std::nullopt},
        {R"({"x":100.0,"y":50.0,"w":900.0,"h":599.5})", std::nullopt},
        {R"({"x":-30,"y":20,"w":420,"h":600})", QRectF(-30, 20, 420, 600)},
        {R"({"y":20,"w":800,"h":700})", std::nullopt},
        {R"({"x":"1","y":20,"w":800,"h":700})", std::nullopt},
        {R"([1,2,3,4])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopWindow::decodeBounds(QString::fromUtf8(c.stored)), c.expected) << c.stored;
    // The text is compared literally, so key order and the .0 after whole numbers are fixed as
    // well.
    EXPECT_EQ(DesktopWindow::encodeBounds(QRectF(100, -50, 1200, 820.5)),
              QStringLiteral(R"({"x":100.0,"y":-50.0,"w":1200.0,"h":820.5})"));
}

TEST_F(DesktopWindowTest, SavedBoundsAreAppliedOnlyWhenOnAScreen)
{
    // The window starts 30 pixels left of the screen's edge but still reaches onto it, and that is
    // enough for the bounds to be applied.
    prefs().setString(DesktopWindow::kBoundsKey, R"({"x":-30,"y":20,"w":420,"h":600})");
    runTask(DesktopWindow::instance().init(&window));
    EXPECT_TRUE(DesktopWindow::instance().initialized());
    EXPECT_EQ(window.geometry(), QRect(-30, 20, 420, 600));
    EXPECT_EQ(window.minimumSize(), QSize(420, 600));

    // The second case gets a scope and a window of its own. Bounds at 90000, 90000 are large
    // enough but lie on no screen, so the window keeps the geometry it was given here.
    ScopedAppScope second;
    QWindow other;
    other.setGeometry(80, 60, 1200, 820);
    AppScope::instance().prefs().setString(DesktopWindow::kBoundsKey, R"({"x":90000,"y":90000,"w":800,"h":700})");
    runTask(DesktopWindow::instance().init(&other));
    EXPECT_EQ(other.geometry(), QRect(80, 60, 1200, 820));
}

TEST_F(DesktopWindowTest, BoundsAreSavedOnce600msAfterTheLastChangeAndNeverWhileMaximised)
{
    DesktopWindow &desktop = DesktopWindow::instance();
    runTask(desktop.init(&window));
    // Two seconds of continuous resizing.
    for (int step = 0; step < 20; ++step) {
        // Each resize starts the wait of 600 ms anew. A timer running on from the first change
        // would have saved after six steps of 100 ms, and the check below would fail.
        window.resize(800 + step, 700);
        clock->advance(std::chrono::milliseconds(100));
        ASSERT_FALSE(savedBounds()) << step;
    }
    // The last resize was already followed by 100 ms in the loop, so 499 more make 599 and the
    // single one after that reaches 600. The width saved is that of the last step, 800 + 19.
    clock->advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(savedBounds());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(savedBounds(), QStringLiteral(R"({"x":80.0,"y":60.0,"w":819.0,"h":700.0})"));

    // Cleared so that a new save would be seen. The window is maximised before it is resized, and
    // 1000 ms is well past the 600 after which a normal window would have been saved.
    prefs().remove(DesktopWindow::kBoundsKey);
    window.setWindowStates(Qt::WindowMaximized);
    window.resize(1000, 900);
    EXPECT_TRUE(desktop.maximized());
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(savedBounds());
}

TEST_F(DesktopWindowTest, TitleIsTrimmedDefaultsAndIsSetOnce)
{
    DesktopWindow &desktop = DesktopWindow::instance();
    // Before init there is no window to carry the title, and the default stays.
    desktop.setTitle(QStringLiteral("Before init"));
    EXPECT_EQ(desktop.title(), QStringLiteral("Velmora"));
    runTask(desktop.init(&window));
    desktop.setTitle(QStringLiteral("  Chapter 3 · Book  "));
    EXPECT_EQ(window.title(), QStringLiteral("Chapter 3 · Book"));
    for (const std::optional<QString> &title : {std::optional<QString>(), std::optional<QString>(""),
                                                std::optional<QString>("   ")}) {
        // Another title goes in first; otherwise the default left by the previous round would make
        // the check pass without any effect of the call.
        desktop.setTitle(QStringLiteral("x"));
        desktop.setTitle(title);
        EXPECT_EQ(window.title(), QStringLiteral("Velmora"));
    }
    EXPECT_EQ(DesktopWindow::titleStripHeight(false), 32);
    EXPECT_EQ(DesktopWindow::titleStripHeight(true), 0);
}

// Covers the way out and the way back: rectangles sent to the host, and the hover and press the
// host reports. None of it needs init.
TEST_F(DesktopWindowTest, MaximizeButtonRectangleGoesToTheHostInPhysicalPixelsWhenChanged)
{
    DesktopWindow &desktop = DesktopWindow::instance();
    desktop.setMaximizeButtonRect(std::nullopt);
    EXPECT_TRUE(host.sent.isEmpty()) << "none before any rectangle sends nothing";

    desktop.reportMaximizeButton(1154, 0, 46, 32, 1.25);
    // The same rectangle again sends nothing, so one call is expected below.
    desktop.reportMaximizeButton(1154, 0, 46, 32, 1.25);
    ASSERT_EQ(host.sent.size(), 1);
    EXPECT_EQ(host.sent[0].first, QStringLiteral("velmora/window_caption"));
    EXPECT_EQ(host.sent[0].second.method, QStringLiteral("setMaximizeButton"));
    const QCborMap rect = host.sent[0].second.args.toMap();
    // The edges are rounded, not the width: 1154 × 1.25 = 1442.5 becomes 1443, the right edge 1200
    // × 1.25 is 1500, and the difference is 57. Rounding the width 57.5 by itself would give 58
    // and reach past the window.
    for (const auto &[key, value] : {std::pair{"x", 1443.0}, {"y", 0.0}, {"w", 57.0}, {"h", 40.0}}) {
        EXPECT_TRUE(rect.value(QLatin1String(key)).isDouble()) << key;
        EXPECT_EQ(rect.value(QLatin1String(key)).toDouble(), value) << key;
    }

    // The host's hover and press; a missing key counts as false.
    host.handlers[QStringLiteral("velmora/window_caption")](
        velmora::codec::encodeCall(QStringLiteral("maximizeButtonState"), QCborMap{{QStringLiteral("hover"), true}}),
        [](const QByteArray &) {});
    EXPECT_TRUE(desktop.captionHover());
    EXPECT_FALSE(desktop.captionPressed());

    // Withdrawing sends a call with null arguments and also drops the hover, as there is no button
    // left for the pointer to be over.
    desktop.withdrawMaximizeButton();
    ASSERT_EQ(host.sent.size(), 2);
    EXPECT_TRUE(host.sent[1].second.args.isNull());
    EXPECT_FALSE(desktop.captionHover());
}

// With no window manager to carry out a state, maximise and full screen fill the screen themselves (its
// available and its whole geometry), either one goes back to the bounds the window had before the first, and
// bounds are not saved while filled; with one, the window manager is asked and the geometry is left to it.
TEST_F(DesktopWindowTest, WithoutAWindowManagerMaximiseAndFullScreenFillTheScreenAndRestore)
{
    DesktopWindow &desktop = DesktopWindow::instance();
    desktop.setWindowManagerCheck([] { return false; });
    runTask(desktop.init(&window));
    // Taken after init, which sets the minimum size and may apply saved bounds; this is the
    // geometry that both ways back must reach.
    const QRect normal = window.geometry();
    ASSERT_TRUE(window.screen());
    const QRect available = window.screen()->availableGeometry();
    const QRect whole = window.screen()->geometry();

    desktop.toggleMaximized();
    EXPECT_EQ(window.geometry(), available);
    EXPECT_TRUE(desktop.maximized());
    EXPECT_FALSE(desktop.fullScreen());
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(savedBounds()) << "a filled window is not its normal bounds";

    // Goes straight from maximised to full screen. The two states exclude each other, and the
    // bounds remembered at the first step must not be overwritten by the maximised ones.
    desktop.toggleFullScreen();
    EXPECT_EQ(window.geometry(), whole);
    EXPECT_TRUE(desktop.fullScreen());
    EXPECT_FALSE(desktop.maximized());
    desktop.toggleFullScreen();
    EXPECT_EQ(window.geometry(), normal) << "back to the bounds before maximise, not to the maximised ones";
    EXPECT_FALSE(desktop.fullScreen());
    EXPECT_FALSE(desktop.maximized());

    desktop.toggleMaximized();
    desktop.toggleMaximized();
    EXPECT_EQ(window.geometry(), normal);
    EXPECT_FALSE(desktop.maximized());
    EXPECT_EQ(window.windowStates(), Qt::WindowNoState) << "Qt's own state never claims what nobody did";

    desktop.setWindowManagerCheck([] { return true; });
    desktop.toggleMaximized();
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMaximized)) << "a window manager is asked";
    window.showNormal();
    desktop.setWindowManagerCheck({});
}

// Reports made before the view's layout carry values that are not numbers, or lie off the window: none of them
// reaches the host, and the conversion never leaves int whatever it is given.
TEST_F(DesktopWindowTest, MaximizeButtonReportsThatAreNotFiniteOrOffTheWindowAreIgnored)
{
    DesktopWindow &desktop = DesktopWindow::instance();
    runTask(desktop.init(&window));
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // Each row holds x, y, width, height and the pixel ratio. A ratio of 0 is refused along with
    // infinite values and those that are not numbers.
    const std::array<std::array<qreal, 5>, 7> ignored = {{
        {nan, 0, 46, 32, 1},
        {1154, -inf, 46, 32, 1},
        {1154, 0, inf, 32, 1},
        {1154, 0, 46, 32, nan},
        {1154, 0, 46, 32, 0},
        {5000, 0, 46, 32, 1},      // right of the window
        {-1e300, -1e300, 46, 32, 1}, // far above and left of it
    }};
    for (const auto &r : ignored)
        desktop.reportMaximizeButton(r[0], r[1], r[2], r[3], r[4]);
    EXPECT_TRUE(host.sent.isEmpty());
    // A good report after the bad ones still goes out, so ignoring them leaves nothing behind that
    // blocks the next.
    desktop.reportMaximizeButton(1154, 0, 46, 32, 1);
    ASSERT_EQ(host.sent.size(), 1);
    EXPECT_EQ(host.sent[0].second.args.toMap().value(QLatin1String("x")).toDouble(), 1154.0);

    // Edges are held within ±1000000000. The left edge lies far below that and the right one,
    // 9e300 before scaling, far above, so the width is 2000000000, which still fits into an int;
    // the height is 32 × 2. On the next line an edge that is not a number becomes 0.
    EXPECT_EQ(DesktopWindow::physicalRect(QRectF(-1e300, 0, 1e301, 32), 2), QRect(QPoint(-1000000000, 0), QSize(2000000000, 64)));
    EXPECT_EQ(DesktopWindow::physicalRect(QRectF(nan, 0, 46, 32), 1).left(), 0);
}

// All steps write into one list, so their order is checked as well as the fact that they ran. The
// database must not be closed while players may still be stopping, and the window goes last.
TEST_F(DesktopWindowTest, CloseReleasesPlayersAtMostTwoSecondsThenClosesTheDatabaseThenTheWindow)
{
    LogCapture log;
    DesktopWindow &desktop = DesktopWindow::instance();
    QStringList order;
    // A stuck audio back end: its release finishes only when the test ends.
    QObject stuck;
    desktop.setReleasePlayers(QStringLiteral("speech"), [&order, &stuck]() -> QCoro::Task<> {
        order << QStringLiteral("release");
        // An hour on the fake clock, which this test moves by two seconds in total, so the wait
        // cannot end by itself.
        auto never = AppScope::instance().clock().delay(std::chrono::hours(1), &stuck);
        co_await never;
    });
    // Another player is released beside it, not after it; one taken back is not.
    bool otherReleased = false;
    desktop.setReleasePlayers(QStringLiteral("audiobook"), [&otherReleased]() -> QCoro::Task<> {
        otherReleased = true;
        co_return;
    });
    // Setting an empty function under the same name removes the entry. If it were run after all,
    // its exception text would be expected in the log, which is checked at the end.
    desktop.setReleasePlayers(QStringLiteral("gone"), []() -> QCoro::Task<> { throw std::runtime_error("taken back"); });
    desktop.setReleasePlayers(QStringLiteral("gone"), {});
    desktop.setCloseDatabase([&order]() -> QCoro::Task<> {
        order << QStringLiteral("database");
        co_return;
    });
    runTask(desktop.init(&window));
    window.show();
    QObject::connect(&desktop, &DesktopWindow::closed, [&] { order << QStringLiteral("window"); });

    desktop.close();
    desktop.close(); // a second request while the sequence runs changes nothing
    // The window stays up while the sequence runs. The release has started before close returns,
    // but the database has not been touched.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(order, QStringList{"release"});
    // The host hears at once that the run is ending (once), so later starts go to the next copy.
    const auto quitting = std::count_if(host.sent.cbegin(), host.sent.cend(), [](const auto &call) {
        return call.first == QLatin1String("velmora/app_links") && call.second.method == QLatin1String("quitting");
    });
    EXPECT_EQ(quitting, 1);
    EXPECT_TRUE(otherReleased);
    // One millisecond short of the limit nothing has moved on; the next one ends the wait, and the
    // remaining steps follow within that advance.
    clock->advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(order, QStringList{"release"});
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(order, (QStringList{"release", "database", "window"}));
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    // Players that do not stop are noted in the log and do not keep the window open.
    EXPECT_TRUE(log.contains(QStringLiteral("[DesktopWindow] releasing players on close: the players did not stop")));
    EXPECT_FALSE(log.contains(QStringLiteral("taken back")));
}

TEST_F(DesktopWindowTest, ACloseWhoseStepsFinishAtOnceStillClosesTheWindow)
{
    DesktopWindow::instance().setReleasePlayers(QStringLiteral("speech"), []() -> QCoro::Task<> { co_return; });
    runTask(DesktopWindow::instance().init(&window));
    window.show();
    // Closing the window itself starts the same sequence as desktop.close(). The window is still
    // visible right after the call even though no step has to wait, and it goes shortly after by
    // itself.
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(clock->pendingDelays(), 0) << "no time-out is left waiting behind players that stopped";
}

} // namespace
