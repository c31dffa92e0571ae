#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <optional>
#include <qqmlregistration.h>

class QPainter;

// The warm palette every lamp drawing shares on top of the theme.
namespace LampInkColors {
inline constexpr QRgb light = 0xFFE8BE8C;
inline constexpr QRgb hotCore = 0xFFF6DDB8;
inline constexpr QRgb ember = 0xFFE39A52;
inline constexpr QRgb wick = 0xFF3A332B;
} // namespace LampInkColors

// The theme colours a glyph is coloured from (the application's, or the night screens' ones).
struct LampThemeColors {
    QColor background;
    QColor surface;
    QColor text;
    QColor accent;
};

// The small lamp that stands for a person or a state: lit, unlit, or unlit with an ember at the wick. Drawn in a
// 40 by 40 design box scaled to the glyph's size; its outline stays one logical pixel wide at every size.
struct MiniLampLook {
    bool lit = false;
    // The ember as drawn: never beside a flame.
    bool ember = false;
    bool eink = false;
    QColor outlineColor;
    QColor bodyColor;
    QColor inkColor;

    static MiniLampLook of(bool lit, bool ember, bool eink, const LampThemeColors &theme);
    // Whether a glyph drawn with `other` looks different.
    bool differsFrom(const MiniLampLook &other) const;
};
void paintMiniLamp(QPainter &painter, const MiniLampLook &look, qreal size);

// The large oil lamp of the lamps screen, a pure function of the ritual's values, drawn in a 180 by 160 box:
// the glow, the bloom after lighting, the ring of the hold, the flame, the body, its mouth and foot, the wick.
struct VesselLook {
    double flame = 0;
    // The looping sway's value 0..1; none for a steady flame.
    std::optional<double> flicker;
    // The hold's progress 0..1; none for no ring at all.
    std::optional<double> hold;
    double bloom = 0;
    bool eink = false;
    // The soft lights (glow, bloom): off in e-ink and in the lite tier.
    bool halo = true;
    QColor outlineColor;
    QColor bodyColor;
    QColor trackColor;
    QColor inkColor;

    static VesselLook colouredFor(bool eink, bool lite, const LampThemeColors &theme);
    // Whether a repaint is needed beyond the flicker's own ticks.
    bool differsFrom(const VesselLook &other) const;
};
void paintLampVessel(QPainter &painter, const VesselLook &look, const QSizeF &size);

// The QML painters of the two glyphs. The theme's colours are bound by the caller's view (the application's
// or the night screens' palette); which colour each part takes is decided here.
class MiniLampPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool lit MEMBER m_lit NOTIFY lookChanged)
    Q_PROPERTY(bool ember MEMBER m_ember NOTIFY lookChanged)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY lookChanged)
    Q_PROPERTY(QColor backgroundColor MEMBER m_background NOTIFY lookChanged)
    Q_PROPERTY(QColor surfaceColor MEMBER m_surface NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor MEMBER m_text NOTIFY lookChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accent NOTIFY lookChanged)
public:
    explicit MiniLampPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    MiniLampLook look() const;

signals:
    void lookChanged();

private:
    void refresh();
    bool m_lit = false, m_ember = false, m_eink = false;
    QColor m_background, m_surface, m_text, m_accent;
    MiniLampLook m_painted;
    bool m_hasPainted = false;
};

class LampVesselPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double flame MEMBER m_flame NOTIFY lookChanged)
    // Negative: a steady flame.
    Q_PROPERTY(double flicker MEMBER m_flicker NOTIFY flickerChanged)
    // Negative: no ring.
    Q_PROPERTY(double hold MEMBER m_hold NOTIFY lookChanged)
    Q_PROPERTY(double bloom MEMBER m_bloom NOTIFY lookChanged)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY lookChanged)
    Q_PROPERTY(bool lite MEMBER m_lite NOTIFY lookChanged)
    Q_PROPERTY(QColor backgroundColor MEMBER m_background NOTIFY lookChanged)
    Q_PROPERTY(QColor surfaceColor MEMBER m_surface NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor MEMBER m_text NOTIFY lookChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accent NOTIFY lookChanged)
    // The room on every side of the lamp's box where the glow and the bloom spill over, so they fade out
    // instead of ending at the box's edge.
    Q_PROPERTY(double overflow MEMBER m_overflow NOTIFY lookChanged)
public:
    explicit LampVesselPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    VesselLook look() const;

signals:
    void lookChanged();
    void flickerChanged();

private:
    void refresh();
    double m_flame = 0, m_flicker = -1, m_hold = -1, m_bloom = 0, m_overflow = 0;
    bool m_eink = false, m_lite = false;
    QColor m_background, m_surface, m_text, m_accent;
    VesselLook m_painted;
    bool m_hasPainted = false;
};
