#pragma once

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

// Characters as a reader sees them (grapheme clusters), not code units: an emoji or a letter with its accents
// counts once. The lamp and circle text fields count and cut their lines with these.
int lampCharCount(const QString &text);
// The code-unit length of the first `max` characters of `text` (all of it when it has no more).
int lampCharCut(const QString &text, int max);

// The same for QML (singleton `LampChars`).
class LampChars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int count(const QString &text) const { return lampCharCount(text); }
    Q_INVOKABLE int cut(const QString &text, int max) const { return lampCharCut(text, max); }
};
