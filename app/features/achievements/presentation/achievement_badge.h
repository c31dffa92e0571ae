#pragma once

#include <QImage>

#include "features/achievements/domain/achievement_catalogue.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class MotionGate;

// The metal of a tier (1 bronze, 2 silver, 3 gold, 4 gilded) and the enamel of a group.
struct BadgeColors {
    QColor light, mid, dark;
};
BadgeColors badgeMetal(int tier);
BadgeColors badgeGroupColors(AchievementGroup group);
// Text and outlines in a metal's colour: its mid colour on dark themes, its dark colour on light ones.
QColor badgeMetalInk(int tier, bool dark);
QColor groupDotColor(AchievementGroup group);
// The glyph's strokes on its 24-unit grid, parsed once per process.
const QPainterPath &badgeGlyphPath(AchievementGlyph glyph);
QString badgeGlyphData(AchievementGlyph glyph);

// A blurred shadow as last drawn: its box in the painter's units, the painter's scale and the colour.
struct BadgeShadowPiece {
    QRectF area;
    double scale = 0;
    QRgb colour = 0;
    QImage image;
};

// A painted shield badge of one family: the rim in the tier's metal, the enamel in the group's colour, the glyph
// and, for families of several tiers, a ribbon with the numeral. Width is the badge's size; it is 1.14 × as tall.
// Earned gold and gilded badges move (a sheen, and for gilded a glow and sparkles) unless motion is off.
class AchievementBadge : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyId READ familyId WRITE setFamilyId NOTIFY settingsChanged)
    Q_PROPERTY(int tiers READ tiers WRITE setTiers NOTIFY settingsChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY settingsChanged)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY settingsChanged)
    Q_PROPERTY(bool eink READ eink WRITE setEink NOTIFY settingsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY settingsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY settingsChanged)
    Q_PROPERTY(QString serifFamily READ serifFamily WRITE setSerifFamily NOTIFY settingsChanged)
    Q_PROPERTY(int metalTier READ metalTier NOTIFY settingsChanged)
    Q_PROPERTY(int badgeState READ badgeStateValue NOTIFY settingsChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY clockChanged)
    Q_PROPERTY(double clock READ clock NOTIFY clockChanged)
public:
    explicit AchievementBadge(QQuickItem *parent = nullptr);
    ~AchievementBadge() override;

    // A gold badge's sheen sweeps once every period, over its first share; outside it the picture holds.
    static constexpr double kGoldSheenPeriod = 5.5;
    static constexpr double kSheenShare = 0.32;
    // Whether a badge of `metalTier` at `clock` seconds shows any motion (a picture other than its still one).
    static bool motionShows(int metalTier, double clock);

    QString familyId() const { return m_family ? m_family->id : QString(); }
    void setFamilyId(const QString &id);
    int tiers() const { return m_tiers; }
    void setTiers(int tiers);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    bool animate() const { return m_animate; }
    void setAnimate(bool animate);
    bool eink() const { return m_eink; }
    void setEink(bool eink);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    QString serifFamily() const { return m_serif; }
    void setSerifFamily(const QString &family);

    BadgeState state() const;
    int badgeStateValue() const { return int(state()); }
    int metalTier() const;
    bool singleTier() const { return m_family && m_family->singleTier(); }
    bool wantsMotion() const;
    bool ticking() const { return m_listening; }
    double clock() const { return m_clock; }

    void paint(QPainter *painter) override;
    // The same picture into any painter at a width (tests, the share card).
    void paintAt(QPainter *painter, double width) const;

signals:
    void settingsChanged();
    void clockChanged();

private:
    void changed();
    void syncTicker();
    void listen(bool on);
    double offset() const;

    const AchievementFamily *m_family = nullptr;
    int m_tiers = 0;
    double m_progress = 0;
    bool m_animate = true;
    bool m_eink = false;
    bool m_dark = false;
    bool m_reduceMotion = false;
    QString m_serif = QStringLiteral("Newsreader");
    bool m_listening = false;
    QElapsedTimer m_started;
    double m_clock = 0;
    // The clock when the ticker last started: a badge held by the motion clock goes on from where it was.
    double m_clockBase = 0;
    MotionGate *m_gate = nullptr;
    // The blurred shadows of the shield and the ribbon, kept between frames.
    mutable BadgeShadowPiece m_shieldShadow, m_ribbonShadow;
};
