#pragma once

#include "features/reader/surfaces/curl/page_curl_geometry.h"

#include <QEasingCurve>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class QQuickWindow;

struct CurlTurn {
    bool forward = true;
    int sheet = 0; // the earlier of the two sheets involved
    bool operator==(const CurlTurn &o) const = default;
};

// One page-curl turn, independent of what the pages show: the turning sheet, the grabbed corner, the fold,
// and how the turn settles after a release or when it is played without a finger. Time comes from `advance`
// (the owner's frame clock; a 16 ms timer drives it when no window is attached).
class PageCurlController : public QObject
{
    Q_OBJECT
public:
    using SettleCallback = std::function<void(int settledSheet)>;
    explicit PageCurlController(SettleCallback onSettled, QObject *parent = nullptr);
    ~PageCurlController() override;

    // Drive the animation from this window's frames instead of the fallback timer (nullptr: timer).
    void setFrameSource(QQuickWindow *window);
    void setSettleCallback(SettleCallback cb) { m_onSettled = std::move(cb); }

    void begin(bool forward, int sheet, QSizeF leaf, double leafLeft, double grabY,
               std::optional<bool> startGone = {});
    void dragTo(QPointF corner);
    void release(bool complete);
    void animate(bool forward, int sheet, QSizeF leaf, double leafLeft, double grabY,
                 std::optional<bool> startGone = {});
    void finishNow();
    void abort();
    // Moves a running settle animation on by `ms` milliseconds.
    void advance(double ms);

    bool active() const { return m_turn.has_value(); }
    bool settling() const { return m_settling; }
    std::optional<CurlTurn> turn() const { return m_turn; }
    double progress() const { return curlProgress(m_leaf, m_corner); }
    bool isTurning(int sheet) const { return m_turn && m_turn->sheet == sheet; }
    bool isBeneath(int sheet) const { return m_leafLeft > 0 && m_turn && m_turn->sheet == sheet - 1; }
    QSizeF leafSize() const { return m_leaf; }
    double leafLeft() const { return m_leafLeft; }
    QPointF anchor() const { return m_anchor; }
    QPointF corner() const { return m_corner; }
    std::optional<CurlFold> fold() const { return m_fold; }
    int durationMs() const { return m_durationMs; }
    bool hasBackImage() const { return !m_backImage.isNull(); }
    const QImage &backImage() const { return m_backImage; }
    // Keeps a shallow copy (shared pixels) of the image under a spread's turning leaf.
    void offerBackImage(const QImage &image) { m_backImage = image; }

signals:
    void changed();     // corner, fold, or a turn ended
    void turnChanged(); // a turn started or ended

private:
    void setCorner(QPointF wanted);
    void settle(const QEasingCurve &curve, std::function<int(double)> durationFor, bool complete, double lift);
    void finish();
    void clear();
    void startTicking();
    void stopTicking();

    SettleCallback m_onSettled;
    std::optional<CurlTurn> m_turn;
    QSizeF m_leaf;
    double m_leafLeft = 0;
    QImage m_backImage;
    QPointF m_anchor;
    QPointF m_corner;
    std::optional<CurlFold> m_fold;
    bool m_settling = false;
    bool m_completes = false;
    QPointF m_from;
    QPointF m_to;
    double m_lift = 0;
    QEasingCurve m_curve = QEasingCurve::Linear;
    int m_durationMs = 0;
    double m_elapsedMs = 0;
    QTimer m_timer;
    QQuickWindow *m_window = nullptr;
    QMetaObject::Connection m_frameConnection;
    qint64 m_lastFrameMs = -1;
};
