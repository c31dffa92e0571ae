#include "shared/components/ondrel_mascot_item.h"

#include "shared/components/ambient_ticker.h"

#include "shared/components/motion_clock.h"

#include "shared/components/image_blur.h"
#include "shared/components/mascot_motion.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

struct Measures {
    double glyphStroke, mouthStroke, lidStroke, eyeR, pupilR, leftEyeX;
    bool catchLight, details; // details: blush and extras
};

Measures measuresFor(MascotSizeClass c)
{
    switch (c) {
    case MascotSizeClass::tiny:
        return {3.2, 6, 3.4, 5.2, 3.6, 41.5, false, false};
    case MascotSizeClass::small:
        return {1.8, 3, 2.6, 4.3, 2.9, 41.2, true, true};
    case MascotSizeClass::large:
        break;
    }
    return {1.1, 1.6, 2.0, 3.6, 2.3, 41.2, true, true};
}

constexpr double kRightEyeX = 52.4;
const QColor kEyeWhite = QColor::fromRgba(0xFFF6E3C0);
const QColor kPupil = QColor::fromRgba(0xFF1A1714);
const QColor kBlush = QColor::fromRgba(0xFFE58C7A);
const QColor kHeart = QColor::fromRgba(0xFFF2A08F);
const QColor kDots = QColor::fromRgba(0xFFE8C896);
const QColor kSparkle = QColor::fromRgba(0xFFFBE9C4);
const QColor kSweat = QColor::fromRgba(0xFFBFD8E8);
const QColor kShimmer = QColor::fromRgba(0x8CFFF8EA);

QBrush bodyBrush()
{
    QLinearGradient g(QPointF(30, 15), QPointF(70, 85));
    g.setColorAt(0, QColor::fromRgba(0xFFFBE9C4));
    g.setColorAt(0.45, QColor::fromRgba(0xFFDDAE6C));
    g.setColorAt(1, QColor::fromRgba(0xFFB48048));
    return QBrush(g);
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(std::clamp(c.alphaF() * a, 0.0, 1.0));
    return c;
}

QFont glyphFont(int weight, double size)
{
    QFont font(QStringLiteral("Newsreader"));
    font.setItalic(true);
    font.setWeight(QFont::Weight(weight));
    font.setPixelSize(qMax(1, qRound(size * 10))); // laid out at ten times the size, drawn scaled by 0.1
    return font;
}

void heartAt(QPainter *p, double s, double cx, double cy, QColor color)
{
    const double b = 0.9 * s;
    QPainterPath path(QPointF(cx, cy + 0.55 * b));
    path.cubicTo(QPointF(cx - s, cy - 0.05 * b), QPointF(cx - 0.55 * s, cy - 0.95 * b), QPointF(cx, cy - 0.35 * b));
    path.cubicTo(QPointF(cx + 0.55 * s, cy - 0.95 * b), QPointF(cx + s, cy - 0.05 * b), QPointF(cx, cy + 0.55 * b));
    p->fillPath(path, color);
}

} // namespace

OndrelMascotItem::OndrelMascotItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_clock.start();
    connect(&AmbientTicker::instance(), &AmbientTicker::beat, this, &OndrelMascotItem::onFrame);
    m_gate = new MotionGate(this);
    connect(m_gate, &MotionGate::runningChanged, this, &OndrelMascotItem::refreshLive);
}

OndrelMascotItem::~OndrelMascotItem()
{
    // The gate is a child object and outlives this part of the item: the item's own destructor, taking it out
    // of its window, makes the gate speak once more, and nothing of the figure is left to answer.
    disconnect(m_gate, nullptr, this, nullptr);
    setTicking(false);
}

void OndrelMascotItem::setTicking(bool on)
{
    if (m_ticking == on)
        return;
    m_ticking = on;
    if (on)
        AmbientTicker::instance().listen();
    else
        AmbientTicker::instance().release();
}

void OndrelMascotItem::setMood(Mood mood)
{
    if (m_mood == mood)
        return;
    m_mood = mood;
    emit moodChanged();
    update();
}

void OndrelMascotItem::setGlow(const QColor &glow)
{
    if (m_glow == glow)
        return;
    m_glow = glow;
    emit glowChanged();
    update();
}

void OndrelMascotItem::setAnimate(bool v)
{
    if (m_animate == v)
        return;
    m_animate = v;
    refreshLive();
}

void OndrelMascotItem::setAnimationsEnabled(bool v)
{
    if (m_animationsEnabled == v)
        return;
    m_animationsEnabled = v;
    refreshLive();
}

void OndrelMascotItem::setEink(bool v)
{
    if (m_eink == v)
        return;
    m_eink = v;
    refreshLive();
}

void OndrelMascotItem::setTime(double seconds)
{
    if (m_time == seconds)
        return;
    m_time = seconds;
    emit timeChanged();
    update();
}

void OndrelMascotItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        m_window = data.window;
        setTicking(false);
        refreshLive();
    }
}

void OndrelMascotItem::refreshLive()
{
    emit liveInputsChanged();
    if (live() && m_window && m_gate->running()) {
        if (!m_ticking) {
            m_heldTime = m_time;
            m_clock.restart();
            setTicking(true);
            update();
        }
    } else {
        setTicking(false);
        // A still figure always shows the first pose of its mood; a held one keeps the pose it reached.
        if (!live())
            setTime(0);
        update();
    }
}

void OndrelMascotItem::onFrame()
{
    if (!m_ticking)
        return;
    const double t = m_heldTime + m_clock.nsecsElapsed() / 1e9;
    if (m_time == t)
        return;
    m_time = t;
    emit timeChanged();
    // Scrolled out of its view the figure goes on with its motion but asks for no frame: one would show nothing
    // of it, and a frame is the whole window's where a software rasteriser draws.
    if (MotionClock::onScreen(this))
        update();
}

void OndrelMascotItem::paint(QPainter *painter)
{
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const bool isLive = live() && (m_ticking || m_time > 0);
    if (m_glow.isValid() && m_glow.alpha() > 0 && !m_eink) { // e-ink shows no glows
        const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const double grow = 0.1 * w;
        QImage layer(QSize(qCeil((w + 2 * grow) * dpr), qCeil((h + 2 * grow) * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.scale(dpr, dpr);
            lp.translate(grow, grow + 0.012 * h);
            paintFigure(&lp, isLive);
            lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            lp.resetTransform();
            lp.fillRect(layer.rect(), m_glow);
        }
        blurImage(layer, 0.022 * w * dpr);
        painter->drawImage(QRectF(-grow, -grow, w + 2 * grow, h + 2 * grow), layer);
    }
    paintFigure(painter, isLive);
}

void OndrelMascotItem::paintFigure(QPainter *p, bool isLive) const
{
    const double w = width(), h = height();
    p->save();
    p->scale(w / 100.0, h / 100.0);
    p->save();
    // Body motion about the foot of the letter.
    const QPointF pivot(50, 88);
    auto rotate = [&](double deg) {
        p->translate(pivot);
        p->rotate(deg);
        p->translate(-pivot);
    };
    auto scaleAbout = [&](double sx, double sy) {
        p->translate(pivot);
        p->scale(sx, sy);
        p->translate(-pivot);
    };
    const double t = m_time;
    if (isLive) {
        switch (m_mood) {
        case Idle:
        case Love: {
            const double x = 0.015 * (1 - std::cos(2 * M_PI * mascotPhase(t, 3.6))) / 2;
            scaleAbout(1 + x, 1 - x);
            break;
        }
        case Hello:
            rotate(5 * std::sin(2 * M_PI * mascotPhase(t, 1.8)));
            break;
        case Reading:
            rotate(mascotFrame({{0, {0}}, {0.78, {0}}, {0.86, {1.6}}, {1.0, {0}}}, mascotPhase(t, 2.2))[0]);
            break;
        case Done: {
            const auto v = mascotFrame({{0, {0, 1, 1}},
                                        {0.18, {0, 1.06, 0.92}},
                                        {0.34, {-9, 0.97, 1.04}},
                                        {0.48, {0, 1.04, 0.96}},
                                        {0.6, {0, 1, 1}}},
                                       mascotPhase(t, 1.8));
            p->translate(0, v[0]);
            scaleAbout(v[1], v[2]);
            break;
        }
        case Sleepy:
            rotate(4.5 - 1.5 * std::cos(2 * M_PI * mascotPhase(t, 5)));
            break;
        case Asleep: {
            rotate(-7);
            const double c = (1 - std::cos(2 * M_PI * mascotPhase(t, 4.6))) / 2;
            scaleAbout(1 + 0.02 * c, 1 + 0.03 * c);
            break;
        }
        case Flustered:
            p->translate(mascotFrame({{0, {0}}, {0.06, {-2.2}}, {0.12, {2.2}}, {0.18, {-1.4}}, {0.24, {1.4}},
                                      {0.32, {0}}},
                                     mascotPhase(t, 2.6))[0],
                         0);
            break;
        case Thinking:
            break;
        }
    } else if (m_mood == Sleepy) {
        rotate(3);
    } else if (m_mood == Asleep) {
        rotate(-7);
    }
    paintGlyph(p, isLive);
    paintFace(p, isLive);
    p->restore();
    if (isLive && width() > 24)
        paintExtras(p);
    p->restore();
}

void OndrelMascotItem::paintGlyph(QPainter *p, bool isLive) const
{
    const Measures m = measuresFor(mascotSizeClass(width()));
    const QFont font = glyphFont(500, 80);
    const QString letter = QStringLiteral("O");
    const QFontMetricsF metrics(font);
    QPainterPath path;
    path.addText(QPointF(-metrics.horizontalAdvance(letter) / 2, 0), font, letter);
    QTransform place;
    place.translate(48, 73);
    place.scale(0.1, 0.1);
    path = place.map(path);

    const auto drawLetter = [&](QPainter *q) {
        q->fillPath(path, bodyBrush());
        QPen pen(bodyBrush(), m.glyphStroke);
        pen.setJoinStyle(Qt::RoundJoin);
        q->strokePath(path, pen);
    };
    const bool layered = m_mood == Sleepy || m_mood == Asleep || (m_mood == Thinking && isLive);
    if (!layered) {
        drawLetter(p);
        return;
    }
    // The letter goes into its own layer so its opacity and the shimmer apply to it as one.
    const QTransform device = p->deviceTransform();
    const QRectF bounds = device.mapRect(QRectF(0, 0, 100, 100));
    QImage layer(bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setTransform(device * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
        drawLetter(&lp);
        if (m_mood == Thinking && isLive) {
            const double d = mascotFrame({{0, {-60}}, {0.6, {70}}}, mascotPhase(m_time, 2.4))[0];
            QPainterPath band;
            band.moveTo(56 + d, 0);
            band.lineTo(66 + d, 0);
            band.lineTo(30 + d, 100);
            band.lineTo(20 + d, 100);
            band.closeSubpath();
            lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            lp.fillPath(band, kShimmer);
        }
    }
    p->save();
    p->resetTransform();
    p->setOpacity(m_mood == Sleepy ? 0.85 : m_mood == Asleep ? 0.8 : 1.0);
    p->drawImage(bounds.topLeft(), layer);
    p->restore();
}

void OndrelMascotItem::paintFace(QPainter *p, bool isLive) const
{
    const MascotSizeClass sizeClass = mascotSizeClass(width());
    const Measures m = measuresFor(sizeClass);
    const bool tiny = sizeClass == MascotSizeClass::tiny;
    const double t = m_time;
    const double eyeXs[2] = {m.leftEyeX, kRightEyeX};
    QPen lidPen(kEyeWhite, m.lidStroke, Qt::SolidLine, Qt::RoundCap);

    auto openEyes = [&](bool blinking, bool glancing, QPointF look) {
        double blink = 1;
        if (blinking && isLive)
            blink = mascotFrame({{0.91, {1.0}}, {0.94, {0.08}}, {1.0, {1.0}}}, mascotPhase(t, 4.6))[0];
        if (glancing && isLive) {
            const auto v = mascotFrame({{0.4, {0, 0}}, {0.45, {0.7, 0}}, {0.6, {0.7, 0}}, {0.65, {-0.6, 0.2}},
                                        {0.8, {-0.6, 0.2}}, {0.85, {0, 0}}},
                                       mascotPhase(t, 6));
            look = QPointF(v[0], v[1]);
        }
        for (double x : eyeXs) {
            p->save();
            p->translate(x, 60.8);
            p->scale(1, blink);
            p->setPen(Qt::NoPen);
            p->setBrush(kEyeWhite);
            p->drawEllipse(QPointF(0, 0), m.eyeR, m.eyeR);
            p->setBrush(kPupil);
            p->drawEllipse(look + QPointF(0.3, 0.3), m.pupilR, m.pupilR);
            if (m.catchLight) {
                p->setBrush(Qt::white);
                p->drawEllipse(look + QPointF(-0.6, -0.8), 0.95, 0.95);
            }
            p->restore();
        }
    };
    auto curves = [&](double y0, double cy) {
        p->setPen(lidPen);
        p->setBrush(Qt::NoBrush);
        for (double x : eyeXs) {
            QPainterPath path(QPointF(x - 3.4, y0));
            path.quadTo(QPointF(x, cy), QPointF(x + 3.4, y0));
            p->drawPath(path);
        }
    };

    struct Face {
        QPointF a, c, b;
        double blush;
    };
    Face face;
    switch (m_mood) {
    case Idle:
        openEyes(true, true, QPointF(0, 0));
        face = {{27, 82.5}, {50, 89.5}, {73, 82.5}, 0.4};
        break;
    case Hello:
    case Done:
        curves(62, 57.6);
        face = {{28, 81.5}, {50, 93}, {72, 81.5}, 0.6};
        break;
    case Thinking:
        openEyes(false, false, QPointF(0.3, -1.0));
        face = {{40, 84.5}, {50, 86}, {60, 84.5}, 0};
        break;
    case Reading: {
        QPointF look(0, 0.4);
        if (isLive)
            look = QPointF(
                mascotFrame({{0, {-1.2}}, {0.78, {1.2}}, {0.9, {-1.2}}, {1.0, {-1.2}}}, mascotPhase(t, 2.2))[0],
                0.4 + 0.35 * std::floor(3 * mascotPhase(t, 6.6)));
        openEyes(true, false, look);
        face = {{37, 84}, {50, 88}, {63, 84}, 0.35};
        break;
    }
    case Love: {
        const double beat = isLive ? mascotFrame({{0, {1.0}}, {0.15, {1.25}}, {0.3, {1.0}}, {0.45, {1.15}},
                                                  {0.6, {1.0}}},
                                                 mascotPhase(t, 1.2))[0]
                                   : 1.0;
        for (double x : eyeXs)
            heartAt(p, 4.6 * beat, x, 61, kHeart);
        face = {{28, 81.5}, {50, 93}, {72, 81.5}, 0.75};
        break;
    }
    case Sleepy:
        for (double x : eyeXs) {
            p->setPen(Qt::NoPen);
            p->setBrush(kEyeWhite);
            p->drawChord(QRectF(x - m.eyeR, 60.6 - m.eyeR, 2 * m.eyeR, 2 * m.eyeR), 180 * 16, 180 * 16);
            const double pr = 0.6 * m.eyeR;
            p->setBrush(kPupil);
            p->drawChord(QRectF(x + 0.2 - pr, 60.6 - pr, 2 * pr, 2 * pr), 180 * 16, 180 * 16);
            p->setPen(QPen(kEyeWhite, tiny ? 2.4 : 1.4, Qt::SolidLine, Qt::RoundCap));
            p->drawLine(QPointF(x - m.eyeR - 0.4, 60.6), QPointF(x + m.eyeR + 0.4, 60.6));
        }
        face = {{36, 84}, {50, 85.2}, {64, 84}, 0};
        break;
    case Asleep:
        curves(60.2, 63.4);
        face = {{42, 84.5}, {50, 86.5}, {58, 84.5}, 0.35};
        break;
    case Flustered:
        for (double x : eyeXs) {
            p->setPen(Qt::NoPen);
            p->setBrush(kEyeWhite);
            p->drawEllipse(QPointF(x, 60.8), m.eyeR + 0.2, m.eyeR + 0.2);
            p->setBrush(kPupil);
            const double pr = tiny ? 2 : 1.2;
            p->drawEllipse(QPointF(x, 60.8), pr, pr);
        }
        face = {{36, 86.5}, {50, 80.5}, {64, 86.5}, 0};
        break;
    }
    if (face.blush > 0 && m.details) {
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(kBlush, face.blush));
        p->drawEllipse(QPointF(37, 66.5), 3, 1.5);
        p->drawEllipse(QPointF(56.3, 66.5), 3, 1.5);
    }
    QPainterPath mouth(face.a);
    mouth.quadTo(face.c, face.b);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(bodyBrush(), m.mouthStroke, Qt::SolidLine, Qt::RoundCap));
    p->drawPath(mouth);
}

void OndrelMascotItem::paintExtras(QPainter *p) const
{
    const double t = m_time;
    p->setPen(Qt::NoPen);
    switch (m_mood) {
    case Thinking: {
        const QPointF dots[3] = {{74, 44}, {79, 38.5}, {85, 32}};
        const double radii[3] = {1.6, 2.0, 2.5};
        for (int i = 0; i < 3; ++i) {
            const auto v = mascotFrame({{0, {0.2, 0.7}}, {0.4, {1.0, 1.0}}, {1.0, {0.2, 0.7}}},
                                       mascotPhase(t - 0.2 * i, 1.2));
            p->setBrush(withAlpha(kDots, v[0]));
            p->drawEllipse(dots[i], radii[i] * v[1], radii[i] * v[1]);
        }
        break;
    }
    case Done: {
        const auto v = mascotFrame({{0.28, {0, 0, 0}}, {0.42, {1.3, 1.0, 25}}, {0.7, {1.0, 1.0, 45}},
                                    {1.0, {0, 0, 90}}},
                                   mascotPhase(t, 1.8));
        if (v[1] <= 0)
            break;
        QPainterPath star;
        const QPointF pts[8] = {{0, -5}, {1.2, -1.2}, {5, 0}, {1.2, 1.2}, {0, 5}, {-1.2, 1.2}, {-5, 0}, {-1.2, -1.2}};
        star.moveTo(pts[0]);
        for (int i = 1; i < 8; ++i)
            star.lineTo(pts[i]);
        star.closeSubpath();
        p->save();
        p->translate(76, 20);
        p->rotate(v[2]);
        p->scale(v[0], v[0]);
        p->fillPath(star, withAlpha(kSparkle, v[1]));
        p->restore();
        break;
    }
    case Love: {
        const QPointF from[3] = {{74, 40}, {80, 46}, {70, 34}};
        for (int i = 0; i < 3; ++i) {
            const auto v = mascotFrame({{0, {0, 0, 0.4}}, {0.2, {1, -4.4, 0.6}}, {1.0, {0, -22, 1.1}}},
                                       mascotPhase(t - 0.8 * i, 2.4));
            heartAt(p, 3 * v[2], from[i].x() - 0.18 * v[1], from[i].y() + v[1], withAlpha(kHeart, v[0]));
        }
        break;
    }
    case Asleep: {
        const QPointF from[2] = {{70, 30}, {77, 22}};
        const double sizes[2] = {13, 10};
        for (int i = 0; i < 2; ++i) {
            const auto v = mascotFrame({{0, {0, 0, 0.7}}, {0.2, {1, -3.2, 0.78}}, {1, {0, -16, 1.1}}},
                                       mascotPhase(t - 1.6 * i, 3.2));
            const QFont font = glyphFont(400, sizes[i] * v[2]);
            const QFontMetricsF metrics(font);
            p->save();
            p->translate(from[i].x() - 0.44 * v[1], from[i].y() + v[1]);
            p->scale(0.1, 0.1);
            p->setFont(font);
            p->setPen(withAlpha(kDots, v[0]));
            p->drawText(QPointF(0, metrics.ascent()), QStringLiteral("z"));
            p->restore();
        }
        break;
    }
    case Flustered: {
        const auto v = mascotFrame({{0.3, {0, 0}}, {0.42, {0.95, 1.2}}, {1.0, {0, 9}}}, mascotPhase(t, 2.6));
        if (v[0] <= 0)
            break;
        const double r = v[1];
        QPainterPath drop(QPointF(73, 38 + r));
        drop.quadTo(QPointF(69.8, 42 + r), QPointF(69.8, 44 + r));
        drop.arcTo(QRectF(69.8, 44 + r - 3.2, 6.4, 6.4), 180, 180);
        drop.quadTo(QPointF(76.2, 42 + r), QPointF(73, 38 + r));
        p->fillPath(drop, withAlpha(kSweat, v[0]));
        break;
    }
    default:
        break;
    }
}
