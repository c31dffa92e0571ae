#pragma once

#include "core/state/keyed_registry.h"
#include "features/ai/domain/novel_ai_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class AppDatabase;
class AppScope;
class SqlConnection;
template <class T>
class QueryWatcher;

// The novel's settings from its novel_ai_prefs row (stored values as they are, the mode through
// effectiveTextMode), the defaults without a row. Runs on the database worker.
NovelAiSettings readNovelAiSettings(SqlConnection &conn, const QString &novelKey);

// One novel's settings, watched: the value follows every committed change of its row. Each setter writes the
// whole row (inserted or updated in one transaction) and completes when it is written; the new value then
// arrives through the watch.
class NovelAiSettingsNotifier : public QObject
{
    Q_OBJECT
public:
    // Changes the stored settings in place; answers none to write nothing, else whether the write marks the
    // metadata switch as changed.
    using Edit = std::function<std::optional<bool>(NovelAiSettings &)>;

    NovelAiSettingsNotifier(AppDatabase &db, QString novelKey);
    ~NovelAiSettingsNotifier() override;

    const QString &novelKey() const { return m_novelKey; }
    bool loaded() const;
    // The last value read, the defaults before the first one.
    NovelAiSettings value() const;

    QCoro::Task<> setAutoTranslate(bool on);
    QCoro::Task<> setAutoTranslateAhead(int chapters); // clamped to 0..3
    QCoro::Task<> setLayout(TranslationLayout layout);
    QCoro::Task<> setTranslationFirst(bool on);
    QCoro::Task<> setTranslateMetadata(bool on);       // nothing when it already has that value
    QCoro::Task<> setGlossary(bool on);
    QCoro::Task<> setTextMode(AiTextMode mode);
    QCoro::Task<> setInstructions(QString text);      // trimmed, at most 800 code units

    // The metadata switch changed (its sync stamp is already written with the row).
    std::function<void(const QString &novelKey)> onMetadataSwitchChanged;

signals:
    void changed();

private:
    // Writes the edited row; true when it marked the metadata switch.
    QCoro::Task<bool> persist(Edit edit);

    AppDatabase &m_db;
    QString m_novelKey;
    std::unique_ptr<QueryWatcher<NovelAiSettings>> m_watch;
};

// The family of settings notifiers: one per novel key while someone holds it. A scope service.
class NovelAiSettingsFamily
{
public:
    NovelAiSettingsFamily();
    static NovelAiSettingsFamily &instance();
    static std::unique_ptr<NovelAiSettingsFamily> create(AppScope &);
    std::shared_ptr<NovelAiSettingsNotifier> acquire(const QString &novelKey) { return m_live.acquire(novelKey); }

private:
    KeyedRegistry<QString, NovelAiSettingsNotifier> m_live;
};
