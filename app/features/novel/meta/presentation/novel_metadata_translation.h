#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class MetadataAi;
class AppScope;

// The translated title, synopsis and chapter titles of one novel, in the reader's translation language. It
// follows the novel's translate-metadata switch, the language and the AI key; shows what the AI cache holds
// and asks for what is missing while the switch is on and AI can run. Results for a language that is no
// longer the current one are dropped. One per novel key, shared by the page, its chapter list and its menu.
class NovelMetadataTranslation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("acquired through NovelMetadataTranslations")
    Q_PROPERTY(QString novelKey READ novelKey CONSTANT)
    Q_PROPERTY(bool optedIn READ optedIn NOTIFY stateChanged)
    Q_PROPERTY(bool aiReady READ aiReady NOTIFY stateChanged)
    Q_PROPERTY(bool showOriginal READ showOriginal NOTIFY stateChanged)
    Q_PROPERTY(QString targetLang READ targetLang NOTIFY stateChanged)
    // The translations to show: empty while showing the original or when there is none.
    Q_PROPERTY(QString title READ shownTitle NOTIFY stateChanged)
    Q_PROPERTY(QString synopsis READ shownSynopsis NOTIFY stateChanged)
    Q_PROPERTY(bool hasAnyTranslation READ hasAnyTranslation NOTIFY stateChanged)
public:
    NovelMetadataTranslation(QString novelKey, MetadataAi &ai, QObject *parent = nullptr);
    ~NovelMetadataTranslation() override;

    QString novelKey() const { return m_key; }
    bool optedIn() const { return m_optedIn; }
    bool aiReady() const { return m_aiReady; }
    bool showOriginal() const { return m_showOriginal; }
    QString targetLang() const { return m_targetLang; }
    std::optional<QString> translatedTitle() const { return m_title; }
    std::optional<QString> translatedSynopsis() const { return m_synopsis; }
    QHash<int, QString> chapterTitles() const { return m_chapterTitles; }
    QString shownTitle() const { return m_showOriginal ? QString() : m_title.value_or(QString()); }
    QString shownSynopsis() const { return m_showOriginal ? QString() : m_synopsis.value_or(QString()); }
    bool hasAnyTranslation() const { return m_title || m_synopsis || !m_chapterTitles.isEmpty(); }

    // The translated chapter title, none while showing the original or when there is none.
    std::optional<QString> chapterTranslation(int idx) const;
    // For the chapter list: the translation when there is one, else the title handed in.
    Q_INVOKABLE QString chapterTitleFor(int idx, const QString &title) const;

    Q_INVOKABLE void toggleShowOriginal();
    // Stores the novel's translate-title-and-synopsis switch (the menu's switch).
    QCoro::Task<> setOptedIn(bool on);
    // Whether an AI can run at all for this novel's requests (after the key has loaded).
    QCoro::Task<bool> aiCanRun();
    // The page's source title and synopsis (empty for a custom one, the synopsis without HTML).
    QCoro::Task<> ensureNovelText(QString title, QString synopsis);
    Q_INVOKABLE void syncNovelText(const QString &title, const QString &synopsis) { ensureNovelText(title, synopsis); }
    // The chapters the list shows (without custom or blank titles).
    QCoro::Task<> ensureChapterTitles(QHash<int, QString> titles);
    // The chapter list's call, { "<idx>": title }: the list asks by this name for the groups it opens.
    Q_INVOKABLE void ensureChapterTitles(const QVariantMap &titles);

    // Recomputes from the settings, language and key; concurrent calls share one run, and each ends when the
    // run that covers its call has ended.
    QCoro::Task<> recompute();
    // A recompute is under way (tests wait for its end).
    bool recomputing() const { return m_recomputing; }

signals:
    void stateChanged();
    // A recompute finished (tests wait for it).
    void recomputed();

private:
    QCoro::Task<> recomputeLoop();
    QCoro::Task<> recomputeNow();
    QCoro::Task<> refreshFromCache();
    void clearTranslations();

    QString m_key;
    // The service can go before a translation that a late event or a held view keeps alive; then nothing runs.
    QPointer<MetadataAi> m_ai;

    bool m_optedIn = false;
    bool m_aiReady = false;
    bool m_showOriginal = false;
    QString m_targetLang;
    std::optional<QString> m_title;
    std::optional<QString> m_synopsis;
    QHash<int, QString> m_chapterTitles;

    QString m_sourceTitle;
    QString m_sourceSynopsis;
    QHash<int, QString> m_sourceChapterTitles;
    QSet<int> m_inFlight;
    bool m_novelTextRunning = false;
    bool m_recomputing = false;
    bool m_recomputeAgain = false;
};

// The per-key registry: one translation per novel key while something holds it. QML singleton.
class NovelMetadataTranslations : public QObject
{
    Q_OBJECT
public:
    static NovelMetadataTranslations &instance();
    static std::unique_ptr<NovelMetadataTranslations> create(AppScope &);
    std::shared_ptr<NovelMetadataTranslation> acquire(const QString &novelKey);
    // For QML: the translation of the key, held until `holder` is destroyed.
    Q_INVOKABLE NovelMetadataTranslation *acquireFor(const QString &novelKey, QObject *holder);
    std::shared_ptr<NovelMetadataTranslation> peek(const QString &novelKey) const;

private:
    NovelMetadataTranslations() = default;
    QHash<QString, std::weak_ptr<NovelMetadataTranslation>> m_live;
};
