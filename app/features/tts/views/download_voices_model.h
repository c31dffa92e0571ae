#pragma once

#include "features/tts/data/models/installed_model.h"
#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/domain/voice_filters.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class VoiceLibrary;

// The voices page ("/tts-voices"): the catalogue in three family tabs and the downloaded one, narrowed by
// language, gender and the character-voices switch, with the installed count and the disk the voices take.
// Rows are maps the view draws as they are; progress and sample states are asked per voice, so a download's
// events do not rebuild the lists.
class DownloadVoicesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The route's arguments: focusId, castOnly, language. Setting them starts the first load.
    Q_PROPERTY(QVariant args READ args WRITE setArgs NOTIFY argsChanged)
    // "loading", "failed" (errorText says why), "empty" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    // Per tab (natural, light, multilingual, downloaded): label, count.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY rowsChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    // Per tab, the rows top to bottom; each a map with `kind`: "intro" (text, quality), "section" (title,
    // trailing, gender), "voice" (see voiceRow), "empty" (text) or "noVoice" (text).
    Q_PROPERTY(QVariantList tabRows READ tabRows NOTIFY rowsChanged)
    Q_PROPERTY(QString installedMetric READ installedMetric NOTIFY rowsChanged)
    Q_PROPERTY(bool installedHighlighted READ installedHighlighted NOTIFY rowsChanged)
    Q_PROPERTY(QString onDeviceMetric READ onDeviceMetric NOTIFY rowsChanged)
    Q_PROPERTY(QString virtualMetric READ virtualMetric NOTIFY rowsChanged)
    Q_PROPERTY(QString languageChip READ languageChip NOTIFY rowsChanged)
    Q_PROPERTY(bool languageSelected READ languageSelected NOTIFY rowsChanged)
    Q_PROPERTY(int genderFilter READ genderFilter NOTIFY rowsChanged)
    // The character-voices chip shows while multi-voice casting is on.
    Q_PROPERTY(bool castShown READ castShown CONSTANT)
    Q_PROPERTY(bool castOn READ castOn NOTIFY rowsChanged)
    // Bumped when any voice's download progress changes; the rows' strips read progressFor again.
    Q_PROPERTY(int progressRevision READ progressRevision NOTIFY progressRevisionChanged)
    Q_PROPERTY(int sampleRevision READ sampleRevision NOTIFY sampleRevisionChanged)
    Q_PROPERTY(bool qualityHigh READ qualityHigh NOTIFY qualityChanged)

public:
    explicit DownloadVoicesModel(QObject *parent = nullptr);
    // Over a given library (tests); the default constructor takes the application's.
    explicit DownloadVoicesModel(VoiceLibrary &library, QObject *parent = nullptr);
    ~DownloadVoicesModel() override;

    QVariant args() const { return m_args; }
    void setArgs(const QVariant &args);
    QString status() const { return m_status; }
    QString errorText() const;
    QVariantList tabs() const { return m_tabs; }
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    QVariantList tabRows() const { return m_tabRows; }
    QString installedMetric() const { return m_installedMetric; }
    bool installedHighlighted() const { return m_installedHighlighted; }
    QString onDeviceMetric() const { return m_onDeviceMetric; }
    QString virtualMetric() const { return m_virtualMetric; }
    QString languageChip() const;
    bool languageSelected() const { return m_language.has_value(); }
    int genderFilter() const { return int(m_gender); }
    bool castShown() const;
    bool castOn() const { return m_castOnly && castShown(); }
    int progressRevision() const { return m_progressRevision; }
    int sampleRevision() const { return m_sampleRevision; }
    bool qualityHigh() const;

    std::optional<QString> selectedLanguage() const { return m_language; }
    QList<CatalogModel> catalogue() const { return m_catalog; }

    Q_INVOKABLE void refresh();
    // The picker's rows: code ("*" for all), flag, name, count, selected.
    Q_INVOKABLE QVariantList languageRows() const;
    // "*" for all languages.
    Q_INVOKABLE void chooseLanguage(const QString &code);
    Q_INVOKABLE void chooseGender(int filter);
    Q_INVOKABLE void toggleCast();
    // shown, bar, fraction (-1 while unknown), label, tone ("failed", "cancelled" or "").
    Q_INVOKABLE QVariantMap progressFor(const QString &id) const;
    // "idle", "loading" or "playing".
    Q_INVOKABLE QString sampleStateFor(const QString &id) const;
    Q_INVOKABLE void toggleSample(const QString &id);
    // The question asked before downloading the voice (title, body), or an empty map to go ahead.
    Q_INVOKABLE QVariantMap downloadQuestion(const QString &id) const;
    Q_INVOKABLE void download(const QString &id);
    Q_INVOKABLE void activate(const QString &id);
    // The removal dialog's body for the voice.
    Q_INVOKABLE QString removeQuestion(const QString &id) const;
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void chooseHighQuality(bool on);
    Q_INVOKABLE void useDeviceVoices();

    // One voice row: id, name, deviceChip (label, tone: "muted", "accent", "red"; empty label for none),
    // gender, languageText, sizeText, characterText, description, note, hasSample, action ("add", "download",
    // "comingSoon", "active", "setActive", "awaiting"), installed, supported, active, highlighted, tappable.
    QVariantMap voiceRow(const CatalogModel &model, const QHash<QString, int> &characterCounts) const;

signals:
    void argsChanged();
    void statusChanged();
    void rowsChanged();
    void currentTabChanged();
    void progressRevisionChanged();
    void sampleRevisionChanged();
    void qualityChanged();
    void previewFailed();

private:
    void load(bool checkHead);
    void rebuild();
    std::optional<CatalogModel> find(const QString &id) const;
    std::optional<InstalledModel> installedFor(const QString &id) const;
    QList<CatalogModel> languageFiltered(const QHash<QString, int> &counts) const;
    QHash<QString, int> characterCounts() const;
    QString interfaceLanguage() const;

    QPointer<VoiceLibrary> m_library;
    QVariant m_args;
    bool m_started = false;
    std::optional<QString> m_focusId;
    std::optional<QString> m_language;
    bool m_languageResolved = false;
    bool m_castOnly = false;
    VoiceGenderFilter m_gender = VoiceGenderFilter::all;
    bool m_initialTabApplied = false;
    int m_currentTab = 0;
    int m_loadTurn = 0;
    QString m_status = QStringLiteral("loading");
    QString m_error;
    QList<CatalogModel> m_catalog;
    QVariantList m_tabs;
    QVariantList m_tabRows;
    QString m_installedMetric;
    bool m_installedHighlighted = false;
    QString m_onDeviceMetric;
    QString m_virtualMetric;
    int m_progressRevision = 0;
    QSet<QString> m_progressSeen;
    int m_sampleRevision = 0;
};
