/*
 * Loads the alternates of one novel, turns them into rows for the sheet, and runs two jobs on
 * them: refreshing stale entries and switching to another source. Setting the novel key starts the
 * load; m_answer stays empty until it succeeds, and the rows, the refresh and the switch all
 * depend on it. The jobs are coroutines that nobody awaits, so they report back through member
 * state and signals. m_generation marks the current load, while m_refreshing and m_switching each
 * hold off a second job of their kind.
 */
#include "features/library_updates/alternate_sources_model.h"

#include "core/analytics/analytics_service.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_reads.h"
#include "core/logging/log.h"
#include "features/auth/domain/account_state.h"
#include "features/library_updates/alternates_service.h"
#include "l10n/gen/keys/alt.h"
#include "l10n/gen/keys/audiobook.h"
#include "shared/utils/text_utils.h"

#include <QPointer>

AlternateSourcesModel::AlternateSourcesModel(QObject *parent) : QObject(parent)
{
    // Which alternates are in the library follows the novels table: one added or removed elsewhere while the
    // sheet is open changes its row at once.
    connect(&m_inLibrary, &NovelInLibrary::changed, this, &AlternateSourcesModel::changed);
}

AlternateSourcesModel::~AlternateSourcesModel() = default;

void AlternateSourcesModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    // The old answer goes before the watch is renewed, so that watchInLibrary gets an empty list
    // and no row of the previous novel remains when changed is emitted.
    m_answer.reset();
    watchInLibrary();
    m_failed = false;
    emit inputsChanged();
    emit changed();
    // The raised number makes earlier loads outdated: if key A started load 1 and key B starts
    // load 2, A's late answer finds 1 against 2 and is dropped.
    load(++m_generation);
}

QCoro::Task<> AlternateSourcesModel::load(int generation)
{
    // The model can be destroyed while the fetch is pending; the QPointer then turns null and the
    // coroutine ends without touching members.
    const QPointer<AlternateSourcesModel> self(this);
    try {
        auto fetching = AlternatesService::instance().fetch(m_novelKey);
        NovelAlternates answer = co_await fetching;
        if (!self || generation != m_generation)
            co_return;
        m_answer = std::move(answer);
    } catch (...) {
        // The same test as after a successful fetch, so an outdated load that fails cannot mark
        // the current novel as failed.
        if (!self || generation != m_generation)
            co_return;
        logLine(QStringLiteral("AlternateSources"), QStringLiteral("load failed — ") + describeException(std::current_exception()));
        m_failed = true;
    }
    watchInLibrary();
    emit changed();
    logViewOnce();
}

// Has to run after each change of m_answer, or the inLibrary flags would follow the keys of the
// earlier answer. Without an answer the watch list is empty.
void AlternateSourcesModel::watchInLibrary()
{
    QStringList keys;
    if (m_answer)
        for (const NovelAlternate &alternate : m_answer->alternates)
            keys.append(alternate.novelKey);
    m_inLibrary.watch(keys);
}

void AlternateSourcesModel::logViewOnce()
{
    // A failed load leaves no answer and does not set the flag, so a later load that succeeds can
    // still log the view.
    if (m_viewLogged || !m_answer)
        return;
    m_viewLogged = true;
    int stale = 0;
    for (const NovelAlternate &alternate : m_answer->alternates)
        stale += alternate.stale ? 1 : 0;
    AnalyticsService::instance().logEvent(QStringLiteral("alternates_view"),
                                          {{QStringLiteral("count"), int(m_answer->alternates.size())},
                                           {QStringLiteral("stale_count"), stale}});
}

bool AlternateSourcesModel::anyStale() const
{
    if (!m_answer)
        return false;
    return std::any_of(m_answer->alternates.begin(), m_answer->alternates.end(),
                       [](const NovelAlternate &a) { return a.stale; });
}

QVariantList AlternateSourcesModel::rows() const
{
    QVariantList out;
    if (!m_answer)
        return out;
    const QString ownTitle = m_title.trimmed().toLower();
    for (const NovelAlternate &a : m_answer->alternates) {
        const bool broken = a.isBroken();
        // An empty m_switching means no switch is running; testing it first keeps an alternate
        // with an empty key from showing as switching. While one runs, its row is marked switching
        // and no row is tappable.
        const bool switching = !m_switching.isEmpty() && m_switching == a.novelKey;
        const bool disabled = !m_switching.isEmpty() && !switching;
        // Only a lead over the novel's own count matters: 120 chapters against 100 give 20, while
        // 90 against 100 give 0 and so no surplus text.
        const int surplus = a.chapterCount > m_chapterCount ? a.chapterCount - m_chapterCount : 0;
        QStringList meta;
        if (a.language)
            meta.append(a.language->toUpper());
        if (a.stale && a.lastChecked)
            meta.append(L10n::altSourcesUpdated(formatRelativeTime(*a.lastChecked, RelativeTimeTexts{})));
        // Titles are compared trimmed and in lower case, so a difference in case or outer spaces
        // alone does not bring up the second title.
        const bool differs = !a.title.isEmpty() && a.title.trimmed().toLower() != ownTitle;
        out.append(QVariantMap{
            {QStringLiteral("key"), a.novelKey},
            {QStringLiteral("label"), a.label()},
            {QStringLiteral("faviconUrl"), a.faviconUrl.value_or(QString())},
            {QStringLiteral("broken"), broken},
            {QStringLiteral("inLibrary"), m_inLibrary.contains(a.novelKey)},
            {QStringLiteral("stale"), a.stale},
            {QStringLiteral("countText"), a.stale ? L10n::altSourcesChaptersApprox(a.chapterCount)
                                                  : L10n::audiobookChapters(a.chapterCount)},
            {QStringLiteral("surplusText"), surplus > 0 && !broken ? L10n::altSourcesMoreChapters(surplus) : QString()},
            {QStringLiteral("metaText"), meta.join(QStringLiteral("  ·  "))},
            {QStringLiteral("differingTitle"), differs ? a.title : QString()},
            {QStringLiteral("switching"), switching},
            {QStringLiteral("tappable"), !broken && !switching && !disabled},
        });
    }
    return out;
}

void AlternateSourcesModel::refresh()
{
    if (!m_answer || m_refreshing)
        return;
    m_refreshing = true;
    emit changed();
    // The lambda captures nothing and takes its state as parameters, because these are copied into
    // the coroutine's frame, whereas captures would vanish with the temporary lambda at the first
    // suspension.
    [](QPointer<AlternateSourcesModel> self, QString key, NovelAlternates current) -> QCoro::Task<> {
        std::optional<NovelAlternates> refreshed;
        try {
            auto refreshing = AlternatesService::instance().refreshStale(key, current);
            refreshed = co_await refreshing;
        } catch (...) {
            // An answer that cannot be read refreshes nothing: the counts shown stay, and the sheet offers the
            // refresh again rather than waiting on it for good.
            logLine(QStringLiteral("AlternateSources"), QStringLiteral("refresh failed — ") + describeException(std::current_exception()));
        }
        if (!self)
            co_return;
        if (refreshed) {
            self->m_answer = std::move(*refreshed);
            self->watchInLibrary();
        }
        // Reached after a failure too, since the exception was caught above; left set, the flag
        // would block every later refresh.
        self->m_refreshing = false;
        emit self->changed();
    }(QPointer<AlternateSourcesModel>(this), m_novelKey, *m_answer);
}

// Does nothing before an answer is there, while another switch runs, or for a key that is unknown
// or broken.
void AlternateSourcesModel::switchTo(const QString &key)
{
    if (!m_answer || !m_switching.isEmpty())
        return;
    for (const NovelAlternate &alternate : m_answer->alternates)
        if (alternate.novelKey == key && !alternate.isBroken()) {
            // Set before runSwitch, which may run up to its first suspension, or even fail, within
            // this call; its cleanup must find the key already there to clear it.
            m_switching = key;
            emit changed();
            runSwitch(alternate);
            return;
        }
}

// The alternate is taken by value because the caller's reference points into m_answer, which a
// refresh may replace while the switch is awaited.
QCoro::Task<> AlternateSourcesModel::runSwitch(NovelAlternate alternate)
{
    const QPointer<AlternateSourcesModel> self(this);
    try {
        const bool signedIn = AccountStateSource::instance().current().signedIn();
        // A negative m_lastIndex is passed as no position at all, while 0 is a real index and is
        // passed on.
        auto switching = AlternateSwitchService::instance().switchTo(
            alternate, m_lastIndex >= 0 ? std::optional<int>(m_lastIndex) : std::nullopt, m_novelKey, signedIn);
        const QString target = co_await switching;
        // Cleared before switched is emitted, so a receiver that fetches alternates again does so
        // after the clearing.
        AlternatesService::instance().clearCache();
        AnalyticsService::instance().logEvent(QStringLiteral("alternate_source_switch"),
                                              {{QStringLiteral("from_host"), m_fromHost},
                                               {QStringLiteral("to_host"), alternate.host}});
        if (!self)
            co_return;
        emit self->switched(target);
    } catch (...) {
        logLine(QStringLiteral("AlternateSources"), QStringLiteral("switch failed — ") + describeException(std::current_exception()));
        if (!self)
            co_return;
        // Only a failure clears the key here, making the rows tappable again for another try;
        // after a success it stays set and switchTo keeps refusing.
        self->m_switching.clear();
        emit self->changed();
        emit self->switchFailed();
    }
}
