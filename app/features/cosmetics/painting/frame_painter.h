#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// Where pre-rendered animation steps of frames come from: the process-wide sprite cache implements it. `sprite`
// answers image number `step` of the set under `key` (`steps` square images of `side` device pixels), calling
// `draw` to record a missing step; a null image when the set does not fit or the step is out of range. The
// image stays owned by the source and is drawn in the same paint.
class FrameSpriteSource
{
public:
    virtual ~FrameSpriteSource() = default;
    virtual QImage sprite(const QString &key, int step, int steps, int side,
                          const std::function<void(QPainter &)> &draw) = 0;
};

// One avatar frame, painted procedurally in a 100-unit design square centred in the paint area and scaled to
// its shorter side. A moving frame is a function of a phase t in 0..1; with sprite steps it is drawn from a
// pre-rendered step instead of as vector art.
class CosmeticFramePainter
{
public:
    using Phase = std::function<std::optional<double>()>;

    CosmeticFramePainter(QString frameId, bool dark, bool eInk, bool still, Phase phase, int spriteSteps,
                         double pixelRatio);

    void paint(QPainter &canvas, const QSizeF &size);
    // `samePhase` says whether the old painter's phase callback is the same one (callbacks have no equality).
    bool shouldRepaint(const CosmeticFramePainter &old, bool samePhase) const;

    static bool knows(const QString &frameId);
    static bool moves(const QString &frameId);
    static double discInset(const QString &frameId);
    static int spriteStep(int steps, double t);
    static const QStringList &frameIds();

    // The sprite source every painter draws from; none (the default) draws every paint as vector art.
    static void setSpriteSource(FrameSpriteSource *source);
    static FrameSpriteSource *spriteSource();

    const QString &frameId() const { return m_frameId; }

private:
    enum class Metal { bronze, silver, gold, verdigris, brass, steel, staff, teal, red, rose };
    enum class Pip { bulb, magnifier, book, flask, diamond, shield, star, blossom, one };
    struct _Seal {
        Metal metal;
        Pip pip;
        bool glint;
        bool laurel;
    };
    static const std::vector<std::pair<QString, _Seal>> &sealTable();
    static const _Seal *sealFor(const QString &frameId);

    bool _paintSprite(QPainter &canvas, int step, double s);
    void _paintAt(QPainter &canvas, const QSizeF &size, std::optional<double> t);
    void _draw();

    // Shared primitives, in design units about the current origin.
    QColor ink(QColor c) const;
    QBrush _fill(QColor c) const;
    QPen _stroke(QColor c, double width) const;
    void _ring(QColor c, double radius, double width);
    void _glow(QPointF centre, QColor c, double radius, double strength);
    double _twinkle(double offset) const;
    double _pulse() const;
    double _turn() const;
    static QPointF _polar(double radius, double angle);
    void _at(QPointF point, const std::function<void()> &draw, double rotation = 0, double scale = 1);
    void _sweepRing(const std::vector<QColor> &colours, double radius, double width, double rotate = 0,
                    const std::vector<double> &stops = {});
    void _glint(QColor c, double radius, double width, double len = 60);
    void _dashedRing(QColor c, double radius, double width, int dashes = 40);
    void _dots(int count, QColor c, double radius, double dotRadius);
    std::optional<std::pair<double, double>> _particle(double seed, double speed = 1) const;
    double _phasePulse(double delay) const;
    double _sway(double amplitude, double delay = 0) const;
    static QPainterPath _star(double outer, double inner);
    void disc(QPointF centre, double radius, QColor c);
    double t0() const { return _t.value_or(0); }

    // Shared by the seasonal and seal frames.
    void _flower5(QPointF centre, QColor petal, QColor heart, double pulse = 0, double scale = 1);
    void _mai(QPointF centre, QColor c, double pulse = 0, double scale = 1);
    void _burst(QPointF centre, QColor c, double size, double seed);

    // Ring frames.
    void _eclipse();
    void _frost();
    void _armillary();
    void _ember();
    void _aurora();
    void _holo();
    void _gilded();
    // Seasonal frames.
    void _autumn();
    void _diwali();
    void _halloween();
    void _midAutumn();
    void _summer();
    void _hanami();
    void _easter();
    void _valentine();
    void _tet();
    void _newYear();
    void _xmas();
    void _fourSeasons();
    // Book and ornament frames.
    void _starfield();
    void _pages();
    void _lantern();
    void _quill();
    void _ink();
    void _pearls();
    void _ivy();
    void _bookmark();
    void _paper();
    // Seals.
    void _sealFrame(const _Seal &seal);
    void _pipSign(Pip pip, Metal metal);
    void _laurel();

    QString m_frameId;
    bool m_dark;
    bool m_eInk;
    bool m_still;
    Phase m_phase;
    int m_spriteSteps;
    double m_pixelRatio;

    // Per-paint state, meaningful only during a drawing pass.
    QPainter *_c = nullptr;
    std::optional<double> _t;
    double _min = 0.9;
    bool _small = false;
};

// The shared shape paths, built once.
const QPainterPath &frameLeafPath();
