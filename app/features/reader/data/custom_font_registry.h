#pragma once

#include "core/storage/custom_font.h"
#include "features/reader/domain/reader_theme.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <chrono>
#include <memory>
#include <optional>

class AppDatabase;
class PreferenceStore;

// Hands imported fonts to the text engine and keeps a font that killed the process from being tried again.
//
// A face reaches the engine only after its file passed the size check and the font-file parser. Before the
// engine is given any face of a font, the font's id is written (and flushed) under
// "reader_custom_font_loading"; the key is removed when the attempt ends. A key still present at the next
// start means the process died while loading: that font goes into the broken set
// ("reader_custom_font_broken") and is never handed to the engine again until its mark is cleared.
//
// The engine registers a font under the family named in its own files; `familyFor(id)`
// ("ondrel_lf_<id>") is made an alias of it, and `engineFamilyOf(id)` gives the family itself.
// All on the UI thread; files are read and checked off it.
class CustomFontRegistry : public QObject
{
    Q_OBJECT
    // Raised after every load attempt, every crash recovery that found a marker and every cleared mark.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static CustomFontRegistry &instance();
    // A registry over explicit services (tests); null: the application's preference store and database.
    explicit CustomFontRegistry(PreferenceStore *prefs = nullptr, AppDatabase *db = nullptr, QObject *parent = nullptr);
    ~CustomFontRegistry() override;

    static QString familyFor(const QString &fontId);
    // The family the engine registered the font's faces under (empty while not loaded).
    QString engineFamilyOf(const QString &fontId) const { return m_engineFamilies.value(fontId); }

    Q_INVOKABLE bool isLoaded(const QString &fontId) const { return m_loaded.contains(fontId); }
    Q_INVOKABLE bool hasWeightAxis(const QString &fontId) const { return m_weightAxis.contains(fontId); }
    // False until the broken set has been read.
    Q_INVOKABLE bool isBroken(const QString &fontId) const { return m_broken && m_broken->contains(fontId); }
    int revision() const { return m_revision; }

    // True when the font's faces are in the engine; false when it is broken or failed to load. Concurrent
    // calls for one font share one load.
    QCoro::Task<bool> ensureLoaded(CustomFont font);
    // The id of the font whose load a previous launch died in (now marked broken), or none.
    QCoro::Task<std::optional<QString>> recoverFromCrash();
    QCoro::Task<> clearBroken(QString fontId);

    // The start-up step: recovers from a crash, then loads the reader's active imported font, waiting at most
    // `wait` (the load goes on after that); a broken or crashed active font sets the reader font back to
    // "newsreader".
    QCoro::Task<> loadActiveCustomFont(std::chrono::milliseconds wait = std::chrono::seconds(3));
    // After a backup restore has replaced the reader settings and the font files: the same check, its failure
    // logged. It runs on once started, so the restore finishes at once; the settings notifier shows a reset
    // family on its next load of the row (the restore's follow-up waits for this before it reads the row).
    QCoro::Task<> afterBackupRestore();

    // The lookup the reader's text styles use (installed by `installLookup`).
    const ReaderFontLookup &lookup() const;
    static void installLookup();

signals:
    void revisionChanged();

private:
    class PendingLoad;
    class Lookup;

    PreferenceStore &prefs();
    AppDatabase &db();
    const QSet<QString> &brokenSet();
    void storeBroken();
    void bump();
    std::shared_ptr<PendingLoad> startLoad(const CustomFont &font);
    QCoro::Task<bool> load(CustomFont font, std::shared_ptr<PendingLoad> pending);
    QCoro::Task<> resetFontFamily();

    PreferenceStore *m_prefs = nullptr;
    AppDatabase *m_db = nullptr;
    QSet<QString> m_loaded;
    QSet<QString> m_weightAxis;
    QHash<QString, QString> m_engineFamilies;
    QHash<QString, std::shared_ptr<PendingLoad>> m_inFlight;
    std::optional<QSet<QString>> m_broken;
    int m_revision = 0;
    std::unique_ptr<Lookup> m_lookup;
};
