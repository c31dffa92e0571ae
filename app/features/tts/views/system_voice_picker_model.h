#pragma once

#include "features/tts/views/system_voice_rules.h"
#include "features/tts/views/tts_playback.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class SystemSynthesiser;

// The picker's rows for its list, one role ("row": the row's map): a list of thousands of rows handed to QML as
// one array became a JavaScript array at every read, and Qt's collector could fall over its marking while it
// built one (speech-dispatcher lists thirteen thousand voices).
class VoiceRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "row"}}; }
    void setRows(const QVariantList &rows);

private:
    QVariantList m_rows;
};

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
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    // {kind: "default" | "header" | "voice", ...}; empty when no voice passes. The list shows them through
    // rowModel, which holds the same rows.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QAbstractListModel *rowModel READ rowModel CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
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
    QAbstractListModel *rowModel() const { return m_rowModel; }
    int rowCount() const { return int(m_rows.size()); }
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
    void chipsChanged();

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
    VoiceRowsModel *m_rowModel;
    SynthesiserFactory m_makeSynth;
    std::unique_ptr<SystemSynthesiser> m_synth;
    bool m_opening = false; // the first sample's synthesiser is being opened
    int m_stopsPending = 0;
};
