#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// The seven accent presets, in the order the picker shows them.
enum class AppAccent { gold, coral, rose, lavender, ocean, teal, sage };

// The key stored in the preferences (the preset's name), the accent and its lighter text tint.
QString appAccentKey(AppAccent accent);
QColor appAccentColor(AppAccent accent);
QColor appAccentTextColor(AppAccent accent);
const QList<AppAccent> &allAppAccents();
// The first preset whose key equals `key` exactly (case-sensitive); gold for anything else.
AppAccent appAccentFromKey(const QString &key);

// The accent text colour for a custom accent: HSL lightness raised by 0.08 and clamped to 0.45..0.8, opaque.
QColor accentTextFor(const QColor &color);

// WCAG 2 contrast ratio of two colours (1 to 21), each composited over opaque white first when translucent.
double contrastRatio(const QColor &a, const QColor &b);
// The colour darkened (on a light background) or lightened (on a dark one) in HSL lightness, hue and saturation
// kept, just far enough to reach `ratio` against the background; unchanged when it already does.
QColor readableOn(const QColor &color, const QColor &background, double ratio = 4.5);

// "#RRGGBB" in upper-case hexadecimal, alpha dropped.
QString accentHex(const QColor &color);

// The user's accent: one preset, or one custom colour.
class AccentChoice
{
public:
    AccentChoice() : m_preset(AppAccent::gold) {}
    static AccentChoice fromPreset(AppAccent preset);
    // A custom colour, kept as given; callers that take a colour from the user or the store make it opaque.
    static AccentChoice fromCustom(const QColor &color);

    bool isCustom() const { return m_custom.has_value(); }
    std::optional<AppAccent> preset() const { return m_custom ? std::nullopt : std::optional(m_preset); }
    std::optional<QColor> custom() const { return m_custom; }

    // The accent colour: the custom colour, else the preset's colour.
    QColor color() const;
    // The preset's hand-set text colour, or accentTextFor(custom).
    QColor accentText() const;

    bool operator==(const AccentChoice &other) const;
    bool operator!=(const AccentChoice &other) const { return !(*this == other); }

private:
    AppAccent m_preset;
    std::optional<QColor> m_custom;
};

size_t qHash(const AccentChoice &choice, size_t seed = 0);

// The one process-wide slot of the current accent (a service of the application scope). Only the accent
// notifier writes it; AppColors::accent() and friends read it.
class CurrentAccentSlot
{
public:
    static CurrentAccentSlot &instance();
    AccentChoice current() const { return m_current; }

private:
    friend class AppAccentNotifier;
    friend void setInitialAppAccent(const AccentChoice &choice);
    void set(const AccentChoice &choice) { m_current = choice; }
    AccentChoice m_current;
};
