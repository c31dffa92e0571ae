#pragma once

#include "features/tts/views/system_voice_rules.h"
#include "features/tts/views/tts_playback.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class SystemSynthesiser;

// The system voice picker: the synthesiser's voices by language with a search and language chips, the
// chosen voice (or the system default) and one sample at a time through a private synthesiser of its own.
// Choosing goes to the speech controller; nothing is written here.
class SystemVoicePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TtsPlayback *playback READ playback WRITE setPlayback NOTIFY rowsChanged)
    Q_PROPERTY(QString status READ status NOTIFY rowsChanged) // "loading", "empty", "ready"
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    Q_PROPERTY(QString languageFilter READ languageFilter WRITE setLanguageFilter NOTIFY rowsChanged)
    // {language ("" for all), label, count (−1 for all), selected}
    Q_PROPERTY(QVariantList chips READ chips NOTIFY rowsChanged)
    // {kind: "default" | "header" | "voice", ...}; empty when no voice passes
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString previewKey READ previewKey NOTIFY rowsChanged)
public:
    // Opening the desktop's synthesiser may wait on its daemon: never on the UI thread.
    using SynthesiserFactory = std::function<QCoro::Task<std::unique_ptr<SystemSynthesiser>>()>;
    explicit SystemVoicePickerModel(QObject *parent = nullptr);
    ~SystemVoicePickerModel() override;

    TtsPlayback *playback() const { return m_playback; }
    void setPlayback(TtsPlayback *playback);
    QString status() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString languageFilter() const { return m_filter; }
    void setLanguageFilter(const QString &language);
    QVariantList chips() const { return m_chips; }
    QVariantList rows() const { return m_rows; }
    QString previewKey() const { return m_previewKey; }
    // The app's chosen and effective languages (tests set them; by default the app's).
    void setAppLanguages(QString chosen, QString effective);
    // The preview synthesiser (by default the desktop's; made on the first sample).
    void setSynthesiserFactory(SynthesiserFactory factory) { m_makeSynth = std::move(factory); }
    const QList<DeviceVoice> &voices() const { return m_voices; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void choose(const QString &key);
    Q_INVOKABLE void chooseDefault();
    Q_INVOKABLE void preview(const QString &key);

signals:
    void rowsChanged();

private:
    void rebuild();
    void endPreview();
    QCoro::Task<> previewTask(QString key);
    // Stops what the sample synthesiser says (counting that cancel as ours when it cuts a sample short) and
    // says the voice's sample sentence.
    void speakSample(const DeviceVoice &voice, bool cutsOneShort);

    QPointer<TtsPlayback> m_playback;
    bool m_loading = true;
    bool m_loadAsked = false;
    QList<DeviceVoice> m_voices;
    QString m_query;
    QString m_filter;
    QString m_previewKey;
    QString m_voiceName;
    std::optional<QString> m_appLanguage;
    QString m_effectiveLanguage;
    QVariantList m_chips;
    QVariantList m_rows;
    SynthesiserFactory m_makeSynth;
    std::unique_ptr<SystemSynthesiser> m_synth;
    bool m_opening = false; // the first sample's synthesiser is being opened
    int m_stopsPending = 0;
};
