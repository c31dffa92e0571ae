#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The speed-reading rules the views read: accents, sizes, the stage's geometry and what is drawn on an accent.
class RsvpRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RsvpRules)
    QML_SINGLETON
public:
    using QObject::QObject;
    // The seven swatches of the accent row: {id ("" for the theme), name key, color} on a background.
    Q_INVOKABLE QVariantList accentSwatches(const QColor &themeAccent, const QColor &background) const;
    // The id to mark: the stored id when it names an accent, else "".
    Q_INVOKABLE QString markedAccent(const QString &stored) const;
    Q_INVOKABLE double lensFontSize(double bodyFontSize, double setting) const;
    Q_INVOKABLE QColor onAccent(const QColor &accent) const;
    // {lensHeight, lensTop, bodyLine}.
    Q_INVOKABLE QVariantMap geometry(double stageHeight, double lensFontSize, double bodyFontSize, double lineHeight) const;
    Q_INVOKABLE int clampWpm(int rate) const;
};
