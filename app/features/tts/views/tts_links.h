#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AppScope;
class QQmlEngine;
class QJSEngine;

// Where the listening screens reach the character voices and the soundscape, which other areas build. Each
// part is inert until its owner fills it: no cast screen to open, no cast without voices, no speaker chip, no
// soundscape sheet or quick rows (their places stay empty and their buttons hidden).
class TtsLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The view of the speaker chip under the player's chapter heading (given `accent`, `textColor`).
    Q_PROPERTY(QUrl speakerChip READ speakerChip NOTIFY changed)
    // The soundscape's quick rows in the controls sheet.
    Q_PROPERTY(QUrl ambienceQuickRows READ ambienceQuickRows NOTIFY changed)
    Q_PROPERTY(bool castOffered READ castOffered NOTIFY changed)
    Q_PROPERTY(bool ambienceOffered READ ambienceOffered NOTIFY changed)
    // Whether a soundscape bed plays (the control bar's button takes the accent).
    Q_PROPERTY(bool ambienceOn READ ambienceOn NOTIFY changed)
    // How speakers would be detected with AI: "hosted" (the maker's service), "ownKey" (the user's provider
    // and key) or "none" (AI cannot run).
    Q_PROPERTY(QString aiDetection READ aiDetection NOTIFY changed)
public:
    static TtsLinks &instance();
    static std::unique_ptr<TtsLinks> create(AppScope &);
    static TtsLinks *create(QQmlEngine *, QJSEngine *);

    QUrl speakerChip() const { return m_speakerChip; }
    void setSpeakerChip(const QUrl &url);
    QUrl ambienceQuickRows() const { return m_ambienceQuickRows; }
    void setAmbienceQuickRows(const QUrl &url);
    bool castOffered() const { return bool(openCast); }
    bool ambienceOffered() const { return bool(openAmbience); }
    bool ambienceOn() const { return m_ambienceOn; }
    void setAmbienceOn(bool on);
    QString aiDetection() const;

    // Opens the cast screen of a novel over the screen that asked.
    std::function<void(const QString &novelKey)> openCast;
    // Whether the novel's cast has no voices (the settings sheet's single-voice hint); false when unknown.
    std::function<bool(const QString &novelKey)> castHasNoVoices;
    // The user's gender tags of system voices, by voice key: "m", "f" or "u"; none without the casting area.
    std::function<QHash<QString, QString>()> voiceGenderTags;
    // Opens the soundscape sheet.
    std::function<void()> openAmbience;
    // The AI area's answer for `aiDetection`; none counts as "none".
    std::function<QString()> aiDetectionState;
    // The owners tell the screens after filling or changing the functions above.
    void notifyChanged() { emit changed(); }

    Q_INVOKABLE void openCastFor(const QString &novelKey) const;
    Q_INVOKABLE bool castHasNoVoicesFor(const QString &novelKey) const;
    Q_INVOKABLE void openAmbienceSheet() const;

signals:
    void changed();

private:
    // Made by the application scope only, so QML takes the scope's instance.
    TtsLinks() = default;
    QUrl m_speakerChip;
    QUrl m_ambienceQuickRows;
    bool m_ambienceOn = false;
};
