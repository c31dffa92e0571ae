#pragma once

#include "features/reader/screen/window_event_watch.h"

#include "features/reader/domain/two_finger_tracker.h"
#include "core/platform/clock_timer.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QTouchEvent;
class QNativeGestureEvent;

// The reader's two-finger layer over the reading surface. It sees every touch point of its window (it only
// looks until a pair forms), feeds them to the tracker, and turns what the tracker reports into commands: a
// two-finger tap, a pinch that previews the text size live and stores it at the lift, and a vertical swipe
// that steps the screen brightness or changes chapter. When two fingers pair it takes both points as their
// exclusive grabber, so the surface's own taps, turns and scrolls lose them; a single finger reaches the
// surface as before. A touchpad's pinch (the platform's zoom gesture) takes the same pinch path.
class ReaderTwoFingerGestures : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pinchEnabled READ pinchEnabled WRITE setPinchEnabled NOTIFY inputsChanged)
    // "off", "brightness" or "chapter".
    Q_PROPERTY(QString swipeAction READ swipeAction WRITE setSwipeAction NOTIFY inputsChanged)
    // Whether a two-finger tap does anything.
    Q_PROPERTY(bool tapEnabled READ tapEnabled WRITE setTapEnabled NOTIFY inputsChanged)
    // The stored text size.
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY inputsChanged)
    // On the e-ink theme the text keeps its size until the lift (no live preview).
    Q_PROPERTY(bool eink READ eink WRITE setEink NOTIFY inputsChanged)
    Q_PROPERTY(bool on READ on NOTIFY inputsChanged)
    // The size the surface shows in place of the stored one; 0 for none.
    Q_PROPERTY(double previewSize READ previewSize NOTIFY previewChanged)
    // The pill in the middle: "" (none), "brightness" or "size", its whole number and its shown text.
    Q_PROPERTY(QString hudKind READ hudKind NOTIFY hudChanged)
    Q_PROPERTY(int hudNumber READ hudNumber NOTIFY hudChanged)
    Q_PROPERTY(QString hudText READ hudText NOTIFY hudChanged)
public:
    static constexpr int kCommitMs = 800;
    static constexpr int kFadeMs = 700;
    static constexpr double kChapterTravel = 60;

    explicit ReaderTwoFingerGestures(QQuickItem *parent = nullptr);
    ~ReaderTwoFingerGestures() override;

    // Test seams: the clock of the timers, the screen brightness (else ReaderBrightness) and the height the
    // brightness travel is measured against (else the window's).
    void setClock(Clock *clock) { m_clock = clock; }
    std::function<std::optional<double>()> readBrightness;
    std::function<void(double)> writeBrightness;
    std::optional<double> screenHeight;

    bool pinchEnabled() const { return m_pinch; }
    void setPinchEnabled(bool on);
    QString swipeAction() const { return m_swipeAction; }
    void setSwipeAction(const QString &action);
    bool tapEnabled() const { return m_tap; }
    void setTapEnabled(bool on);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    bool eink() const { return m_eink; }
    void setEink(bool on);
    bool on() const { return m_pinch || swipeOn() || m_tap; }
    double previewSize() const { return m_preview.value_or(0); }
    QString hudKind() const;
    int hudNumber() const;
    QString hudText() const;

    // The pointer steps, in this item's coordinates with microsecond stamps (the window's touches come here).
    void pointerDown(int id, QPointF at, qint64 us);
    void pointerMove(int id, QPointF at);
    void pointerUp(int id, qint64 us);
    void pointerCancel(int id);
    // A touchpad pinch: begin, the scale change of each step, end.
    void zoomBegin();
    void zoomStep(double delta);
    void zoomEnd();
    const ReaderTwoFingerTracker &tracker() const { return m_tracker; }

signals:
    void inputsChanged();
    void previewChanged();
    void hudChanged();
    // A pair formed (the screen drops a chapter swipe under way), and the pair ended.
    void pairStarted();
    void pairEnded();
    void tapped();
    void fontSizeCommitted(double size);
    // true for the next chapter.
    void chapterRequested(bool next);

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    struct Hud {
        bool brightness = false;
        double value = 0;
    };
    bool swipeOn() const { return m_swipeAction != QLatin1String("off") && !m_swipeAction.isEmpty(); }
    Clock &clock() const;
    void feed(QTouchEvent *event);
    void onPinchStep();
    void onBrightnessStep();
    void commitSize(double size);
    void fadeHud();
    void reset();
    void setPreview(std::optional<double> size);
    void setHud(std::optional<Hud> hud);

    bool m_pinch = false;
    QString m_swipeAction = QStringLiteral("off");
    bool m_tap = false;
    double m_fontSize = 18;
    bool m_eink = false;

    ReaderTwoFingerTracker m_tracker;
    std::optional<double> m_preview;
    std::optional<Hud> m_hud;
    std::optional<double> m_pending;
    std::optional<double> m_startBrightness;
    std::optional<double> m_lastBrightness;
    bool m_brightnessTouched = false;
    bool m_grabbed = false;
    std::optional<double> m_zoomRatio;
    ClockTimer m_commit;
    ClockTimer m_fade;
    Clock *m_clock = nullptr;
    WindowEventWatch m_watch{this};
};
