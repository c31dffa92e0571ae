/*
 * Paints an achievement badge from vector shapes laid out in a space 100 units wide, and moves its
 * sheen, glow and sparkles. A setter that changes something calls changed(), which lets
 * syncTicker() start, pause or reset the clock and then asks for a repaint. While the badge
 * listens, ambient beats advance m_clock, and paintAt() derives the moving parts from that one
 * value. A clock of 0 means at rest, which both the ticker logic and the painting rely on. Parsed
 * paths are shared by all badges, while blurred shadows are kept per badge.
 */
#include "features/achievements/presentation/achievement_badge.h"

#include "shared/components/ambient_ticker.h"
#include "shared/components/image_blur.h"
#include "shared/components/motion_clock.h"

#include "features/achievements/domain/svg_path.h"
#include "features/achievements/presentation/achievement_terms.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

namespace {

// Indexed by the numeric value of AchievementGlyph, so the order must follow that enum, and the
// size must match the array in badgeGlyphPath(). The strokes are open or closed lines meant for a
// pen, not for filling.
const std::array<QString, 30> &glyphData()
{
    static const std::array<QString, 30> data{
        QStringLiteral("M3 6.5c3-1.3 6-1.1 9 .8v12.2c-3-1.9-6-2.1-9-.8z M12 7.3c3-1.9 6-2.1 9-.8v12.2c-3-1.3-6-1.1-9 .8 M14.5 10c1.5-.6 3-.7 4.5-.3 M14.5 13c1.5-.6 3-.7 4.5-.3"),
        QStringLiteral("M5 4.5h11a2 2 0 0 1 2 2v13H7a2 2 0 0 1-2-2z M5 17.5a2 2 0 0 1 2-2h11 M9 9.5l2 2 3.5-3.5"),
        QStringLiteral("M5 20h14 M6 17h12v3H6z M7.5 14h10v3h-10z M6.5 11h11v3h-11z M8 8h8v3H8z M9.5 5h6v3h-6z"),
        QStringLiteral("M12 3c1 3.5 5.5 5 5.5 10.5a5.5 5.5 0 0 1-11 0c0-3 2-4.5 2.5-6.5 1 1.2 1.8 2 3 2.3.2-2.4-.6-4.2 0-6.3z M12 20.5a2.3 2.3 0 0 1-2.3-2.3c0-1.5 1.3-2.2 2.3-3.7 1 1.5 2.3 2.2 2.3 3.7a2.3 2.3 0 0 1-2.3 2.3z"),
        QStringLiteral("M4.5 6h15v14h-15z M4.5 10h15 M8.5 4v4 M15.5 4v4 M9 15l2 2 4-4"),
        QStringLiteral("M17 15.5A7.2 7.2 0 1 1 9 5a5.8 5.8 0 0 0 8 10.5z M17.5 4v3 M16 5.5h3 M20.5 9.5v2 M19.5 10.5h2"),
        QStringLiteral("M3 18.5h18 M6.5 18.5a5.5 5.5 0 0 1 11 0 M12 6v3 M5.2 10.2l2 2 M18.8 10.2l-2 2 M8 21.5h8"),
        QStringLiteral("M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 5.5l1.6 4.9 4.9 1.6-4.9 1.6-1.6 4.9-1.6-4.9-4.9-1.6 4.9-1.6z"),
        QStringLiteral("M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M3 12h18 M12 3c2.8 2.6 2.8 15.4 0 18 M12 3c-2.8 2.6-2.8 15.4 0 18 M5 7.5h14 M5 16.5h14"),
        QStringLiteral("M12 3.5v10 M8 9.5l4 4 4-4 M4 14v5.5h16V14"),
        QStringLiteral("M9 3.5h7l3.5 3.5v11H9z M16 3.5V7h3.5 M6.5 6.5v14h10 M12 11.5h4.5 M12 14.5h4.5"),
        QStringLiteral("M3.5 20.5h17 M5 17.5h14 M12 3.5l8 5H4z M7 8.5v9 M12 8.5v9 M17 8.5v9"),
        QStringLiteral("M4.5 16v-3.5a7.5 7.5 0 0 1 15 0V16 M4.5 14.5h2.5a1 1 0 0 1 1 1v4a1 1 0 0 1-1 1H4.5z M19.5 14.5H17a1 1 0 0 0-1 1v4a1 1 0 0 0 1 1h2.5z"),
        QStringLiteral("M15 4l5 5-8 8H7v-5z M13 6l5 5 M7 17l-2.5 2.5 M3.5 21h9"),
        QStringLiteral("M20 4c-7.5.5-12 5.5-13.5 13 M20 4c-.5 6.5-4.5 10.5-11 11.5 M6.5 17l-2.5 3.5 M11 10h5"),
        QStringLiteral("M3 18.5L7.5 5.5l4.5 13 M4.7 14h5.6 M17.5 11a2.75 2.75 0 1 0 0 5.5 2.75 2.75 0 0 0 0-5.5z M20.25 10.5v8"),
        QStringLiteral("M6.5 3.5h11 M6.5 20.5h11 M8 3.5c0 5 8 5.5 8 8.5s-8 3.5-8 8.5 M16 3.5c0 5-8 5.5-8 8.5s8 3.5 8 8.5 M10 18h4"),
        QStringLiteral("M12 3v3.5 M12 17.5V21 M3 12h3.5 M17.5 12H21 M5.6 5.6l2.2 2.2 M16.2 16.2l2.2 2.2 M18.4 5.6l-2.2 2.2 M7.8 16.2l-2.2 2.2 M12 9l.9 2.1 2.1.9-2.1.9-.9 2.1-.9-2.1-2.1-.9 2.1-.9z"),
        QStringLiteral("M4.5 12a7.5 7.5 0 1 0 2.2-5.3 M4.5 4v4h4 M9.5 10.5c1-.5 1.8-.6 2.5-.2.7-.4 1.5-.3 2.5.2v4.5c-1-.5-1.8-.6-2.5-.2-.7-.4-1.5-.3-2.5.2z M12 10.3v4.5"),
        QStringLiteral("M12 7.5c-4.6 0-8 2.6-8 6.2S7.4 20 12 20s8-2.7 8-6.3-3.4-6.2-8-6.2z M12 7.5V4.5 M12 5.5c1-.9 2.3-1.1 3.3-.6 M8 12.5l1.5-1.5 1.5 1.5z M13 12.5l1.5-1.5 1.5 1.5z M8.5 15.5c2.3 1.4 4.7 1.4 7 0"),
        QStringLiteral("M12 3v18 M4.2 7.5l15.6 9 M4.2 16.5l15.6-9 M9.8 3.9L12 6l2.2-2.1 M9.8 20.1L12 18l2.2 2.1 M3.9 10.4l2.9-.9-.7-3 M20.1 13.6l-2.9.9.7 3 M3.9 13.6l2.9.9-.7 3 M20.1 10.4l-2.9-.9.7-3"),
        QStringLiteral("M4.5 4.5L8 8a8.5 8.5 0 0 1 8 0l3.5-3.5v8a7.5 7.5 0 0 1-15 0z M9 12.5v1 M15 12.5v1 M11 15.5h2l-1 1z M2.5 15l3 .5 M21.5 15l-3 .5"),
        QStringLiteral("M3 19.5h4 M17 19.5h4 M5 19.5C6.5 11 9.5 7.5 12 7.5s5.5 3.5 7 12 M16.2 17.3l2.8 2.2 1.6-3.2"),
        QStringLiteral("M4.5 20.5h15 M5.5 20.5v-7h13v7 M5.5 16.5c1.3 1 2.7 1 4.3 0s3 1 4.4 0 2.9-1 4.3 0 M12 13.5v-3 M12 7.5c-.9-.8-.9-2 0-3 .9 1 .9 2.2 0 3z"),
        QStringLiteral("M13.5 3L5.5 13.5h6l-1 7.5 8-10.5h-6z"),
        QStringLiteral("M8.5 21h7 M10 21V10h4v11 M12 10V8 M12 8c-1.4-1-1.6-2.6 0-4.5 1.6 1.9 1.4 3.5 0 4.5z M10 13c.8.6 1.5.6 2 0"),
        QStringLiteral("M3.5 20.5h17 M5 20.5V8h3.5v12.5 M5 11h3.5 M9.5 20.5V5H13v15.5 M9.5 17.5H13 M14 20.5l2.6-12.2 3.4.7-2.6 11.5"),
        QStringLiteral("M3 18a9 9 0 0 1 18 0 M6.5 18a5.5 5.5 0 0 1 11 0 M10 18a2 2 0 0 1 4 0 M2 18h3 M19 18h3"),
        QStringLiteral("M3 19.5h18 M8 19.5a4 4 0 0 1 8 0 M12 12.5v2 M7 15l1.3 1.3 M17 15l-1.3 1.3 M5.5 4a3.5 3.5 0 1 0 4 4.6 2.8 2.8 0 0 1-4-4.6z"),
        QStringLiteral("M3 8.5c1.5-1.3 3-1.3 4.5 0s3 1.3 4.5 0 3-1.3 4.5 0 3 1.3 4.5 0 M3 13c1.5-1.3 3-1.3 4.5 0s3 1.3 4.5 0 3-1.3 4.5 0 3 1.3 4.5 0 M3 17.5c1.5-1.3 3-1.3 4.5 0s3 1.3 4.5 0 3-1.3 4.5 0 3 1.3 4.5 0"),
    };
    return data;
}

// The shield's outline, spanning x 10 to 90 and y 4 to 108 in badge units. It is parsed on first
// use and kept, so the returned reference stays valid.
const QPainterPath &outerShape()
{
    static const QPainterPath path = parseSvgPath(QStringLiteral("M50 4 L90 16 V52 C90 78 72 96 50 108 C28 96 10 78 10 52 V16 Z"));
    return path;
}

// The enamel area inside the rim. Its vertical extent, 11 to 100.2, is repeated as numbers in the
// progress fill of paintAt(), so the two have to change together.
const QPainterPath &innerShape()
{
    static const QPainterPath path =
        parseSvgPath(QStringLiteral("M50 11 L83.5 21.2 V52 C83.5 74.2 68.5 89.6 50 100.2 C31.5 89.6 16.5 74.2 16.5 52 V21.2 Z"));
    return path;
}

// Centred on the origin, so the painter can be moved and scaled to place it.
const QPainterPath &sparkleShape()
{
    static const QPainterPath path =
        parseSvgPath(QStringLiteral("M0 -5 L1.1 -1.1 L5 0 L1.1 1.1 L0 5 L-1.1 1.1 L-5 0 L-1.1 -1.1 Z"));
    return path;
}

// The plain QColor constructor for an integer ignores its alpha byte; fromRgba keeps it, which the
// translucent inks such as 0x801A1714 need.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// Replaces the colour's alpha instead of multiplying it, and pulls values outside 0 to 1 to the
// nearer end.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A shape's shadow under a normal blur of `sigma` (in the painter's units): the shape filled apart at the
// painter's own pixel size, reaching three sigmas past it, blurred and laid on. The piece is kept until the
// shape's box, the scale or the colour change, so a moving badge does not blur on every frame.
void softShadow(QPainter &p, const QPainterPath &shape, QColor colour, double sigma, BadgeShadowPiece &piece)
{
    // A transparent colour skips the blur altogether; the e-ink shield relies on this by passing
    // alpha 0.
    if (colour.alpha() == 0)
        return;
    const double scale = devicePixelsPerUnit(p);
    const QRectF area = shape.boundingRect().adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
    // The key holds the shape's box, not its outline, so two shapes with the same box must not
    // share a piece. The shield and the ribbon each have their own. Resizing the badge leaves the
    // shield's area as it is, in badge units, but changes the scale and so renews the image.
    if (piece.image.isNull() || piece.area != area || piece.scale != scale || piece.colour != colour.rgba()) {
        const QImage image = blurredPiece(area, scale, sigma, [&](QPainter &g) { g.fillPath(shape, colour); });
        piece = BadgeShadowPiece{area, scale, colour.rgba(), image};
    }
    p.drawImage(area, piece.image);
}

QPen strokePen(const QColor &colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

BadgeColors badgeMetal(int tier)
{
    // Tiers out of range take the nearest metal: 0 gives the first, 7 the fourth. After the clamp
    // only 4 reaches the default branch.
    switch (std::clamp(tier, 1, 4)) {
    case 1:
        return {argb(0xFFE6B48C), argb(0xFFC4885F), argb(0xFF6E4429)};
    case 2:
        return {argb(0xFFF4F6F9), argb(0xFFC3C8D0), argb(0xFF6F757E)};
    case 3:
        return {argb(0xFFF8E1AE), argb(0xFFD6A96F), argb(0xFF835A26)};
    default:
        return {argb(0xFFFFF3CF), argb(0xFFE6BF85), argb(0xFF8C5E22)};
    }
}

BadgeColors badgeGroupColors(AchievementGroup group)
{
    switch (group) {
    case AchievementGroup::reading:
        return {argb(0xFF46659A), argb(0xFF253A5E), argb(0xFF121E33)};
    case AchievementGroup::habits:
        return {argb(0xFF3A7A88), argb(0xFF1D4651), argb(0xFF0D262C)};
    case AchievementGroup::explore:
        return {argb(0xFF4C7A60), argb(0xFF2B4535), argb(0xFF16251B)};
    case AchievementGroup::notes:
        return {argb(0xFF71558A), argb(0xFF43304F), argb(0xFF24192C)};
    case AchievementGroup::hidden:
        // Leaves the switch for the colours below it, which also serve a value that no case lists.
        break;
    }
    return {argb(0xFF7E4352), argb(0xFF4A2430), argb(0xFF27111A)};
}

QColor badgeMetalInk(int tier, bool dark)
{
    const BadgeColors m = badgeMetal(tier);
    // The middle tone stands out on a dark background, the darkest one on a light background.
    return dark ? m.mid : m.dark;
}

QColor groupDotColor(AchievementGroup group)
{
    return badgeGroupColors(group).light;
}

QString badgeGlyphData(AchievementGlyph glyph)
{
    // The index is not checked, so a new enum value needs its entry in the table first.
    return glyphData()[size_t(glyph)];
}

const QPainterPath &badgeGlyphPath(AchievementGlyph glyph)
{
    // The first call parses the whole table. If one entry is malformed the exception leaves that
    // call and nothing is kept, so the next call parses again.
    static const std::array<QPainterPath, 30> paths = [] {
        std::array<QPainterPath, 30> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = parseSvgPath(glyphData()[i]);
        return out;
    }();
    return paths[size_t(glyph)];
}

AchievementBadge::AchievementBadge(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_gate = new MotionGate(this);
    // The gate can open or close with no setter being called, so syncTicker() has to hear of it
    // directly.
    connect(m_gate, &MotionGate::runningChanged, this, &AchievementBadge::syncTicker);
    // The sheen is slow and crosses the badge for a third of its period: it steps on the shared ambient beat, and
    // a beat that would paint the same picture as the last (no sheen then or now) asks for no frame, which on a
    // software rasteriser would redraw the whole window for nothing.
    connect(&AmbientTicker::instance(), &AmbientTicker::beat, this, [this] {
        // The connection lasts as long as the item, so beats also arrive while this badge is
        // still.
        if (!m_listening)
            return;
        const double painted = m_clock;
        // Time is measured, not counted in beats, so a late beat makes a larger step and the sheen
        // keeps its speed. The base carries the time from before the last pause.
        m_clock = m_clockBase + double(m_started.nsecsElapsed()) / 1e9;
        emit clockChanged();
        const int metal = metalTier();
        if ((motionShows(metal, m_clock) || motionShows(metal, painted)) && MotionClock::onScreen(this))
            update();
    });
}

AchievementBadge::~AchievementBadge()
{
    // Gives back the listen() of a badge destroyed in motion, so that the shared ticker does not
    // go on counting it.
    if (m_listening)
        AmbientTicker::instance().release();
}

bool AchievementBadge::motionShows(int metalTier, double clock)
{
    if (clock <= 0 || metalTier < 3)
        return false;
    // Gilded badges glow and sparkle all the time; gold ones only while the sheen crosses.
    if (metalTier >= 4)
        return true;
    // The clock is reduced to its place within the period: after 2.1 periods the phase is 0.1, and
    // the sheen shows while that is below the share. paintAt() uses the same two constants for
    // gold, and they must agree or beats would skip frames that are needed.
    return std::fmod(clock, kGoldSheenPeriod) / kGoldSheenPeriod < kSheenShare;
}

void AchievementBadge::listen(bool on)
{
    // Keeps listen() and release() on the ticker strictly paired, however often syncTicker() asks
    // for the same state.
    if (on == m_listening)
        return;
    m_listening = on;
    if (on)
        AmbientTicker::instance().listen();
    else
        AmbientTicker::instance().release();
}

// Any setting may start or end the motion, so the clock is settled before the repaint is
// requested.
void AchievementBadge::changed()
{
    emit settingsChanged();
    syncTicker();
    update();
}

void AchievementBadge::setFamilyId(const QString &id)
{
    // The family is kept as a pointer that this item does not own. With a null family the badge
    // paints nothing and does not move.
    const AchievementFamily *f = achievementFamilyById(id);
    if (f == m_family)
        return;
    m_family = f;
    changed();
}

void AchievementBadge::setTiers(int tiers)
{
    if (tiers == m_tiers)
        return;
    m_tiers = tiers;
    changed();
}

void AchievementBadge::setProgress(double progress)
{
    // qFuzzyCompare is relative and useless next to zero, hence the shift by one: 0 and 1e-13
    // differ when compared directly but count as equal as 1 and 1 + 1e-13.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    changed();
}

// Writes the setters of the boolean settings. Setting the value already held returns early, so it
// causes no signal and no repaint.
#define VELMORA_BADGE_FLAG(setter, member)                                                                             \
    void AchievementBadge::setter(bool value)                                                                          \
    {                                                                                                                  \
        if (value == member)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        changed();                                                                                                     \
    }
VELMORA_BADGE_FLAG(setAnimate, m_animate)
VELMORA_BADGE_FLAG(setEink, m_eink)
VELMORA_BADGE_FLAG(setDark, m_dark)
VELMORA_BADGE_FLAG(setReduceMotion, m_reduceMotion)
#undef VELMORA_BADGE_FLAG

void AchievementBadge::setSerifFamily(const QString &family)
{
    if (family == m_serif)
        return;
    m_serif = family;
    changed();
}

BadgeState AchievementBadge::state() const
{
    // Earned tiers are tested first, so a hidden family shows its real glyph once it is earned.
    // Without a family the state is locked.
    if (m_tiers > 0)
        return BadgeState::earned;
    return m_family && m_family->hidden ? BadgeState::hidden : BadgeState::locked;
}

int AchievementBadge::metalTier() const
{
    // A badge with a single tier is always gold, whatever its count. Otherwise 0 tiers give metal
    // 1, 2 give 2 and 6 give 4.
    return singleTier() ? 3 : std::clamp(m_tiers > 0 ? m_tiers : 1, 1, 4);
}

bool AchievementBadge::wantsMotion() const
{
    // The threshold matches motionShows(), which also shows nothing below metal 3; a lower badge
    // would listen to beats for no visible change.
    return m_family && m_animate && state() == BadgeState::earned && metalTier() > 2 && !m_reduceMotion && !m_eink;
}

double AchievementBadge::offset() const
{
    // Badges shown together start their sweeps apart, by glyph and by the tiers earned.
    const int glyph = m_family ? int(m_family->glyph) : 0;
    // Glyph 5 with 2 tiers gives 6.85 + 1.42 = 8.27, which wraps to 1.27 and ends as 1.28 seconds.
    // The added 0.01 keeps the result above 0, the value that means at rest.
    return std::fmod(glyph * 1.37 + std::max(m_tiers, 1) * 0.71, 7.0) + 0.01;
}

void AchievementBadge::syncTicker()
{
    // Three outcomes: motion wanted and the gate open starts the clock, motion wanted and the gate
    // closed pauses it, and motion not wanted resets it to 0.
    if (wantsMotion()) {
        if (m_gate->running() && !m_listening) {
            // A paused badge goes on from where it stopped, and a fresh one begins at its own
            // offset. The timer restarts from zero, so the base has to hold everything before;
            // m_clock itself moves on with the next beat.
            m_clockBase = m_clock != 0 ? m_clock : offset();
            m_started.start();
            listen(true);
            emit clockChanged();
        } else if (!m_gate->running() && m_listening) {
            // The clock value is kept, so the badge holds its last picture until the gate opens
            // again.
            listen(false);
            emit clockChanged();
        }
        return;
    }
    // A paused badge no longer listens but still has a clock value, so both are tested; otherwise
    // it would keep a frozen sheen after the motion was switched off.
    if (m_listening || m_clock != 0) {
        listen(false);
        m_clock = 0;
        emit clockChanged();
    }
}

void AchievementBadge::paint(QPainter *painter)
{
    // Only the width sets the size. The shield reaches down to 1.08 times the width, before its
    // shadow, so the item has to be taller than it is wide.
    paintAt(painter, width());
}

// Layers go from back to front: glow, shield, sheen, studs and sparkles, glyph, ribbon. The
// picture depends on the settings, the width and m_clock alone; the only things it changes are the
// two kept shadow images.
void AchievementBadge::paintAt(QPainter *painter, double w) const
{
    // Also keeps the unit above zero, since the glyph's relief divides by it.
    if (!m_family || w <= 0)
        return;
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const BadgeState st = state();
    const int metalT = metalTier();
    const BadgeColors metal = badgeMetal(metalT);
    const BadgeColors group = badgeGroupColors(m_family->group);
    const bool earned = st == BadgeState::earned;
    const bool light = !m_dark;
    const double t = m_clock;
    const double unit = w / 100.0;

    p.save();
    // From here to the matching restore, coordinates are badge units: in a badge 64 wide, one unit
    // is 0.64 of the item's own.
    p.scale(unit, unit);
    p.setPen(Qt::NoPen);

    if (earned && metalT == 4 && !m_eink) {
        // In motion the strength swings between 0.55 and 1.0 every 3.2 seconds; at rest it stays
        // at 0.7.
        const double k = t != 0 ? 0.55 + 0.45 * (0.5 + 0.5 * std::sin(2 * M_PI * t / 3.2)) : 0.7;
        QRadialGradient glow(QPointF(50, 56), 62);
        // Inside the first stop the gradient keeps this colour, and it fades to nothing exactly at
        // the ellipse's radius, so the ellipse shows no edge.
        glow.setColorAt(0.45, withAlpha(metal.mid, 0.42 * k));
        glow.setColorAt(1.0, withAlpha(metal.mid, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(50, 56), 62, 62);
        p.setBrush(Qt::NoBrush);
    }

    if (earned) {
        softShadow(p, outerShape().translated(0, 2.6), withAlpha(Qt::black, m_eink ? 0 : 0.5), 3.0, m_shieldShadow);
        QLinearGradient rim(QPointF(15, 0), QPointF(75, 114));
        rim.setColorAt(0, metal.light);
        rim.setColorAt(0.5, metal.mid);
        rim.setColorAt(1, metal.dark);
        p.fillPath(outerShape(), rim);
        QLinearGradient edge(QPointF(0, 0), QPointF(0, 114));
        edge.setColorAt(0, withAlpha(Qt::white, 0.75));
        edge.setColorAt(0.4, withAlpha(Qt::white, 0));
        edge.setColorAt(1, withAlpha(Qt::black, 0.4));
        p.strokePath(outerShape(), QPen(QBrush(edge), 1.6));
        QRadialGradient enamel(QPointF(50, 36.48), 72);
        enamel.setColorAt(0, group.light);
        enamel.setColorAt(0.62, group.mid);
        enamel.setColorAt(1, group.dark);
        p.fillPath(innerShape(), enamel);
        p.save();
        p.setClipPath(innerShape());
        // An inner shadow: the line is 4 wide and sits 1.6 lower than the edge, and the clip cuts
        // off what falls outside. About 3.6 units stay visible under the top edge but only 0.4 at
        // the bottom, so the enamel looks sunken.
        p.strokePath(innerShape().translated(0, 1.6), QPen(withAlpha(Qt::black, 0.45), 4));
        if (metalT > 1) {
            p.save();
            p.translate(42, 27);
            p.rotate(-9);
            p.setBrush(withAlpha(Qt::white, metalT == 2 ? 0.11 : 0.16));
            p.drawEllipse(QRectF(-24, -5.5, 48, 11));
            p.restore();
        }
        p.restore();
        // Drawn after the clip is lifted, because this line straddles the edge and would otherwise
        // lose its outer half.
        p.strokePath(innerShape(), QPen(metal.dark, 0.9));
    } else {
        p.fillPath(outerShape(), argb(light ? 0x0F1A1714 : 0x0FEDEAE3));
        p.strokePath(outerShape(), QPen(argb(light ? 0x381A1714 : 0x38EDEAE3), 1.2));
        p.fillPath(innerShape(), argb(light ? 0xFFE8E4DB : 0xFF121215));
        // A hidden badge gets no fill, so its progress is not given away.
        if (st == BadgeState::locked && m_progress > 0) {
            p.save();
            p.setClipPath(innerShape());
            // The fill rises from the bottom of the inner shape: progress 0.5 puts its top at
            // 100.2 - 44.6 = 55.6, and 1 puts it at 11, the upper tip. The rectangle is wider and
            // deeper than the shield and the clip trims it.
            const double top = 100.2 - 89.2 * std::clamp(m_progress, 0.0, 1.0);
            p.fillRect(QRectF(QPointF(0, top), QPointF(100, 114)), withAlpha(group.mid, 0.8));
            p.restore();
        }
        p.save();
        p.setClipPath(innerShape());
        p.strokePath(innerShape().translated(0, 1.6), QPen(withAlpha(Qt::black, light ? 0.08 : 0.3), 4));
        p.restore();
    }

    if (earned && metalT >= 3 && t > 0) {
        const double period = metalT == 4 ? 3.6 : kGoldSheenPeriod;
        const double phase = std::fmod(t, period) / period;
        if (phase < kSheenShare) {
            p.save();
            // Set before the rotation, so the clip stays upright with the shield while the band
            // inside it is tilted.
            p.setClipPath(outerShape());
            p.translate(50, 57);
            p.rotate(22);
            p.translate(-50, -57);
            // Over the sweep x runs from -60 to 120, and is 30 halfway. At both ends the band, 24
            // wide, lies clear of the tilted shield, so the sheen enters and leaves without a
            // jump.
            const double x = phase / kSheenShare * 180 - 60;
            QLinearGradient band(QPointF(x, 0), QPointF(x + 24, 0));
            band.setColorAt(0, withAlpha(Qt::white, 0));
            band.setColorAt(0.5, withAlpha(Qt::white, 0.6));
            band.setColorAt(1, withAlpha(Qt::white, 0));
            p.fillRect(QRectF(x, -20, 24, 160), band);
            p.restore();
        }
    }

    if (earned && metalT == 4) {
        // Three studs on the upper rim mark the fourth metal. They come after the sheen, so the
        // band does not wash over them, and they show at rest as well.
        for (const QPointF &c : {QPointF(24, 23), QPointF(50, 15.5), QPointF(76, 23)}) {
            p.setBrush(metal.light);
            p.setPen(QPen(metal.dark, 0.5));
            p.drawEllipse(c, 2, 2);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        if (t > 0) {
            const std::array<QPointF, 3> at{QPointF(2, 15), QPointF(98, 37.5), QPointF(8, 88)};
            for (int i = 0; i < 3; ++i) {
                // The three sparkles share a cycle of 2.8 seconds, shifted by 0.93, about a third,
                // so they flash in turn.
                const double s = std::fmod(0.93 * i + t, 2.8) / 2.8;
                // Brightness rises over the first 15% of the cycle, falls over the next 15% and is
                // 0 for the rest. At t = 0.21 the first has s = 0.075 and is half lit, while the
                // second has s = 0.407 and is skipped.
                const double a = s < 0.15 ? s / 0.15 : s < 0.3 ? 1 - (s - 0.15) / 0.15 : 0;
                if (a <= 0)
                    continue;
                p.save();
                p.translate(at[size_t(i)]);
                p.scale(i == 0 ? 1.0 : 0.7, i == 0 ? 1.0 : 0.7);
                p.fillPath(sparkleShape(), withAlpha(metal.light, a));
                p.restore();
            }
        }
    }

    if (st == BadgeState::hidden) {
        QFont font(m_serif);
        // The size is in badge units because the painter is scaled: 36 becomes about 23 in a badge
        // 64 wide.
        font.setPixelSize(36);
        p.setFont(font);
        p.setPen(argb(light ? 0x801A1714 : 0x80EDEAE3));
        const QFontMetricsF fm(font);
        const QString mark = QStringLiteral("?");
        // Centred on x 50 and y 44, the same point on which the glyphs are centred.
        const QRectF box(50 - fm.horizontalAdvance(mark) / 2, 44 - 18, fm.horizontalAdvance(mark), 36);
        p.drawText(box, Qt::AlignCenter, mark);
    } else {
        QTransform place;
        // Scaling applies first, then the shift: the glyph point (12, 12) becomes (17, 17) and
        // lands on (50, 44).
        place.translate(33, 27);
        place.scale(17.0 / 12.0, 17.0 / 12.0);
        // The path is mapped instead of scaling the painter, which would thicken the 2.55 stroke
        // to about 3.6 as well.
        const QPainterPath glyph = place.map(badgeGlyphPath(m_family->glyph));
        p.setBrush(Qt::NoBrush);
        if (earned) {
            // One unit of the item expressed in badge units, 2 for a badge 50 wide, so the relief
            // keeps the same offset at any size. A dark copy goes below and a faint light one
            // above, and the glyph itself must come last to cover both.
            const double px = 1.0 / unit;
            p.strokePath(glyph.translated(0, px), strokePen(withAlpha(Qt::black, 0.65), 2.55));
            p.strokePath(glyph.translated(0, -px / 2), strokePen(withAlpha(Qt::white, 0.2), 2.55));
            p.strokePath(glyph, strokePen(metal.light, 2.55));
        } else {
            p.strokePath(glyph, strokePen(argb(light ? 0x801A1714 : 0x6BEDEAE3), 2.55));
        }
    }
    p.restore();

    // The ribbon is drawn in the item's own units, after the scale is undone, so its minimum sizes
    // hold for small badges. A single-tier badge has no numeral to show and gets none.
    if (earned && !singleTier()) {
        const double left = 0.29 * w;
        const double top = 0.80 * w;
        const double bw = 0.42 * w;
        // The height stops shrinking at 6: a width of 40 would give 5.6.
        const double bh = std::max(0.14 * w, 6.0);
        QPainterPath band;
        band.moveTo(left, top);
        band.lineTo(left + bw, top);
        // Both ends are notched inward by 8% of the ribbon's length, here and at the last point
        // before closing.
        band.lineTo(left + bw - 0.08 * bw, top + bh / 2);
        band.lineTo(left + bw, top + bh);
        band.lineTo(left, top + bh);
        band.lineTo(left + 0.08 * bw, top + bh / 2);
        band.closeSubpath();
        // The ribbon is in item units, so its area changes with the width and its kept shadow is
        // renewed on a resize.
        if (!m_eink)
            softShadow(p, band.translated(0, 1), withAlpha(Qt::black, 0.5), 1.0, m_ribbonShadow);
        QLinearGradient fill(QPointF(0, top), QPointF(0, top + bh));
        fill.setColorAt(0, metal.light);
        fill.setColorAt(0.55, metal.mid);
        fill.setColorAt(1, metal.dark);
        p.fillPath(band, fill);
        // Below this width the ribbon stays blank, as the numeral would be too small to read.
        if (w >= 56) {
            QFont font(m_serif);
            // The floor of 7.5 holds up to a width of about 68 and rounds to 8 pixels; at 100 the
            // size is 11.
            font.setPixelSize(int(std::round(std::max(0.11 * w, 7.5))));
            font.setWeight(QFont::Medium);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            p.setFont(font);
            const QRectF box(left, top, bw, bh);
            const QString numeral = AchievementTerms::numeral(metalT);
            p.setPen(argb(0x66FFFFFF));
            // The pale copy half a unit lower goes first, so the dark numeral covers it and only a
            // thin light edge remains.
            p.drawText(box.translated(0, 0.5), Qt::AlignCenter, numeral);
            p.setPen(argb(0xFF1A140C));
            p.drawText(box, Qt::AlignCenter, numeral);
        }
    }
}
