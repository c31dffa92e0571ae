#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class VoiceLibrary;

// The sheet offered when the offline engine is chosen with no offline voice installed: one catalogue voice
// recommended for the interface language (worked out once per opening), leading to the voices page.
class FirstUseVoicePromptModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasRecommendation READ hasRecommendation NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
public:
    explicit FirstUseVoicePromptModel(QObject *parent = nullptr);
    explicit FirstUseVoicePromptModel(VoiceLibrary &library, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool hasRecommendation() const { return !m_id.isEmpty(); }
    QString body() const;
    QString mainLabel() const;
    QString recommendedId() const { return m_id; }

    // The main button: the voices page focused on the recommended voice (with the interface language), or
    // unfocused without one.
    Q_INVOKABLE void openRecommended();
    Q_INVOKABLE void openAll();

signals:
    void changed();

private:
    void resolve();

    QPointer<VoiceLibrary> m_library;
    bool m_loading = true;
    QString m_language;
    QString m_id;
    QString m_name;
    qint64 m_sizeMb = 0;
};
