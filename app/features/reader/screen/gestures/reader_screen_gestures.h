#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQuickItem;
struct ReaderChapterState;
struct ReaderPrefs;

// The reading area's gestures: the chapter swipe of the continuous reader with its hint, the touches the
// window sees (two pressed together are a two-finger touch, which cancels the swipe), and the two-finger
// tap, swipe and pinch the reading surface reports. The screen lends the shown chapter, the preferences and
// the actions a gesture runs, so every rule runs in tests without a screen.
class ReaderScreenGestures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its gestures")
    // The chapter swipe's hint while a swipe is under way: direction, progress, canGo, armed, targetChapter.
    Q_PROPERTY(QVariantMap swipeHint READ swipeHint NOTIFY swipeHintChanged)
    // What the two-finger detector is given: pinch, swipeAction, tapAction (off with a screen reader),
    // fontSize, haptics.
    Q_PROPERTY(QVariantMap twoFingerSettings READ twoFingerSettings NOTIFY twoFingerSettingsChanged)

public:
    struct Host {
        std::function<const ReaderChapterState *()> state;
        std::function<const ReaderPrefs &()> prefs;
        std::function<bool()> screenReader;
        // Opens a chapter at its start.
        std::function<void(int)> openChapter;
        std::function<void()> pointerActivity;
        std::function<void()> speak;
        std::function<void()> toggleToolbars;
        std::function<bool(const QString &)> runAction;
        std::function<void(double)> writeFontSize;
    };
    explicit ReaderScreenGestures(Host host, QObject *parent = nullptr);

    QVariantMap swipeHint() const { return m_swipeHint; }
    QVariantMap twoFingerSettings() const;

    // Chapter swipe (continuous mode) and pointer tracking.
    Q_INVOKABLE void dragStart(double x, double width);
    Q_INVOKABLE void dragUpdate(double dx, double dy);
    Q_INVOKABLE void dragEnd(double velocity);
    Q_INVOKABLE void dragCancel();
    Q_INVOKABLE void pointerDown(int id, double timeMs);
    Q_INVOKABLE void pointerUp(int id);
    // Every touch over the window reaches pointerDown/pointerUp (watched, never taken).
    Q_INVOKABLE void watchPointers(QQuickItem *area);

    // Two-finger gestures reported by the reading surface. A two-finger touch cancels the chapter swipe; the
    // tap runs `twoFingerTapAction`, a vertical swipe changes chapter when `twoFingerSwipeAction` is "chapter",
    // and a pinch stores the size it ended at when `pinchFontSize` is on. With a screen reader all do nothing.
    Q_INVOKABLE void twoFingerStarted();
    Q_INVOKABLE void twoFingerEnded();
    Q_INVOKABLE bool twoFingerTap();
    Q_INVOKABLE bool twoFingerSwipe(bool towardsNext);
    Q_INVOKABLE bool pinchFontSize(double size);

signals:
    void swipeHintChanged();
    void twoFingerSettingsChanged();
    // A chapter swipe crossed the point where letting go changes chapter.
    void selectionHaptic();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resetSwipe();
    void setSwipeHint(QVariantMap hint);

    Host m_host;
    std::optional<QPointF> m_swipeStart;
    double m_swipeDx = 0;
    double m_swipeDy = 0;
    bool m_swipeArmed = false;
    bool m_multiTouch = false;
    QHash<int, double> m_pointerDownTimes;
    QVariantMap m_swipeHint;
};
