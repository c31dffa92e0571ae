#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// QML singleton AppColors: the eight colours of the palette in force (animated while the theme changes), the
// accent getters and the fixed inks. Every QML file reaches it as `AppColors.background`, `AppColors.accent`...
class AppColorsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppColors)
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY colorsChanged)
    Q_PROPERTY(QColor text READ text NOTIFY colorsChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY colorsChanged)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY colorsChanged)
    Q_PROPERTY(QColor border READ border NOTIFY colorsChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY accentChanged)
    Q_PROPERTY(QColor accentDim READ accentDim NOTIFY accentChanged)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY accentChanged)
    // The accent's own text tint whatever the palette, for text on the dark plates every palette draws (a
    // format badge on a cover); accentText is the one for the palette's surfaces.
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY accentChanged)
    // Text drawn in the accent itself (a selected label, a link-like action): the accent on the dark palettes,
    // darkened on the light ones until it reads as accentText does.
    Q_PROPERTY(QColor accentInk READ accentInk NOTIFY accentChanged)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(bool eink READ eink NOTIFY themeChanged)
    Q_PROPERTY(bool amoled READ amoled NOTIFY themeChanged)
public:
    explicit AppColorsQml(QObject *parent = nullptr);

    QColor background() const;
    QColor surface() const;
    QColor surfaceRaised() const;
    QColor text() const;
    QColor textSecondary() const;
    QColor textMuted() const;
    QColor hairline() const;
    QColor border() const;
    QColor accent() const;
    QColor accentDim() const;
    QColor accentText() const;
    QColor accentTint() const;
    QColor accentInk() const;
    QColor onAccent() const;
    QColor paper() const;
    QColor error() const;
    bool dark() const;
    bool eink() const;
    bool amoled() const;

    // The dark ink on a light fill (luminance above 0.5), the paper colour on a dark one.
    Q_INVOKABLE QColor foregroundOn(const QColor &fill) const;
    Q_INVOKABLE QColor accentTextFor(const QColor &color) const;
    // `color` darkened (on a light background) or lightened (on a dark one) just enough to read at 4.5:1 on
    // `background`, composited over `base` when the background is translucent.
    Q_INVOKABLE QColor readableOn(const QColor &color, const QColor &background, const QColor &base = Qt::white) const;
    // Whether text on this colour reads best in white (the colour is estimated dark).
    Q_INVOKABLE bool estimatedDark(const QColor &color) const;

signals:
    void colorsChanged();
    void accentChanged();
    void themeChanged();
};

// QML singleton AppTheme: the type families, the fifteen text styles, the colour scheme, the component themes
// and what the root applies to Qt Quick Controls' Material style (materialTheme, materialAccent, ...).
class AppThemeQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppTheme)
    QML_SINGLETON
    Q_PROPERTY(QString sansFamily READ sansFamily CONSTANT)
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    // Material.Light (0) or Material.Dark (1).
    Q_PROPERTY(int materialTheme READ materialTheme NOTIFY themeChanged)
    Q_PROPERTY(QColor materialAccent READ materialAccent NOTIFY themeChanged)
    Q_PROPERTY(QColor materialPrimary READ materialAccent NOTIFY themeChanged)
    Q_PROPERTY(QColor materialBackground READ materialBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor materialForeground READ materialForeground NOTIFY themeChanged)
    Q_PROPERTY(QColor focusColor READ focusColor NOTIFY themeChanged)
    Q_PROPERTY(int changeDuration READ changeDuration CONSTANT)
    // styles.titleLarge.font / .color / .lineHeight
    Q_PROPERTY(QVariantMap styles READ styles NOTIFY themeChanged)
    // components.card.radius, components.filledButton.background, ...
    Q_PROPERTY(QVariantMap components READ components NOTIFY themeChanged)
    Q_PROPERTY(QVariantMap scheme READ scheme NOTIFY themeChanged)
public:
    explicit AppThemeQml(QObject *parent = nullptr);

    QString sansFamily() const;
    QString serifFamily() const;
    QString monoFamily() const;
    QString emojiFamily() const;
    bool dark() const;
    int materialTheme() const;
    QColor materialAccent() const;
    QColor materialBackground() const;
    QColor materialForeground() const;
    QColor focusColor() const;
    int changeDuration() const;
    QVariantMap styles() const;
    QVariantMap components() const;
    QVariantMap scheme() const;

    // A font of the given family, pixel size, weight and letter spacing (the web-font request of the screens).
    Q_INVOKABLE QFont font(const QString &family, double pixelSize, int weight = 400, double letterSpacing = 0) const;
    // The letter spacing for `text` (trackingFor): every spaced text passes its own text, so the binding follows
    // it, also into another language.
    Q_INVOKABLE double tracking(double letterSpacing, const QString &text) const;
    // The fixed distance from line to line for `factor` times the font's type size. A proportional line height
    // multiplies the font's own line spacing (ascent, descent and leading, about a fifth more than the size),
    // where the screens give their line heights as multiples of the type size itself.
    Q_INVOKABLE double lineStep(const QFont &font, double factor) const;

signals:
    void themeChanged();
};

// Registers the Velmora.Theme QML module (the singletons above, the notifiers and the accent picker views) and
// loads the interface fonts. Call once, before the first QML engine loads anything.
void registerThemeQml();
