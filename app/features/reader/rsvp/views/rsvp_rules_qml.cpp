/*
 * Offers the speed-reading view rules to QML by forwarding to plain C++ functions and packing
 * their results into variant maps and lists; it keeps no state.
 */
#include "features/reader/rsvp/views/rsvp_rules_qml.h"

#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/views/rsvp_view_rules.h"

QVariantList RsvpRulesQml::accentSwatches(const QColor &themeAccent, const QColor &background) const
{
    // The theme's swatch has the empty id, the same value markedAccent returns for an id that
    // names no accent.
    QVariantList out{QVariantMap{{QStringLiteral("id"), QString()},
                                 {QStringLiteral("nameKey"), QStringLiteral("rsvpAccentTheme")},
                                 {QStringLiteral("color"), themeAccent}}};
    for (const RsvpAccent &a : rsvpAccents()) {
        QString key = QStringLiteral("rsvpAccent") + a.id;
        // Index 10 is the first letter after the ten of "rsvpAccent", so an id "teal" would give
        // "rsvpAccentTeal". The id must not be empty, or there is no character there.
        key[10] = key[10].toUpper();
        out << QVariantMap{{QStringLiteral("id"), a.id}, {QStringLiteral("nameKey"), key},
                           {QStringLiteral("color"), a.on(background)}};
    }
    return out;
}

QString RsvpRulesQml::markedAccent(const QString &stored) const
{
    return rsvpAccentById(stored) ? stored : QString();
}

double RsvpRulesQml::lensFontSize(double bodyFontSize, double setting) const
{
    return rsvpLensFontSize(bodyFontSize, setting);
}

QColor RsvpRulesQml::onAccent(const QColor &accent) const
{
    return rsvpOnAccent(accent);
}

QVariantMap RsvpRulesQml::geometry(double stageHeight, double lensFontSize, double bodyFontSize, double lineHeight) const
{
    const RsvpStageGeometry g = rsvpStageGeometry(stageHeight, lensFontSize, bodyFontSize, lineHeight);
    return {{QStringLiteral("lensHeight"), g.lensHeight},
            {QStringLiteral("lensTop"), g.lensTop},
            {QStringLiteral("bodyLine"), g.bodyLine}};
}

int RsvpRulesQml::clampWpm(int rate) const
{
    return clampRsvpWpm(rate);
}
