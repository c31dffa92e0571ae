/*
 * Builds the texts, numbers and cover addresses of shareable reading cards: a recap for the whole
 * window on page 0, and one card per title on the pages after it. Opening stores the window and
 * starts a coroutine that fetches the recap figures; a title's own figures are fetched only when
 * its card is first asked for, then kept until the next opening. The free functions turn figures
 * into maps for the views, so the model holds raw figures and builds texts on reading. The
 * coroutines share a generation number and a lifetime token, which they must check after waiting
 * and before touching members.
 */
#include "features/stats/presentation/stats_share_model.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/data/stats_queries.h"
#include "features/stats/presentation/stats_card_share.h"
#include "features/stats/presentation/stats_format.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "shared/utils/novel_utils.h"

#include <QUrl>
#include <algorithm>
#include <stdexcept>

// An item flagged as a book yields no address, so only its local cover path can give it a picture.
// For the others a non-empty CDN address wins over the plain one.
QString coverUrlOf(const BookReadItem &item)
{
    if (item.isBook)
        return QString();
    if (item.cdnCoverUrl && !item.cdnCoverUrl->isEmpty())
        return *item.cdnCoverUrl;
    return item.coverUrl;
}

QList<BookReadItem> mostReadShelf(const TimeframeStats &stats)
{
    QList<BookReadItem> shelf;
    for (const BookReadItem &item : stats.books) {
        if (!coverUrlOf(item).isEmpty() || item.coverPath)
            shelf.append(item);
    }
    // The sort is stable so that titles with equal read counts keep their order from the stats.
    // Cutting to five has to come after it, or a much-read title late in the list would be lost.
    std::stable_sort(shelf.begin(), shelf.end(), [](const BookReadItem &a, const BookReadItem &b) { return a.readCount > b.readCount; });
    if (shelf.size() > 5)
        shelf.resize(5);
    return shelf;
}

// The local file comes first, so a title that has one needs no network picture. An empty result
// means there is no cover to draw.
QString statsCoverSource(const BookReadItem &item)
{
    if (item.coverPath && !item.coverPath->isEmpty())
        return QUrl::fromLocalFile(*item.coverPath).toString();
    const QString url = coverUrlOf(item);
    // A bundled cover (the welcome novel's "asset://" address) is the resource it names; otherwise only web
    // addresses are drawn as network pictures, and anything else counts as no cover.
    if (assetCoverPath(url))
        return imageSourceForAddress(url);
    return url.startsWith(u"http://") || url.startsWith(u"https://") ? url : QString();
}

// Pages count from 1 for titles because page 0 is the recap: a key found at index 2 gives page 3.
// An unknown key gives 0, which callers can use as "stay on the recap".
int statsSharePageFor(const QList<BookReadItem> &books, const QString &key)
{
    for (qsizetype i = 0; i < books.size(); ++i) {
        if (books[i].key == key)
            return int(i) + 1;
    }
    return 0;
}

namespace {
QVariantMap figure(const QString &value, const QString &unit, const QString &label)
{
    return {{"value", value}, {"unit", unit}, {"label", label}};
}
} // namespace

QVariantMap statsShareCardData(const TimeframeStats &stats, const QString &rangeLabel, const std::optional<QString> &handle,
                               const StatsFormat &format)
{
    const AppLocalizations &t = format.l10n();
    QVariantList figures;
    figures << figure(QString::number(stats.minutes / 60), QStringLiteral("h"), t.text(L10n::settingsStatsShareHoursRead));
    figures << figure(groupedCount(stats.chapters), QString(), t.text(L10n::settingsStatsShareChaptersLabel));
    figures << figure(QString::number(stats.booksFinished), QString(), t.text(L10n::settingsStatsShareNovelsFinished));
    figures << figure(QString::number(stats.bestStreak), QStringLiteral("d"), t.text(L10n::settingsStatsShareStreakLabel));
    QVariantList shelf;
    for (const BookReadItem &item : mostReadShelf(stats))
        shelf.append(QVariantMap{{"key", item.key}, {"source", statsCoverSource(item)}});
    const bool named = handle && !handle->isEmpty();
    return {{"header", named ? *handle : t.text(L10n::settingsStatsShareReadingRecap)},
            {"words", compactCount(stats.words)},
            {"wordsLabel", t.text(L10n::settingsStatsShareWordsReadTimeframe, rangeLabel)},
            {"figures", figures},
            {"mostReadLabel", t.text(L10n::settingsStatsShareMostRead).toUpper()},
            {"shelf", shelf},
            {"insight", stats.insight.id == StatsInsightId::none ? QString() : format.insight(stats.insight)},
            {"host", QUrl(StatsCardShareService::productWebAddress()).host()}};
}

QVariantMap novelShareCardData(const TimeframeStats &bookStats, const BookReadItem &item, const QString &rangeLabel,
                               const AppLocalizations &l10n)
{
    // Decides both the value and its label, so the two must switch together: 59 minutes shows 59
    // with the minutes label, 60 shows 1 with the hours label.
    const bool hours = bookStats.minutes >= 60;
    QVariantList stats;
    stats << QVariantMap{{"value", groupedCount(bookStats.chapters)}, {"label", l10n.text(L10n::settingsStatsShareChaptersLabel)}};
    stats << QVariantMap{{"value", compactCount(bookStats.words)}, {"label", l10n.text(L10n::settingsStatsShareWords)}};
    return {{"state", QStringLiteral("ready")},
            {"header", l10n.text(item.finished ? L10n::settingsStatsShareFinished : L10n::settingsStatsShareInProgress)
                           + QStringLiteral(" · ") + rangeLabel},
            {"title", item.title},
            {"author", item.author.trimmed().isEmpty() ? l10n.text(L10n::booksUnknownAuthor) : item.author},
            {"cover", statsCoverSource(item)},
            {"stats", stats},
            {"timeValue", QString::number(hours ? bookStats.minutes / 60 : bookStats.minutes)},
            {"timeLabel", l10n.text(hours ? L10n::settingsStatsShareHours : L10n::settingsStatsShareMin)}};
}

StatsShareModel::StatsShareModel(QObject *parent) : QObject(parent)
{
    // The cards are rebuilt from kept figures when read, so a language change needs only the
    // signals and no new load. Titles still loading or failed are passed over, as their maps carry
    // a state and no translated text.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        emit statsChanged();
        for (const auto &[page, figures] : m_novels) {
            if (figures.stats)
                emit novelCardChanged(page);
        }
    });
}

QString StatsShareModel::error() const
{
    return m_failure ? AppLocalizations::of().text(L10n::commonErrorWithDetail, *m_failure) : QString();
}

QVariantMap StatsShareModel::recap() const
{
    return m_stats ? statsShareCardData(*m_stats, m_label, m_handle, StatsFormat::of()) : QVariantMap();
}

StatsShareModel::~StatsShareModel()
{
    *m_alive = false;
}

void StatsShareModel::open(qint64 fromDay, qint64 toDay, const QString &rangeLabel, const QString &handle, const QString &novelKey)
{
    m_from = fromDay;
    m_to = toDay;
    m_label = rangeLabel;
    m_handle = handle.isEmpty() ? std::nullopt : std::optional<QString>(handle);
    m_pendingKey = novelKey.isEmpty() ? std::nullopt : std::optional<QString>(novelKey);
    // Old results go before the signals are sent, so a view that reads back at once finds no
    // stats, and novelCard returns an empty map instead of starting a load for the previous
    // window.
    m_stats.reset();
    m_failure.reset();
    m_novels.clear();
    m_page = 0;
    emit statsChanged();
    emit currentPageChanged();
    // Raising the generation makes loads still running from an earlier opening drop their results.
    auto loading = load(++m_generation, StatsTimeframe{fromDay, toDay, std::nullopt});
    Q_UNUSED(loading);
}

QCoro::Task<TimeframeStats> StatsShareModel::figures(StatsTimeframe frame)
{
    // When statsOf is set it supplies the figures in place of the reading history.
    if (statsOf)
        co_return co_await statsOf(frame);
    auto task = readingStatsNow(frame);
    std::optional<TimeframeStats> stats = co_await std::move(task);
    // Missing history is turned into an exception so that callers handle it on the same path as a
    // failed query.
    if (!stats)
        throw std::runtime_error("the reading history is not loaded yet");
    co_return std::move(*stats);
}

QCoro::Task<> StatsShareModel::load(quint64 generation, StatsTimeframe frame)
{
    std::weak_ptr<bool> alive = m_alive;
    std::optional<TimeframeStats> stats;
    QString failure;
    try {
        auto task = figures(frame);
        stats = co_await task;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The token is tested first because the model may have been destroyed during the wait, and
    // reading m_generation would then touch freed memory.
    if (alive.expired() || generation != m_generation)
        co_return;
    if (!stats) {
        m_failure = failure;
        emit statsChanged();
        co_return;
    }
    m_stats = std::move(stats);
    int page = m_page;
    if (m_pendingKey) {
        // The exchange empties the pending key as it is read, so the requested title is looked up
        // once per opening.
        const int found = statsSharePageFor(m_stats->books, *std::exchange(m_pendingKey, std::nullopt));
        if (found > 0)
            page = found;
    }
    if (page >= pageCount())
        page = 0;
    // Views hear of the new stats before the page moves, so the target page's title is already
    // available to them.
    emit statsChanged();
    setCurrentPage(page);
    if (page > 0)
        emit jumpRequested(page);
}

QVariantList StatsShareModel::books() const
{
    QVariantList out;
    if (m_stats) {
        for (const BookReadItem &item : m_stats->books)
            out.append(QVariantMap{{"key", item.key}, {"title", item.title}});
    }
    return out;
}

void StatsShareModel::setCurrentPage(int page)
{
    // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when the
    // upper bound lies below the lower one.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == m_page)
        return;
    m_page = page;
    emit currentPageChanged();
}

QStringList StatsShareModel::coverSources() const
{
    QStringList out;
    if (!m_stats)
        return out;
    if (m_page == 0) {
        for (const BookReadItem &item : mostReadShelf(*m_stats))
            out << statsCoverSource(item);
    } else if (m_page <= m_stats->books.size()) {
        out << statsCoverSource(m_stats->books[m_page - 1]);
    }
    out.removeAll(QString());
    return out;
}

QVariantMap StatsShareModel::novelCard(int page)
{
    if (!m_stats || page < 1 || page > m_stats->books.size())
        return {};
    if (const auto found = m_novels.find(page); found != m_novels.end()) {
        const NovelFigures &figures = found->second;
        if (figures.stats)
            return novelShareCardData(*figures.stats, figures.item, m_label, AppLocalizations::of());
        return {{"state", figures.failed ? QStringLiteral("failed") : QStringLiteral("loading")}};
    }
    // The placeholder must be stored before the load starts: the coroutine runs at once up to its
    // first real wait, and a result it stored early would otherwise be overwritten. It also keeps
    // repeated calls from starting a second load. A failed entry stays failed until the next
    // opening.
    m_novels[page] = NovelFigures{};
    auto loading = loadNovel(m_generation, page, StatsTimeframe{m_from, m_to, m_stats->books[page - 1].key});
    Q_UNUSED(loading);
    return {{"state", QStringLiteral("loading")}};
}

QCoro::Task<> StatsShareModel::loadNovel(quint64 generation, int page, StatsTimeframe frame)
{
    std::weak_ptr<bool> alive = m_alive;
    std::optional<TimeframeStats> stats;
    try {
        auto task = figures(frame);
        stats = co_await task;
    } catch (...) {
        logLine(QStringLiteral("StatsShare"), QStringLiteral("title figures failed: ") + describeException(std::current_exception()));
    }
    if (alive.expired() || generation != m_generation || !m_stats || page > m_stats->books.size())
        co_return;
    if (!stats) {
        m_novels[page] = NovelFigures{true, std::nullopt, {}};
    } else {
        // The title's own row when it has one, else the row of the whole library's list.
        BookReadItem item = stats->books.isEmpty() ? m_stats->books[page - 1] : stats->books.first();
        m_novels[page] = NovelFigures{false, std::move(stats), std::move(item)};
    }
    emit novelCardChanged(page);
}
