#pragma once

#include <QImage>

#include "features/cultivation/domain/progress_view.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class MotionGate;

// The geometry of the rank orb and the glow bar, apart from their painting so the rules can be checked.
namespace OrbGeometry {
// The core's diameter: 72 % of the side for the compact orb, 42 % for the detailed one.
double coreDiameter(double size, bool detailed);
// Dashes of a ring of radius `radius`: one per dash and gap, at least 8 and at most 400.
int dashCount(double radius, double dash, double gap);
// The level ring's sweep in radians: the levels done and the fraction of the current one, of nine.
double levelSweep(int level, double progress);
// 0.5 when still, else a pulse every `period` of the clock's cycles.
double pulse(double t, double cyclesPerLoop, bool still);
double glyphFontSize(ProgressStyle style, double core, const QString &glyph);

struct Mote {
    double opacity = 0;
    QPointF offset; // from the centre, in pixels
    double size = 0;
};
Mote mote(int index, double t, double outerRadius);
// How far from the centre the orb of side `size` paints anything, in pixels (the edge's antialiasing included):
// the glow, the rings, the spark's and the motes' blurs, the halo and, with `burst`, the rays. Its painted item
// needs this much and no more: every pixel of it is drawn again at each of the orb's frames.
double paintedReach(double size, bool detailed, bool burst);
} // namespace OrbGeometry

namespace GlowBarGeometry {
struct Shape {
    double fillWidth = 0;
    // The head's left edge, none at 0, at 1 and in e-ink mode.
    std::optional<double> headLeft;
    // The sheen's shift in fill widths, none while still or with nothing filled.
    std::optional<double> sheenShift;
    double headPulse = 0.5;
};
Shape of(double width, double value, double height, double t, bool animate, bool eink);
} // namespace GlowBarGeometry

// A repeating clock over a period: its value runs 0..1 and wraps, ticking `tick` every `framesPerTick` beats of
// the ambient ticker while it runs and its item is on screen; stopping keeps the value it reached. It runs only while its
// item's owner asks for it and the motion clock lets the item move (shown, uncovered, window exposed, someone
// there); held, it keeps its value too.
class LoopClock : public QObject
{
    Q_OBJECT
public:
    LoopClock(double periodMs, int framesPerTick, QQuickItem *item);
    ~LoopClock() override;
    double value() const;
    void setValue(double t);
    // Asks for it to run or stop; the value carries on from where it stopped.
    void run(bool on);
    // How many ambient beats pass between two ticks (at least one).
    void setFramesPerTick(int frames);
    int framesPerTick() const { return m_framesPerTick; }
    bool running() const { return m_listening; }

signals:
    void tick();

private:
    void apply();

    double m_periodMs;
    int m_framesPerTick;
    QQuickItem *m_item;
    double m_start = 0;
    bool m_wanted = false;
    MotionGate *m_gate;
    QElapsedTimer m_elapsed;
    bool m_listening = false;
    int m_beats = 0;
};

// A stroked arc under a normal blur, drawn apart at the painter's own pixel size and kept between frames until
// what it is drawn for changes (a pulse only changes the opacity it is laid on with).
struct BlurredStrokeCache {
    struct Key {
        double radius = 0, stroke = 0, sigma = 0;
        int start16 = 0, span16 = 0;
        QRgb color = 0;
        int cap = 0;
        double scale = 0;
        bool operator==(const Key &) const = default;
    };
    // The arc of `radius` around `c` from `start16` over `span16` (sixteenths of a degree, Qt's arc units).
    void paint(QPainter *p, QPointF c, double radius, double stroke, double sigma, const QColor &color, int start16,
               int span16, Qt::PenCapStyle cap, double opacity = 1);

    Key key;
    QImage image;
};

// A glowing sphere in a rank's colours with its glyph: compact (one dotted ring with a spark) without a level,
// detailed (level ring, beads, motes) with one, and with `burst` the rank-up rays and rings. Still in e-ink
// mode (flat, text and background colours only) and with reduced motion.
class RankOrb : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rank MEMBER m_rank NOTIFY changed)
    Q_PROPERTY(QString style READ styleName WRITE setStyleName NOTIFY changed)
    // 0: the compact orb; 1..9: the detailed orb at that level.
    Q_PROPERTY(int level MEMBER m_level NOTIFY changed)
    Q_PROPERTY(double progress MEMBER m_progress NOTIFY changed)
    Q_PROPERTY(bool burst MEMBER m_burst NOTIFY changed)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY changed)
    Q_PROPERTY(bool reduceMotion MEMBER m_reduceMotion NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_text NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER m_border NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor MEMBER m_background NOTIFY changed)
    Q_PROPERTY(QString glyphFamily MEMBER m_serif NOTIFY changed)
    // The orb's side, centred in the item; the item may be larger so the glow and the burst have room. 0: the
    // item's shorter side.
    Q_PROPERTY(double orbSize MEMBER m_orbSize NOTIFY changed)
    // The clock's value, 0..1 over 48 s; set it to draw a fixed frame.
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChanged)
    // The side of the square around the centre that holds everything the orb of `orbSize` paints.
    Q_PROPERTY(double paintedSide READ paintedSide NOTIFY changed)
public:
    explicit RankOrb(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString styleName() const { return progressStyleName(m_style); }
    void setStyleName(const QString &name);
    double phase() const { return m_clock.value(); }
    void setPhase(double t);
    bool still() const { return m_eink || m_reduceMotion; }
    bool running() const { return m_clock.running(); }
    double paintedSide() const;
    // Ambient beats between two frames of the bursting orb.
    static constexpr int kBurstBeatsPerStep = 2;

signals:
    void changed();
    void phaseChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void syncClock();
    void paintFlat(QPainter *p, QPointF c, double R, double r);
    void paintGlyph(QPainter *p, QPointF c, double r, const QColor &color);
    void paintDashedRing(QPainter *p, QPointF c, double rho, double phi, double dash, double gap, double alpha, bool diamonds);
    void paintLevelRing(QPainter *p, QPointF c, double L);
    void paintBurst(QPainter *p, QPointF c, double R, double t);

    int m_rank = 1;
    ProgressStyle m_style = ProgressStyle::journey;
    int m_level = 0;
    double m_progress = 0;
    bool m_burst = false;
    bool m_eink = false;
    bool m_reduceMotion = false;
    QColor m_text{0xED, 0xEA, 0xE3};
    QColor m_border{0xED, 0xEA, 0xE3, 36};
    QColor m_background{0x0E, 0x0E, 0x10};
    QString m_serif;
    double m_orbSize = 0;
    LoopClock m_clock;
    BlurredStrokeCache m_sweepGlow;
};

// The thin bar of the current level in a rank's colours, with a sheen crossing it and a pulsing head; a solid
// text-coloured fill in e-ink mode. Its own height is 1.8 times the bar's.
class ProgressGlowBar : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rank MEMBER m_rank NOTIFY changed)
    Q_PROPERTY(double value MEMBER m_value NOTIFY changed)
    Q_PROPERTY(double barHeight READ barHeight WRITE setBarHeight NOTIFY changed)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY changed)
    Q_PROPERTY(bool reduceMotion MEMBER m_reduceMotion NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_text NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER m_border NOTIFY changed)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY changed)
public:
    explicit ProgressGlowBar(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    double barHeight() const { return m_height; }
    void setBarHeight(double height);
    double phase() const { return m_clock.value(); }
    void setPhase(double t);
    bool running() const { return m_clock.running(); }

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void syncClock();

    int m_rank = 1;
    double m_value = 0;
    double m_height = 6;
    bool m_eink = false;
    bool m_reduceMotion = false;
    QColor m_text, m_border;
    LoopClock m_clock;
};

// The hairline ring of an author's avatar in the rank's colour: faint at rank 1, fuller from rank 2, 4 and 7,
// and from rank 7 a glint lapping it every 7 s (none in e-ink mode or with reduced motion).
class AuthorRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rank MEMBER m_rank NOTIFY changed)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY changed)
    Q_PROPERTY(bool reduceMotion MEMBER m_reduceMotion NOTIFY changed)
    Q_PROPERTY(QColor onSurface MEMBER m_onSurface NOTIFY changed)
    Q_PROPERTY(bool glint READ glint NOTIFY changed)
public:
    explicit AuthorRing(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    bool glint() const { return m_rank >= 7 && !m_eink && !m_reduceMotion; }
    // The ring's colour and stroke for a rank.
    static QColor ringColor(int rank, bool eink, const QColor &onSurface);
    static double strokeFor(int rank) { return rank >= 7 ? 1.5 : 1.0; }

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void syncClock();

    int m_rank = 1;
    bool m_eink = false;
    bool m_reduceMotion = false;
    QColor m_onSurface;
    LoopClock m_clock;
};

// The aura around the user's own avatar: a glow, a ring with a halo, nine level beads, from rank 3 a dotted outer
// ring, from rank 4 a comet on the ring and from rank 5 sparks; in e-ink mode a plain ring with outlined beads.
// The item is 1.44 times the avatar's size (`avatarSize`).
class RankAuraRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rank MEMBER m_rank NOTIFY changed)
    Q_PROPERTY(int level MEMBER m_level NOTIFY changed)
    Q_PROPERTY(double avatarSize MEMBER m_size NOTIFY changed)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY changed)
    Q_PROPERTY(bool reduceMotion MEMBER m_reduceMotion NOTIFY changed)
    Q_PROPERTY(QColor onSurface MEMBER m_onSurface NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor MEMBER m_background NOTIFY changed)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY changed)
public:
    explicit RankAuraRing(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    double phase() const { return m_clock.value(); }
    void setPhase(double t);
    bool still() const { return m_eink || m_reduceMotion; }
    // Sparks on the outer ring: none below rank 5, two to rank 7, three above.
    static int sparkCount(int rank) { return rank < 5 ? 0 : rank <= 7 ? 2 : 3; }

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void syncClock();

    int m_rank = 1;
    int m_level = 1;
    double m_size = 64;
    bool m_eink = false;
    bool m_reduceMotion = false;
    QColor m_onSurface, m_background;
    LoopClock m_clock;
    BlurredStrokeCache m_halo;
};

// A circle of `radius` in `color` blurred by `sigma`, drawn as a radial fade (the painter has no blur).
void paintBlurredCircle(QPainter *painter, QPointF centre, double radius, double sigma, const QColor &color);
