#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

struct TtsFilterRule;

// The six speed steps; the index of the step within 0.01 of `speed`, none when it is none of them.
const QList<double> &speechSpeedSteps();
std::optional<int> speechSpeedStepIndex(double speed);
// "100 MB" from 100 MB up, else one decimal ("50.0 MB").
QString voiceSizeLabel(qint64 bytes);
// "No replacement rules", or how many of the rules are on.
// The rules line: "n of m active", or `whenEmpty` without any rule (the settings page and the speech sheet word
// that case differently).
QString ttsFiltersSummary(const QList<TtsFilterRule> &rules, const QString &whenEmpty);

// The speech preferences page: the engine card (from the speech areas' source), the speed steps and the
// filters line. Plain switches write the reader settings from the view.
class SpeechSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString engine READ engine NOTIFY changed)
    // False until the stored engine choice is read (and after a failed read): the engine card waits for it.
    Q_PROPERTY(bool engineKnown READ engineKnown NOTIFY changed)
    Q_PROPERTY(QString activeVoiceTitle READ activeVoiceTitle NOTIFY changed)
    Q_PROPERTY(QString activeVoiceSubtitle READ activeVoiceSubtitle NOTIFY changed)
    Q_PROPERTY(QString systemVoiceLine READ systemVoiceLine NOTIFY changed)
    Q_PROPERTY(bool qualityShown READ qualityShown NOTIFY changed)
    Q_PROPERTY(bool highQuality READ highQuality NOTIFY changed)
    Q_PROPERTY(int speedIndex READ speedIndex NOTIFY changed)
    Q_PROPERTY(QStringList speedLabels READ speedLabels CONSTANT)
    Q_PROPERTY(QString filtersSummary READ filtersSummary NOTIFY changed)
    // The same line under the speech sheet's "Manage rules".
    Q_PROPERTY(QString sheetFiltersSummary READ sheetFiltersSummary NOTIFY changed)
    Q_PROPERTY(bool multiVoiceOffered READ multiVoiceOffered CONSTANT)
    Q_PROPERTY(bool cinematicOffered READ cinematicOffered CONSTANT)
    // The installed offline voices in their order: {id, title, subtitle, selected}.
    Q_PROPERTY(QVariantList offlineVoices READ offlineVoices NOTIFY changed)
public:
    explicit SpeechSettings(QObject *parent = nullptr);

    QString engine() const;
    bool engineKnown() const;
    QString activeVoiceTitle() const;
    QString activeVoiceSubtitle() const;
    QString systemVoiceLine() const;
    bool qualityShown() const;
    bool highQuality() const;
    // -1 when the stored speed is none of the steps.
    int speedIndex() const;
    // How a system voice's key ("name|locale") reads as a line: the speech area's voice rules, set at start-up
    // (flag, readable name, the language's own name). Without them the key's two parts are shown as they are.
    static std::function<QString(const QString &voiceKey)> describeVoice;
    static QStringList speedLabels();
    QString filtersSummary() const;
    QString sheetFiltersSummary() const;
    static bool multiVoiceOffered();
    static bool cinematicOffered();
    QVariantList offlineVoices() const;

    // Stores the engine and rebuilds it; once that is done, a first choice of the offline engine without an
    // installed voice offers one (not when the choice was not stored, nor after the page has gone).
    Q_INVOKABLE void chooseEngine(const QString &engine);
    // Stores the engine and rebuilds it, offering nothing: the player's settings only switch engines.
    Q_INVOKABLE void switchEngine(const QString &engine);
    Q_INVOKABLE void chooseHighQuality(bool on);
    // Makes the installed voice active; the active one again does nothing.
    Q_INVOKABLE void chooseOfflineVoice(const QString &id);
    // Stores the step exactly and applies it to a running engine.
    Q_INVOKABLE void chooseSpeed(int index);
    // A pronunciation rule's preview: the text spoken once.
    Q_INVOKABLE void speakSample(const QString &text);

signals:
    void changed();
};
