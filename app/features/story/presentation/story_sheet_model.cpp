/*
 * Drives the story sheet: it loads the timeline of chapter digests up to the reader's horizon,
 * turns it into nodes and offer texts, and runs the AI over chapters that have no digest yet.
 * `open()` starts the first load, which may collect a pending batch and start a cheap run by
 * itself. A run reports progress, refreshes the timeline as it goes, and ends with a plain reload.
 * The coroutines share `m_engine`, `m_timeline` and `m_available`, and use `m_closed` and an owner
 * guard to drop results that arrive too late.
 */
#include "features/story/presentation/story_sheet_model.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/state/owner_guard.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/data/story_horizon_source.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "l10n/gen/keys/glossary.h"
#include "l10n/gen/keys/story.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// A `chapterIdx` of -1 marks a node that stands for no single chapter: the "here" marker and the
// gaps. The three flags start as false and callers overwrite those they need.
QVariantMap sheetNode(const QString &dot, const QString &label, const QString &text, int chapterIdx)
{
    return {{QStringLiteral("dot"), dot},
            {QStringLiteral("label"), label},
            {QStringLiteral("text"), text},
            {QStringLiteral("chapterIdx"), chapterIdx},
            {QStringLiteral("waiting"), false},
            {QStringLiteral("expanded"), false},
            {QStringLiteral("last"), false}};
}

// Indexes count from 0 and labels from 1: (4, 4) names chapter 5, and (4, 6) the range 5 to 7.
QString chapterLabel(int first, int last)
{
    return first == last ? L10n::glossaryFirstSeen(first + 1) : L10n::storyChapterRange(first + 1, last + 1);
}

// The batch must hold at least one index, because the range is read from the two ends of its list.
QString batchWaitingText(const StoryPendingBatch &batch)
{
    const QList<int> idxs = batch.idxs();
    return L10n::storyBatchWaiting(idxs.first() + 1, idxs.last() + 1);
}

} // namespace

// Lists nodes from the newest chapter down. With the horizon at index 9, chapters 9, 8, 7 and 6,
// and digests for 9 and 6, the result is the "here" marker, chapter 10, a dashed gap for 8 to 9,
// and chapter 7 as the last node.
QVariantList storyTimelineNodes(const StoryTimeline &timeline, const QSet<int> &expanded)
{
    QVariantList nodes;
    nodes << sheetNode(QStringLiteral("here"), L10n::storyHereLabel(timeline.horizon.chapterIdx + 1), QString(), -1);
    QList<int> chapters = timeline.recent;
    for (const StoryStretch &stretch : timeline.stretches)
        chapters << stretch.idxs;
    std::sort(chapters.begin(), chapters.end(), std::greater<int>());
    // A chapter can be in `recent` and in a stretch as well. `std::unique` drops only neighbouring
    // duplicates, so the sort has to come first.
    chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    QList<int> run; // consecutive chapters without a digest, highest first
    const auto closeRun = [&] {
        if (run.isEmpty())
            return;
        // One chapter in the pending batch is enough to mark the whole gap as waiting, and the
        // text then names the range of the batch rather than that of the gap.
        const bool waiting = timeline.pending && std::any_of(run.begin(), run.end(), [&](int idx) {
                                 return timeline.pending->idxs().contains(idx);
                             });
        QVariantMap gap = sheetNode(QStringLiteral("dashed"), chapterLabel(run.last(), run.first()),
                                    waiting ? batchWaitingText(*timeline.pending) : L10n::storyNotReadYet(), -1);
        gap.insert(QStringLiteral("waiting"), waiting);
        nodes << gap;
        run.clear();
    };
    for (int idx : chapters) {
        const auto digest = timeline.digests.constFind(idx);
        if (digest == timeline.digests.constEnd()) {
            run << idx;
            continue;
        }
        // The gap gathered so far is newer than this chapter, so it has to be added first.
        closeRun();
        QVariantMap node = sheetNode(QStringLiteral("solid"), L10n::glossaryFirstSeen(idx + 1), digest->summary, idx);
        node.insert(QStringLiteral("expanded"), expanded.contains(idx));
        nodes << node;
    }
    // Chapters without a digest at the old end have no later digest to close their run.
    closeRun();
    // The "here" node guarantees that the list is not empty. The map is a copy, so it is taken
    // out, changed and put back.
    QVariantMap last = nodes.takeLast().toMap();
    last.insert(QStringLiteral("last"), true);
    nodes << last;
    return nodes;
}

// Gives no text while `missing` has entries, so a recap with holes is not shown or read aloud;
// `recentOffer()` can offer those chapters instead.
QString storyRecentRecapText(const StoryTimeline &timeline)
{
    if (timeline.recent.isEmpty() || !timeline.missing.isEmpty())
        return QString();
    QStringList summaries;
    for (int idx : timeline.recent)
        if (timeline.digests.contains(idx))
            summaries << timeline.digests.value(idx).summary;
    return summaries.join(u'\n');
}

// With no total yet, the translated sentence is built with zeros and a trailing "0/0" is cut off,
// with any spaces around it. A translation that puts the counter elsewhere keeps it.
QString storyProgressText(int done, int total)
{
    if (total > 0)
        return L10n::storyLastTimeCatchingUp(done, total);
    static const QRegularExpression counter(QStringLiteral("\\s*0\\s*/\\s*0\\s*$"));
    QString text = L10n::storyLastTimeCatchingUp(0, 0);
    const QRegularExpressionMatch match = counter.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

StorySheetModel::StorySheetModel(QObject *parent) : QObject(parent)
{
    connect(&m_speaker, &StoryRecapSpeaker::changed, this, &StorySheetModel::changed);
}

StorySheetModel::~StorySheetModel() = default;

// A negative chapter index means there is no position to name.
QString StorySheetModel::upToText() const
{
    if (!m_timeline || m_timeline->horizon.chapterIdx < 0)
        return QString();
    return L10n::storySoFarUpTo(m_timeline->horizon.chapterIdx + 1);
}

QString StorySheetModel::progressText() const
{
    return m_progress ? storyProgressText(m_progress->first, m_progress->second) : storyProgressText(0, 0);
}

double StorySheetModel::progressValue() const
{
    return storyProgressValue(m_progress);
}

bool StorySheetModel::canListen() const
{
    return StoryUiHooks::instance().canSpeak();
}

QString StorySheetModel::recapText() const
{
    return m_timeline ? storyRecentRecapText(*m_timeline) : QString();
}

// A non-empty recap implies a timeline with recent chapters, which makes the `first()` and
// `last()` calls below valid.
QString StorySheetModel::recapTitle() const
{
    if (recapText().isEmpty())
        return QString();
    return L10n::storyRecapListenTitle(m_timeline->recent.first() + 1, m_timeline->recent.last() + 1);
}

QString StorySheetModel::listenLength() const
{
    return storyListenLength(recapText());
}

QString StorySheetModel::recentOffer() const
{
    if (!m_timeline || m_running || !storySoFarRemoteEnabled() || m_timeline->missing.isEmpty()
        || !recapText().isEmpty())
        return QString();
    return L10n::storyCatchUpRecent(m_timeline->missing.first() + 1, m_timeline->missing.last() + 1);
}

// Gates the texts about older chapters. Since it is false without a timeline, the getters that
// test it first can use `m_timeline` directly.
bool StorySheetModel::olderShown() const
{
    return m_timeline && !m_running && storySoFarRemoteEnabled() && !m_timeline->olderMissing().isEmpty();
}

QString StorySheetModel::olderWaiting() const
{
    return olderShown() && m_timeline->pending ? batchWaitingText(*m_timeline->pending) : QString();
}

QString StorySheetModel::olderRange() const
{
    if (!olderShown() || m_timeline->pending)
        return QString();
    const QList<int> older = m_timeline->olderMissing();
    return L10n::storyChapterRange(older.first() + 1, older.last() + 1) + QStringLiteral(" · ") + L10n::storyNotReadYet();
}

// Names the part the next run would take, and only when that is less than the whole: with 30 older
// chapters missing and a batch of 10 it shows those 10, but with a batch of all 30 it stays empty.
QString StorySheetModel::olderPart() const
{
    if (!olderShown() || m_timeline->pending)
        return QString();
    const QList<int> batch = m_timeline->olderBatchMissing();
    if (batch.isEmpty() || batch.size() >= m_timeline->olderMissing().size())
        return QString();
    return L10n::storyCatchUpRecent(batch.first() + 1, batch.last() + 1);
}

QString StorySheetModel::olderCount() const
{
    if (!olderShown() || m_timeline->pending)
        return QString();
    return L10n::storyCatchUpChapters(m_timeline->olderBatchMissing().size());
}

bool StorySheetModel::hostedNote() const
{
    return olderShown() && !m_timeline->pending && StoryUiHooks::instance().isHosted();
}

QVariantList StorySheetModel::nodes() const
{
    if (!m_timeline || m_timeline->isEmpty())
        return {};
    return storyTimelineNodes(*m_timeline, m_expanded);
}

// Works once per model: after a key is set, further calls are ignored, as is an empty key.
void StorySheetModel::open(const QString &familyKey)
{
    if (!m_familyKey.isEmpty() || familyKey.isEmpty())
        return;
    m_familyKey = familyKey;
    emit changed();
    load(true);
}

void StorySheetModel::matchQuote(const QString &quote)
{
    // Trimming comes first, so a name selected together with its line break still counts as one
    // line.
    const QString name = quote.trimmed();
    // A longer selection, or one over several lines, is a passage to ask about rather than a name.
    if (name.isEmpty() || name.size() > 40 || name.contains(u'\n') || name.contains(u'\r'))
        return;
    findQuoteEntry(name);
}

QCoro::Task<> StorySheetModel::findQuoteEntry(QString name)
{
    const OwnerGuard self(this);
    // A copy of the hook, which stays valid through the wait even if the installed one is
    // replaced.
    const auto names = StoryUiHooks::instance().namesCodexEntry;
    if (!names || m_familyKey.isEmpty())
        co_return;
    try {
        auto reading = names(m_familyKey, name);
        const bool known = co_await reading;
        if (self && !m_closed && known)
            emit quoteNamesEntry(name);
    } catch (const std::exception &) {
        // The quote then only goes to the Ask pane.
    }
}

// Only raises a flag. The engine reads it through the `stop` callback of `run()`, and `m_running`
// stays true until that run has wound down.
void StorySheetModel::stop()
{
    if (!m_running)
        return;
    m_stopRequested = true;
    emit changed();
}

void StorySheetModel::toggleSkim()
{
    m_skim = !m_skim;
    emit changed();
}

void StorySheetModel::toggleNode(int chapterIdx)
{
    // `remove()` returns false when the chapter was not expanded, and then it is added.
    if (!m_expanded.remove(chapterIdx))
        m_expanded.insert(chapterIdx);
    emit changed();
}

// Raises the flag that ends a run through its stop callback and makes pending coroutines discard
// their results, then silences the speaker.
void StorySheetModel::close()
{
    m_closed = true;
    m_speaker.stop();
}

void StorySheetModel::toggleListen()
{
    // Before an engine exists the language is empty, and the speaker picks its fallback.
    m_speaker.toggle(recapText(), m_engine ? m_engine->lang() : QString());
}

// Reads the horizon and the stored chapters, builds an engine for them and publishes its timeline.
// `firstLoad` enables the extra steps of opening the sheet; the reload after a run passes false,
// so it cannot start another run.
QCoro::Task<> StorySheetModel::load(bool firstLoad)
{
    const OwnerGuard self(this);
    const QString key = m_familyKey;
    try {
        StoryHorizonSource source(DatabaseService::instance().db());
        auto loading = source.load(key);
        const StoryHorizon horizon = co_await loading;
        DownloadedChapterSource chapters;
        auto listing = chapters.searchableFiles(key);
        const QList<DownloadedChapterSource::StoredFile> files = co_await listing;
        if (!self || m_closed)
            co_return;
        auto making = storyAiFor(key, horizon);
        std::shared_ptr<StoryAi> engine = co_await making;
        if (!self || m_closed)
            co_return;
        // Only stored chapters from index 0 up to the horizon count. At horizon 12, index 12 is
        // included and 13 is left out, so the timeline is not built from chapters ahead of the
        // reader.
        QSet<int> available;
        for (const DownloadedChapterSource::StoredFile &file : files)
            if (file.idx >= 0 && file.idx <= horizon.chapterIdx)
                available.insert(file.idx);
        auto building = engine->timeline(available);
        StoryTimeline timeline = co_await building;
        if (!self || m_closed)
            co_return;
        m_available = available;
        // The timeline is published early, so the sheet shows the batch as waiting while it is
        // being collected. If collecting throws, this same timeline is kept and loading goes on.
        if (firstLoad && timeline.pending) {
            m_engine = engine;
            m_timeline = timeline;
            emit changed();
            try {
                auto collecting = engine->collectBatch();
                const bool collected = co_await collecting;
                if (collected && self && !m_closed) {
                    auto rebuilding = engine->timeline(available);
                    timeline = co_await rebuilding;
                }
            } catch (const std::exception &e) {
                logLine(QStringLiteral("StorySoFar"), QStringLiteral("batch collect: ") + QString::fromUtf8(e.what()));
            }
            if (!self || m_closed)
                co_return;
        }
        m_engine = engine;
        m_timeline = timeline;
        emit changed();
        // Little enough is left to finish without being asked. Readiness is tested here because
        // `run()` with `ask` false does not test it.
        if (firstLoad && timeline.cheapToFinish() && storySoFarRemoteEnabled() && StoryUiHooks::instance().isAiReady()) {
            auto running = run(false, false);
            co_await running;
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("StorySoFar"), QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
        // A failure with nothing loaded yet leaves an empty timeline, while a failed reload keeps
        // the one on show.
        if (self && !m_closed && !m_timeline) {
            m_timeline = StoryTimeline();
            emit changed();
        }
    }
}

void StorySheetModel::startRun(bool older, bool ask)
{
    run(older, ask);
}

// Has the engine digest missing chapters, then reloads. `older` is passed on to the engine to
// choose the older chapters, and `ask` sends the user to the AI settings when the AI is not ready.
QCoro::Task<> StorySheetModel::run(bool older, bool ask)
{
    const OwnerGuard self(this);
    if (m_running)
        co_return;
    if (ask && !StoryUiHooks::instance().isAiReady()) {
        emit aiSettingsRequested();
        co_return;
    }
    if (!m_engine)
        co_return;
    // Set before the first wait, so that a second call returns at once.
    m_running = true;
    m_stopRequested = false;
    m_error.clear();
    m_progress.reset();
    emit changed();
    const std::shared_ptr<StoryAi> engine = m_engine;
    QPointer<StorySheetModel> guard(this);
    // Called by the engine during the run, possibly after the model is gone, hence the weak
    // pointer. Each report also starts a timeline refresh, so new digests appear before the run
    // ends.
    const auto progress = [guard](int done, int total) {
        if (!guard || guard->m_closed)
            return;
        guard->m_progress = qMakePair(done, total);
        emit guard->changed();
        guard->refreshTimeline();
    };
    const auto stop = [guard] { return !guard || guard->m_closed || guard->m_stopRequested; };
    try {
        // Skimming applies to older chapters only; a recent run ignores the toggle.
        auto catching = engine->catchUp(m_available, older, progress, stop, older && m_skim);
        co_await catching;
    } catch (...) {
        const QString text = storyFailureText(std::current_exception());
        if (self && !m_closed) {
            m_error = text;
            emit changed();
        }
    }
    if (!self || m_closed)
        co_return;
    // Reached after a failure or a stop too, since digests finished before then are worth showing.
    emit digestsChanged();
    // `m_running` stays true through the reload, which keeps the offers hidden and blocks another
    // run until the new timeline is in place.
    auto reloading = load(false);
    co_await reloading;
    if (!self)
        co_return;
    m_running = false;
    emit changed();
}

QCoro::Task<> StorySheetModel::refreshTimeline()
{
    const OwnerGuard self(this);
    // Reports that arrive during a refresh are dropped, not queued; a later report or the final
    // reload picks up what they missed.
    if (!m_engine || m_refreshing)
        co_return;
    m_refreshing = true;
    const std::shared_ptr<StoryAi> engine = m_engine;
    try {
        auto building = engine->timeline(m_available);
        StoryTimeline timeline = co_await building;
        // A refresh that finishes after the run is discarded, so it cannot replace the reloaded
        // timeline with an older one.
        if (self && !m_closed && m_running) {
            m_timeline = std::move(timeline);
            emit changed();
        }
    } catch (const std::exception &) {
        // A refresh during a run only shows progress; the reload at its end shows the rest.
    }
    if (self)
        m_refreshing = false;
}
