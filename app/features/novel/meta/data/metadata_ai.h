#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "features/ai/domain/ai_config.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/novel_ai_settings.h"

class AppScope;

struct NovelTextTranslation {
    std::optional<QString> title;
    std::optional<QString> synopsis;
};

using CancelledTest = std::function<bool()>;

// What the metadata translation needs of the AI area: the novel's settings, the translation language, the AI
// key and configuration, the AI cache of translated titles and synopses, and the requests that fill it (the AI
// area's title and metadata translators). A scope service, replaceable in tests.
class MetadataAi : public QObject
{
    Q_OBJECT
public:
    MetadataAi() = default;
    ~MetadataAi() override = default;
    static MetadataAi &instance();
    static std::unique_ptr<MetadataAi> create(AppScope &);

    // The novel's row of novel_ai_prefs, defaults when there is none.
    virtual QCoro::Task<NovelAiSettings> settings(QString novelKey);
    // Stores the novel's translate-metadata switch when it differs; then settingsChanged.
    virtual QCoro::Task<> setTranslateMetadata(QString novelKey, std::optional<bool> on);
    // The language code translations are made into (the reader's translation language).
    virtual QString targetLanguage() const;
    // The chosen provider's key, none when there is none (after a pending load).
    virtual QCoro::Task<std::optional<QString>> aiKey();
    // The configuration of the chosen provider; throws AiException when it cannot run.
    virtual AiConfig buildConfig(const std::optional<QString> &key) const;
    // The chosen provider is the hosted one, or a key is present (a missing model is not asked about here).
    virtual bool canRun(const std::optional<QString> &key) const;

    // Cached translations of the title and synopsis whose source hash matches the trimmed source (blank
    // sources give none).
    virtual QCoro::Task<NovelTextTranslation> cachedNovelText(QString lang, QString novelKey, QString synopsis,
                                                              QString title);
    // Cached chapter titles of those indices whose stored hash is empty or equals the given one.
    virtual QCoro::Task<QHash<int, QString>> cachedChapterTitles(QList<int> indices, QString lang, QString novelKey,
                                                                 QHash<int, QString> sourceHashByIdx);
    // The cached parts plus the missing ones translated; never throws for request failures.
    virtual QCoro::Task<NovelTextTranslation> translateNovelText(AiConfig config, CancelledTest cancelled,
                                                                 QString lang, QString novelKey, QString synopsis,
                                                                 QString title);
    // Translations of the given chapter titles (cached plus newly translated); a failed batch is left out.
    virtual QCoro::Task<QHash<int, QString>> translateChapterTitles(AiConfig config, CancelledTest cancelled,
                                                                    QString lang, QString novelKey,
                                                                    QHash<int, QString> titles);

    // The revision of a novel's cached AI output (0 when never bumped); bump announces new output.
    int revision(const QString &novelKey) const { return m_revisions.value(novelKey); }
    void bump(const QString &novelKey);


signals:
    // An empty key: the settings of any novel may have changed.
    void settingsChanged(const QString &novelKey);
    void targetLanguageChanged();
    void keyChanged();
    void revisionChanged(const QString &novelKey);

private:
    QHash<QString, int> m_revisions;
};
