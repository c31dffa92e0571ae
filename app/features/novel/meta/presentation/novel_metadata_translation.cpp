/*
 * Turns changes in the AI service into fresh translated texts for a novel. A service signal starts
 * a recompute, which reads the switch and key, shows what the cache holds and then passes the
 * remembered source texts to the ensure methods, which request what is still missing. The page's
 * own calls enter at those ensure methods and leave their texts behind for later recomputes. The
 * coroutines share the object's members, so after an await they test that the object still exists
 * and, before storing results, that the language is unchanged. The registry at the end shares one
 * live object per key.
 */
#include "features/novel/meta/presentation/novel_metadata_translation.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/library/domain/translated_titles.h"
#include "features/novel/meta/data/metadata_ai.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

namespace {
const QString kTranslationTag = QStringLiteral("NovelMetadataTranslation");

QString whatOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
} // namespace

NovelMetadataTranslation::NovelMetadataTranslation(QString novelKey, MetadataAi &ai, QObject *parent)
    : QObject(parent), m_key(std::move(novelKey)), m_ai(&ai), m_targetLang(ai.targetLanguage())
{
    connect(m_ai, &MetadataAi::settingsChanged, this, [this](const QString &key) {
        // An empty key counts as a change for every novel, so it recomputes here too.
        if (key.isEmpty() || key == m_key)
            recompute();
    });
    connect(m_ai, &MetadataAi::targetLanguageChanged, this, [this] { recompute(); });
    connect(m_ai, &MetadataAi::keyChanged, this, [this] { recompute(); });
    // A new revision only rereads the cache; this path sends no AI request.
    connect(m_ai, &MetadataAi::revisionChanged, this, [this](const QString &key) {
        if (key == m_key)
            refreshFromCache();
    });
    // Waiting for the event loop lets the creator connect signals and hand in source texts before
    // the first run.
    QTimer::singleShot(0, this, [this] { recompute(); });
}

NovelMetadataTranslation::~NovelMetadataTranslation() = default;

std::optional<QString> NovelMetadataTranslation::chapterTranslation(int idx) const
{
    if (m_showOriginal)
        return std::nullopt;
    const auto it = m_chapterTitles.constFind(idx);
    return it == m_chapterTitles.cend() ? std::nullopt : std::optional<QString>(*it);
}

QString NovelMetadataTranslation::chapterTitleFor(int idx, const QString &title) const
{
    return chapterTranslation(idx).value_or(title);
}

// Changes only what is shown: translations stay stored and requests go on, so switching back needs
// no new work.
void NovelMetadataTranslation::toggleShowOriginal()
{
    m_showOriginal = !m_showOriginal;
    emit stateChanged();
}

QCoro::Task<> NovelMetadataTranslation::setOptedIn(bool on)
{
    // The settings change comes back through settingsChanged, which recomputes.
    if (!m_ai)
        co_return;
    auto storing = m_ai->setTranslateMetadata(m_key, on);
    co_await storing;
}

QCoro::Task<bool> NovelMetadataTranslation::aiCanRun()
{
    if (!m_ai)
        co_return false;
    // The pointer is copied into the coroutine so that nothing after the await touches a member,
    // as this object may be gone by then.
    const QPointer<MetadataAi> ai = m_ai;
    auto keying = ai->aiKey();
    const std::optional<QString> key = co_await keying;
    co_return ai && ai->canRun(key);
}

// The source texts stay, so a later recompute can ask for their translations again.
void NovelMetadataTranslation::clearTranslations()
{
    m_title.reset();
    m_synopsis.reset();
    m_chapterTitles.clear();
}

QCoro::Task<> NovelMetadataTranslation::recompute()
{
    // A change that arrives while a recompute runs makes it run once more, so no change is lost; the caller
    // waits for that run, so what it reads afterwards (the switch, whether AI is ready) includes its change.
    if (m_recomputing) {
        m_recomputeAgain = true;
        // The signal comes after the last pass, not after each one, so one wait also covers the
        // repeat requested above.
        co_await nextSignalOrGone(this, &NovelMetadataTranslation::recomputed);
        co_return;
    }
    auto loop = recomputeLoop();
    co_await loop;
}

QCoro::Task<> NovelMetadataTranslation::recomputeLoop()
{
    const OwnerGuard owner(this);
    m_recomputing = true;
    do {
        // Cleared before the pass, so a change arriving during it sets the flag again and is seen
        // by the loop condition. Clearing it afterwards would lose that change.
        m_recomputeAgain = false;
        std::optional<QString> failure;
        try {
            auto run = recomputeNow();
            co_await run;
        } catch (const std::exception &e) {
            // A failed pass is logged and not rethrown, so the loop still reaches the reset of
            // m_recomputing. If that stayed true, later calls would only wait and never start a
            // run.
            failure = whatOf(e);
        }
        if (!owner)
            co_return;
        if (failure)
            logLine(kTranslationTag, QStringLiteral("recompute failed: ") + *failure);
    } while (m_recomputeAgain);
    // Reset before the signal, so a slot that calls recompute starts a new run instead of waiting
    // for one that has ended.
    m_recomputing = false;
    emit recomputed();
}

QCoro::Task<> NovelMetadataTranslation::recomputeNow()
{
    const OwnerGuard owner(this);
    if (!m_ai)
        co_return;
    const QString lang = m_ai->targetLanguage();
    auto reading = m_ai->settings(m_key);
    const NovelAiSettings settings = co_await reading;
    if (!owner || !m_ai)
        co_return;
    const bool optedIn = settings.metadataSwitchOn();
    bool aiReady = false;
    // With the switch off the key is not even read, and aiReady stays false.
    if (optedIn) {
        auto keying = m_ai->aiKey();
        const std::optional<QString> key = co_await keying;
        if (!owner || !m_ai)
            co_return;
        try {
            // Built only as a test and thrown away: an AiException here means that the current
            // settings and key give no usable configuration.
            m_ai->buildConfig(key);
            aiReady = true;
        } catch (const AiException &) {
            aiReady = false;
        }
    }
    // Compared before m_targetLang is overwritten below; otherwise the old language's translations
    // would stay on show.
    const bool languageChanged = lang != m_targetLang;
    if (!optedIn || languageChanged)
        clearTranslations();
    m_optedIn = optedIn;
    m_aiReady = aiReady;
    m_targetLang = lang;
    // These marks belong to requests in the former language, whose results will be dropped. Left
    // in place, they would keep the same chapters from being requested in the new one.
    if (languageChanged)
        m_inFlight.clear();
    emit stateChanged();
    if (!optedIn)
        co_return;
    // The cache comes first, so cached translations show even without a ready AI, and only the
    // gaps are requested afterwards.
    auto refreshing = refreshFromCache();
    co_await refreshing;
    if (!owner || !m_aiReady)
        co_return;
    // Passing the stored texts back in means they compare as unchanged, so nothing is cleared and
    // the cache is not read twice.
    auto novelText = ensureNovelText(m_sourceTitle, m_sourceSynopsis);
    co_await novelText;
    if (!owner)
        co_return;
    auto chapters = ensureChapterTitles(m_sourceChapterTitles);
    co_await chapters;
}

QCoro::Task<> NovelMetadataTranslation::refreshFromCache()
{
    if (!m_optedIn || !m_ai)
        co_return;
    const OwnerGuard owner(this);
    const QString lang = m_targetLang;
    NovelTextTranslation cached;
    QHash<int, QString> chapters;
    try {
        auto reading = m_ai->cachedNovelText(lang, m_key, m_sourceSynopsis, m_sourceTitle);
        cached = co_await reading;
        if (!owner || lang != m_targetLang || !m_ai)
            co_return;
        if (!m_sourceChapterTitles.isEmpty()) {
            QHash<int, QString> hashes;
            for (auto it = m_sourceChapterTitles.cbegin(); it != m_sourceChapterTitles.cend(); ++it)
                hashes.insert(it.key(), aiSourceHash(it.value()));
            auto titles = m_ai->cachedChapterTitles(m_sourceChapterTitles.keys(), lang, m_key, hashes);
            chapters = co_await titles;
        }
    } catch (const std::exception &e) {
        if (owner)
            logLine(kTranslationTag, QStringLiteral("cache read failed: ") + whatOf(e));
        // Leaves before anything is assigned, so a failed read keeps the translations already
        // shown.
        co_return;
    }
    // The switch may have gone off during the read; storing now would bring back what the
    // recompute cleared.
    if (!owner || lang != m_targetLang || !m_optedIn)
        co_return;
    // Title and synopsis are replaced, so a cache miss empties them. Chapter titles are merged, so
    // a miss leaves an existing translation alone.
    m_title = cached.title;
    m_synopsis = cached.synopsis;
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it)
        m_chapterTitles.insert(it.key(), it.value());
    emit stateChanged();
}

QCoro::Task<> NovelMetadataTranslation::ensureNovelText(QString title, QString synopsis)
{
    const OwnerGuard owner(this);
    const bool changed = title != m_sourceTitle || synopsis != m_sourceSynopsis;
    // Stored even when AI is not ready, so a recompute can request them once it is.
    m_sourceTitle = title;
    m_sourceSynopsis = synopsis;
    if (!m_aiReady) {
        // Nothing new can be asked for, but the page hands its texts in after the first recompute has read the
        // cache for none: what the cache holds for these texts shows now (and a former text's translation goes).
        if (changed && m_optedIn) {
            auto refreshing = refreshFromCache();
            co_await refreshing;
        }
        co_return;
    }
    if (changed) {
        // Dropped before the cache read, so the former text's translation does not show beside the
        // new text meanwhile.
        m_title.reset();
        m_synopsis.reset();
        emit stateChanged();
        auto refreshing = refreshFromCache();
        co_await refreshing;
        if (!owner)
            co_return;
    }
    const bool wantTitle = !title.trimmed().isEmpty() && !m_title;
    const bool wantSynopsis = !synopsis.trimmed().isEmpty() && !m_synopsis;
    // With a cached title but no cached synopsis, wantTitle is false and wantSynopsis true, so one
    // request still goes out, carrying both texts. Readiness is tested again because the cache
    // read above may have suspended.
    if ((!wantTitle && !wantSynopsis) || m_novelTextRunning || !m_aiReady || !m_ai)
        co_return;
    m_novelTextRunning = true;
    const QString lang = m_targetLang;
    const QPointer<NovelMetadataTranslation> self(this);
    // The test may be called after this object is gone, so it holds a guarded pointer and treats a
    // null one as cancelled.
    const CancelledTest cancelled = [self, lang] { return !self || self->m_targetLang != lang; };
    std::exception_ptr other;
    try {
        auto keying = m_ai->aiKey();
        const std::optional<QString> key = co_await keying;
        if (!owner || !m_ai)
            co_return;
        const AiConfig config = m_ai->buildConfig(key);
        auto asking = m_ai->translateNovelText(config, cancelled, lang, m_key, synopsis, title);
        const NovelTextTranslation result = co_await asking;
        if (owner && lang == m_targetLang) {
            if (result.title)
                m_title = result.title;
            if (result.synopsis)
                m_synopsis = result.synopsis;
            emit stateChanged();
        }
    } catch (const AiException &e) {
        if (owner)
            logLine(kTranslationTag, QStringLiteral("novel text: ") + whatOf(e));
    } catch (...) {
        // Held back so that the running flag is reset before the error goes on to the caller; a
        // flag left set would block later requests.
        other = std::current_exception();
    }
    if (!owner)
        co_return;
    m_novelTextRunning = false;
    if (other)
        std::rethrow_exception(other);
}

// Keys that are not whole numbers are skipped: "12" becomes 12, "x" is ignored. The task is not
// awaited, so results reach the list through stateChanged.
void NovelMetadataTranslation::ensureChapterTitles(const QVariantMap &titles)
{
    QHash<int, QString> map;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        bool ok = false;
        const int idx = it.key().toInt(&ok);
        if (ok)
            map.insert(idx, it.value().toString());
    }
    ensureChapterTitles(map);
}

QCoro::Task<> NovelMetadataTranslation::ensureChapterTitles(QHash<int, QString> titles)
{
    const OwnerGuard owner(this);
    // Titles add up over calls, so a recompute covers every group the list has opened, not just
    // the latest.
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        if (!it.value().trimmed().isEmpty())
            m_sourceChapterTitles.insert(it.key(), it.value());
    }
    if (!m_aiReady)
        co_return;
    QHash<int, QString> wanted;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        // Given chapters 1, 2 and 3, with 1 translated and 2 in flight, only 3 is requested.
        if (!it.value().trimmed().isEmpty() && !m_chapterTitles.contains(it.key()) && !m_inFlight.contains(it.key()))
            wanted.insert(it.key(), it.value());
    }
    if (wanted.isEmpty() || !m_ai)
        co_return;
    // Marked before the first await, so an overlapping call for the same chapters does not request
    // them twice.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        m_inFlight.insert(it.key());
    const QString lang = m_targetLang;
    const QPointer<NovelMetadataTranslation> self(this);
    const CancelledTest cancelled = [self, lang] { return !self || self->m_targetLang != lang; };
    std::exception_ptr other;
    try {
        auto keying = m_ai->aiKey();
        const std::optional<QString> key = co_await keying;
        if (!owner || !m_ai)
            co_return;
        const AiConfig config = m_ai->buildConfig(key);
        auto asking = m_ai->translateChapterTitles(config, cancelled, lang, m_key, wanted);
        const QHash<int, QString> result = co_await asking;
        if (owner && lang == m_targetLang && !result.isEmpty()) {
            for (auto it = result.cbegin(); it != result.cend(); ++it)
                m_chapterTitles.insert(it.key(), it.value());
            emit stateChanged();
            if (m_ai)
                m_ai->bump(m_key);
        }
    } catch (const AiException &e) {
        if (owner)
            logLine(kTranslationTag, QStringLiteral("chapter titles: ") + whatOf(e));
    } catch (...) {
        other = std::current_exception();
    }
    if (!owner)
        co_return;
    // The marks go after a failure as well, so a later call can try these chapters again.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        m_inFlight.remove(it.key());
    if (other)
        std::rethrow_exception(other);
}

NovelMetadataTranslations &NovelMetadataTranslations::instance()
{
    return AppScope::instance().get<NovelMetadataTranslations>();
}

std::unique_ptr<NovelMetadataTranslations> NovelMetadataTranslations::create(AppScope &)
{
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<NovelMetadataTranslations>(new NovelMetadataTranslations());
}

std::shared_ptr<NovelMetadataTranslation> NovelMetadataTranslations::acquire(const QString &novelKey)
{
    if (auto live = m_live.value(novelKey).lock())
        return live;
    // The last holder may let go while one of the object's own signals is being delivered, so
    // deletion waits for the event loop.
    std::shared_ptr<NovelMetadataTranslation> made(new NovelMetadataTranslation(novelKey, MetadataAi::instance()),
                                                   [](NovelMetadataTranslation *t) { t->deleteLater(); });
    // The registry holds only a weak reference. Once the last holder is gone, the expired entry is
    // replaced here by the next acquire.
    m_live.insert(novelKey, made);
    return made;
}

NovelMetadataTranslation *NovelMetadataTranslations::acquireFor(const QString &novelKey, QObject *holder)
{
    if (!holder || novelKey.isEmpty())
        return nullptr;
    auto held = std::make_shared<std::shared_ptr<NovelMetadataTranslation>>(acquire(novelKey));
    // Without this the QML engine could take ownership of a parentless object returned to it and
    // garbage-collect it while it is still shared.
    QJSEngine::setObjectOwnership(held->get(), QJSEngine::CppOwnership);
    connect(holder, &QObject::destroyed, this, [held] { held->reset(); });
    return held->get();
}

// Never creates one: the result is null when nobody holds the key's translation.
std::shared_ptr<NovelMetadataTranslation> NovelMetadataTranslations::peek(const QString &novelKey) const
{
    return m_live.value(novelKey).lock();
}
