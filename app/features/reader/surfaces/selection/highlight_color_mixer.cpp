/*
 * Mixes a highlight colour from four separately held channels. The setters clamp and signal, and
 * color() converts the channels to the 8-bit colour that hexKey() names, so the swatch shown and
 * the key agree. The slider track ends come from with(), which skips that rounding.
 */
#include "features/reader/surfaces/selection/highlight_color_mixer.h"

#include "features/reader/domain/reader_theme.h"

#include <algorithm>

HighlightColorMixer::HighlightColorMixer(QObject *parent) : QObject(parent)
{
    setFrom(kInitial);
}

void HighlightColorMixer::setFrom(QRgb argb)
{
    const QColor c = QColor::fromRgba(argb);
    float h = 0, s = 0, v = 0, a = 0;
    c.getHsvF(&h, &s, &v, &a);
    m_h = h < 0 ? m_h : h * 360.0; // an achromatic colour has no hue: keep the one held
    m_s = s;
    m_v = v;
    m_a = a;
    emit changed();
}

void HighlightColorMixer::reset()
{
    m_h = 0;
    setFrom(kInitial);
}

void HighlightColorMixer::setHue(double h)
{
    m_h = std::clamp(h, 0.0, 360.0);
    emit changed();
}

void HighlightColorMixer::setSaturation(double s)
{
    m_s = std::clamp(s, 0.0, 1.0);
    emit changed();
}

void HighlightColorMixer::setValue(double v)
{
    m_v = std::clamp(v, 0.0, 1.0);
    emit changed();
}

void HighlightColorMixer::setAlpha(double a)
{
    m_a = std::clamp(a, 0.0, 1.0);
    emit changed();
}

QColor HighlightColorMixer::color() const
{
    // QColor's hue runs 0..1 with 1 excluded; 360 degrees is red again.
    const double h = m_h >= 360.0 ? 0.0 : m_h / 360.0;
    const QColor c = QColor::fromHsvF(float(h), float(m_s), float(m_v), float(m_a));
    return QColor::fromRgba(c.rgba()); // 8 bits per channel
}

QString HighlightColorMixer::hexKey() const
{
    return hexKeyFromColor(color().rgba());
}

QVariantList HighlightColorMixer::presets() const
{
    static const QRgb values[] = {0xFFFFD43B, 0xFFFFA94D, 0xFFFF6B6B, 0xFFE25CC9, 0xFFB08DFF, 0xFF6BAEFF,
                                  0xFF4DD0E1, 0xFF66BB6A, 0xFFC5E1A5, 0xFFA1887F, 0xFFB0BEC5, 0xFFEDEAE3};
    QVariantList out;
    for (QRgb v : values)
        out << QColor::fromRgba(v);
    return out;
}

void HighlightColorMixer::applyPreset(const QColor &preset)
{
    // setFrom takes over the preset's alpha as well, so the mixed one is held and put back. The
    // second signal lets bindings read it again.
    const double a = m_a;
    setFrom(preset.rgba());
    m_a = a;
    emit changed();
}

QColor HighlightColorMixer::with(const QString &channel, double amount) const
{
    // Alpha starts at 1, not at the mixed value, so the tracks are opaque. An unknown channel name
    // gives the current colour, opaque.
    double h = m_h >= 360.0 ? 0.0 : m_h / 360.0, s = m_s, v = m_v, a = 1.0;
    if (channel == QLatin1String("saturation"))
        s = amount;
    else if (channel == QLatin1String("value"))
        v = amount;
    else if (channel == QLatin1String("alpha"))
        a = amount;
    return QColor::fromHsvF(float(h), float(s), float(v), float(a));
}
