#pragma once

#include "features/tts/domain/multi_voice/cast_rules.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the player's cover shows while multi-voice reading runs: the portrait of the character speaking, each
// picture held for at least 700 ms (requests meanwhile collapse into the latest), and the portraits of the
// chapter's cast to load ahead so a change of speaker shows its picture without waiting for the file.
class CoverPortraitModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // file:// address of the portrait shown; empty for the book cover.
    Q_PROPERTY(QUrl portrait READ portrait NOTIFY portraitChanged)
    // The shown portrait's file name (the picture's identity for the cross-fade); empty for the cover.
    Q_PROPERTY(QString portraitName READ portraitName NOTIFY portraitChanged)
    // file:// addresses of each distinct portrait of the current plan, none without a portrait folder.
    Q_PROPERTY(QVariantList precache READ precache NOTIFY precacheChanged)
public:
    static constexpr int kHoldMs = 700;

    explicit CoverPortraitModel(QObject *parent = nullptr);
    QUrl portrait() const;
    QString portraitName() const;
    QVariantList precache() const { return m_precache; }

signals:
    void portraitChanged();
    void precacheChanged();

private:
    void onSpeaker();
    void onPlan();
    void changed();
    PortraitHold m_hold;
    QTimer m_timer;
    QVariantList m_precache;
};
