#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The colour being mixed in the add-colour dialog: hue (degrees), saturation, value and alpha, each kept
// apart so that a grey keeps its hue; the colour shown and returned is their 8-bit ARGB conversion.
class HighlightColorMixer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY changed)               // 0..360
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY changed)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString hexKey READ hexKey NOTIFY changed)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    // The ends of the saturation and brightness tracks: they follow every change of the colour.
    Q_PROPERTY(QColor saturationTrackStart READ saturationTrackStart NOTIFY changed)
    Q_PROPERTY(QColor saturationTrackEnd READ saturationTrackEnd NOTIFY changed)
    Q_PROPERTY(QColor valueTrackStart READ valueTrackStart NOTIFY changed)
    Q_PROPERTY(QColor valueTrackEnd READ valueTrackEnd NOTIFY changed)
public:
    static constexpr QRgb kInitial = 0x60FFC857;
    explicit HighlightColorMixer(QObject *parent = nullptr);

    double hue() const { return m_h; }
    double saturation() const { return m_s; }
    double value() const { return m_v; }
    double alpha() const { return m_a; }
    void setHue(double h);
    void setSaturation(double s);
    void setValue(double v);
    void setAlpha(double a);
    QColor color() const;
    QString hexKey() const;
    QVariantList presets() const;
    // Takes the preset's hue, saturation and value; the alpha stays.
    Q_INVOKABLE void applyPreset(const QColor &preset);
    Q_INVOKABLE void reset();
    // A track end for the sliders: this colour with one channel replaced, opaque.
    QColor with(const QString &channel, double amount) const;
    QColor saturationTrackStart() const { return with(QStringLiteral("saturation"), 0); }
    QColor saturationTrackEnd() const { return with(QStringLiteral("saturation"), 1); }
    QColor valueTrackStart() const { return with(QStringLiteral("value"), 0); }
    QColor valueTrackEnd() const { return with(QStringLiteral("value"), 1); }

signals:
    void changed();

private:
    void setFrom(QRgb argb);
    double m_h = 0;
    double m_s = 0;
    double m_v = 0;
    double m_a = 1;
};
