#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppScope;
class QQmlEngine;
class QJSEngine;
class QWindow;

// The application's one controller of its top-level window: minimum size, the bounds the user left it with,
// the caption actions, the close sequence, and the application's end of the caption channel.
//
// Every close request (the caption button, the keyboard, the host's SIGTERM path) runs the close sequence:
// the audio players are released (at most 2 s), the database is closed, then the window closes, which ends
// the host's event loop.
class DesktopWindow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(bool captionHover READ captionHover NOTIFY captionButtonStateChanged)
    Q_PROPERTY(bool captionPressed READ captionPressed NOTIFY captionButtonStateChanged)
    Q_PROPERTY(int titleStripHeight READ currentTitleStripHeight NOTIFY fullScreenChanged)
public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kSaveDelayMs = 600;
    static constexpr int kReleasePlayersBoundMs = 2000;
    static inline const QString kBoundsKey = QStringLiteral("desktop_window_bounds_v1");

    ~DesktopWindow() override;
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<DesktopWindow> create(AppScope &);
    static DesktopWindow &instance();
    static DesktopWindow *create(QQmlEngine *, QJSEngine *);

    // Shapes `window`: minimum size, saved bounds (when at least partly on a screen), state, close interception.
    // Awaited by the start-up; a failure is logged as "[DesktopWindow] init failed: ..." and leaves
    // `initialized` false.
    QCoro::Task<> init(QWindow *window);

    // The close sequence's steps that other areas provide: releasing every audio player (each area's under its
    // own name, all at once, together bounded to 2 s here; an empty function takes one back) and closing the
    // database. Unset steps are skipped.
    void setReleasePlayers(const QString &player, std::function<QCoro::Task<>()> release);
    void setCloseDatabase(std::function<QCoro::Task<>()> close);

    bool fullScreen() const { return m_fullScreen; }
    bool maximized() const { return m_maximized; }
    bool initialized() const { return m_initialized; }
    bool captionHover() const { return m_captionHover; }
    bool captionPressed() const { return m_captionPressed; }
    QString title() const { return m_title; }

    // 0 in full screen, else 32 logical pixels.
    static int titleStripHeight(bool fullScreen) { return fullScreen ? 0 : 32; }
    int currentTitleStripHeight() const { return titleStripHeight(m_fullScreen); }

    // Trimmed; empty or none gives "Velmora". Applied only when initialised and different from the last one.
    void setTitle(const std::optional<QString> &title);
    Q_INVOKABLE void setTitleText(const QString &title) { setTitle(title); }

    // Caption actions; each does nothing before `init` has finished. With no window manager to ask (a bare X
    // server), maximising fills the screen's available geometry and full screen its whole geometry, and the
    // window returns to its normal bounds from either; otherwise the window manager is asked.
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void toggleMaximized();
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void close();
    // The system's window move and resize, started from the title strip and the border grips.
    Q_INVOKABLE void startMove();
    Q_INVOKABLE void startResize(int edges);

    // The custom maximise button in physical pixels relative to the view, or none to turn the host's
    // hit-testing off. Sent only when it differs from the last one sent.
    void setMaximizeButtonRect(const std::optional<QRect> &rect);
    // QML: the button's logical rectangle in the view and the view's pixel ratio.
    Q_INVOKABLE void reportMaximizeButton(qreal x, qreal y, qreal width, qreal height, qreal ratio);
    Q_INVOKABLE void withdrawMaximizeButton() { setMaximizeButtonRect(std::nullopt); }
    // Each edge times `ratio`, rounded half away from zero.
    static QRect physicalRect(const QRectF &logical, qreal ratio);

    // The saved bounds, when valid: a JSON object with numeric "x", "y", "w", "h", at least 420 × 600.
    static std::optional<QRectF> decodeBounds(const QString &stored);
    // {"x":..,"y":..,"w":..,"h":..} with every value written as a floating-point number (1200.0).
    static QString encodeBounds(const QRectF &bounds);
    // True when `bounds` shows at least partly on one of the screens.
    static bool isOnSomeScreen(const QRectF &bounds);

    bool closing() const { return m_closing; }
    // Every player lets go of its media at once (each saves its place as it goes), within
    // kReleasePlayersBoundMs: the close sequence's first step, and the first step of a run whose display went.
    QCoro::Task<> releasePlayersBounded();

    // Whether a window manager answers for the window's state: on X11 the root window names one
    // (_NET_SUPPORTING_WM_CHECK); other platforms always have their compositor or draw the state themselves.
    static bool windowManagerPresent();
    // Replaces the check (tests); an empty function restores it.
    void setWindowManagerCheck(std::function<bool()> check) { m_windowManagerCheck = std::move(check); }

signals:
    void fullScreenChanged();
    void maximizedChanged();
    void initializedChanged();
    void captionButtonStateChanged();
    // The close sequence has run; the window is closing.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopWindow();
    QCoro::Task<> saveBoundsLater(quint64 generation);
    QCoro::Task<> runCloseSequence();
    void scheduleSaveBounds();
    void followWindowState();
    enum class Fill { none, maximized, fullScreen };
    // Without a window manager: the window's geometry set to fill the screen, or back to its normal bounds.
    void fillScreen(Fill fill);
    bool hasWindowManager() const;
    void setCaptionState(bool hover, bool pressed);
    void keep(QCoro::Task<> task);

    QPointer<QWindow> m_window;
    bool m_fullScreen = false;
    bool m_maximized = false;
    bool m_initialized = false;
    bool m_captionHover = false;
    bool m_captionPressed = false;
    bool m_captionHandlerInstalled = false;
    std::optional<QRect> m_lastButtonRect;
    quint64 m_saveGeneration = 0;
    QString m_title = QStringLiteral("Velmora");
    bool m_closing = false;
    bool m_allowClose = false;
    Fill m_fill = Fill::none;
    QRect m_normalGeometry;
    std::function<bool()> m_windowManagerCheck;
    QMap<QString, std::function<QCoro::Task<>()>> m_releasePlayers;
    std::function<QCoro::Task<>()> m_closeDatabase;
    std::vector<QCoro::Task<>> m_tasks;
};
