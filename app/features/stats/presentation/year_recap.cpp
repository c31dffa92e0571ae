/*
 * Turns one year of reading figures into the texts of a recap's pages and of the card that offers
 * it, and paints the recap's dial of hours. Setting a year or a change in the history leads to a
 * reload, which fixes the window of day keys and starts a coroutine; that reads the figures, then
 * the hours, stores both and builds the pages from them. A window that stays the same keeps its
 * old figures until new ones arrive. A generation number and a liveness token decide after the
 * reads whether a result may still be stored. View notices for the year and the figures pass
 * through the held notices rather than being emitted directly.
 */
#include "features/stats/presentation/year_recap.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/data/stats_queries.h"
#include "features/stats/presentation/stats_format.h"
#include "features/stats/presentation/stats_share_model.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/ach.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <stdexcept>

namespace {
// The recap follows the application's clock, as the statistics screen does.
QDate recapToday()
{
    return AppScope::instance().clock().now().date();
}
// Indexed by a genre's place in the list, so it must hold as many entries as pagesFor keeps genres
// (five). Entry 0 is a placeholder: the first genre is given an empty colour without a lookup
// here.
const char *const kGenreColours[] = {"", "#6E8FB3", "#A98BC9", "#7FB77E", "#8A877F"};
} // namespace

// Both ends are inclusive: 1 December 2024 and 15 January 2025 both give 2024, while 16 January
// 2025 gives nothing.
std::optional<int> recapYearFor(const QDate &today)
{
    if (today.month() == 12)
        return today.year();
    if (today.month() == 1 && today.day() <= 15)
        return today.year() - 1;
    return std::nullopt;
}

// For 2024 seen on 10 December 2024 the window ends on 10 December; seen on 5 January 2025 it ends
// on 31 December 2024. While the year is still running the end moves with the date, so a reload on
// a later day sees a different window.
std::pair<qint64, qint64> recapWindow(int year, const QDate &today)
{
    return {DayKey::of(QDate(year, 1, 1)), std::min(DayKey::of(QDate(year, 12, 31)), DayKey::of(today))};
}

std::array<HourDialSector, 24> hourDialSectors(const std::array<qint64, 24> &hours, std::optional<int> peakStart)
{
    const double inner = 0.36, limit = 0.92;
    qint64 most = 0;
    for (qint64 h : hours)
        most = std::max(most, h);
    std::array<HourDialSector, 24> out;
    for (int h = 0; h < 24; ++h) {
        // Each hour keeps at least a tenth of the band, so an empty hour still shows, and `most`
        // of 0 is never divided by. With a busiest hour of 60, an hour of 30 fills 0.1 + 0.45 =
        // 0.55 and reaches 0.36 + 0.55 * 0.56 = 0.668 of the radius; the busiest reaches 0.92.
        const double fill = most > 0 ? 0.1 + 0.9 * double(hours[size_t(h)]) / double(most) : 0.1;
        // An hour spans 15 degrees, and the quarter turn taken off puts hour 0 at the top. The
        // 0.03 radians trimmed from both sides leave a gap between neighbours. The modulo lets a
        // peak starting at 23 mark hours 23 and 0.
        out[size_t(h)] = HourDialSector{inner, inner + fill * (limit - inner), h / 24.0 * 2 * M_PI - M_PI / 2 + 0.03,
                                        (h + 1) / 24.0 * 2 * M_PI - M_PI / 2 - 0.03,
                                        peakStart && (h == *peakStart || h == (*peakStart + 1) % 24)};
    }
    return out;
}

QString YearRecapModel::error() const
{
    return m_failure ? AppLocalizations::of().text(L10n::commonErrorWithDetail, *m_failure) : QString();
}

YearRecapModel::YearRecapModel(QObject *parent) : QObject(parent)
{
    // The card and the pages are worded when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            [this] { m_notices.notify(&YearRecapModel::statsChanged); });
    // Having `this` as the receiver ends the connection with the model, so no reload can reach a
    // destroyed one.
    connect(&StatsHistorySource::instance(), &StatsHistorySource::historyChanged, this, &YearRecapModel::reload);
}

YearRecapModel::~YearRecapModel()
{
    *m_alive = false;
}

void YearRecapModel::setShown(bool shown)
{
    if (m_notices.setShown(shown))
        emit shownChanged();
}

// The year must be stored before reload, which derives the window from it. An unchanged year
// starts no new read.
void YearRecapModel::setYear(int year)
{
    if (year == m_year)
        return;
    m_year = year;
    m_notices.notify(&YearRecapModel::yearChanged);
    reload();
}

// Year 0 stands for "no recap": reload makes no window for it and loading() stays false.
void YearRecapModel::offerForToday()
{
    setYear(recapYearFor(recapToday()).value_or(0));
}

void YearRecapModel::reload()
{
    const std::optional<std::pair<qint64, qint64>> window =
        m_year > 0 ? std::optional(recapWindow(m_year, recapToday())) : std::nullopt;
    // New reading in the year on show replaces its figures when they are ready: dropping them first hid the card
    // and emptied an open recap every 30 seconds of reading or listening.
    if (!window || window != m_shownWindow) {
        // Reached for another year, for no year, or when the window's end has moved on a day.
        // Figures, failure and pages go together, so the views never pair one window's pages with
        // another's error.
        m_stats.reset();
        m_failure.reset();
        m_pages.clear();
        m_notices.notify(&YearRecapModel::statsChanged);
    }
    // Recorded before the read finishes, so a second reload of the same window during a load does
    // not clear again.
    m_shownWindow = window;
    if (!window)
        return;
    const auto [from, to] = *window;
    // QCoro starts the coroutine at once, and dropping the task does not cancel it. It can
    // therefore outlive both this call and the model, and the new generation number marks the
    // loads before it as outdated.
    auto loading = load(++m_generation, from, to);
    Q_UNUSED(loading);
}

QCoro::Task<> YearRecapModel::load(quint64 generation, qint64 from, qint64 to)
{
    // The weak pointer lives in the coroutine's own frame, so it can be asked after the model is
    // gone. It expires when the model's m_alive, the only lasting owner, is destroyed.
    std::weak_ptr<bool> alive = m_alive;
    std::optional<TimeframeStats> stats;
    // Zeroed here and assigned only when the read succeeds, so a failed read of the hours leaves
    // 24 zeros.
    std::array<qint64, 24> hours{};
    QString failure;
    try {
        if (statsOf) {
            auto task = statsOf(StatsTimeframe{from, to, std::nullopt});
            stats = co_await std::move(task);
        } else {
            auto task = readingStatsNow(StatsTimeframe{from, to, std::nullopt});
            stats = co_await std::move(task);
            if (!stats)
                co_return; // the history's arrival reloads
        }
        // The model may have gone while the figures were read (its page closed, the program ending): the hours'
        // reader below is one of its members.
        if (alive.expired())
            co_return;
        try {
            if (hoursOf) {
                auto task = hoursOf(from, to);
                hours = co_await std::move(task);
            } else {
                auto task = DatabaseService::instance().db().run([from, to](SqlConnection &conn) { return loadStatsHoursOn(conn, from, to); });
                hours = co_await std::move(task);
            }
        } catch (...) {
            // Without the hours the dial's page is empty; the rest stands.
        }
    } catch (...) {
        // Only a failure of the figures gets here, since the hours have their own handler; `stats`
        // is then still empty, which the branch below relies on.
        failure = describeException(std::current_exception());
    }
    // The order matters: m_generation is a member and may be read only once the model is known to
    // exist.
    if (alive.expired() || generation != m_generation)
        co_return;
    if (!stats) {
        m_failure = failure;
    } else {
        m_stats = std::move(stats);
        m_hours = hours;
        m_pages = pagesFor(m_year, *m_stats, m_hours);
    }
    m_notices.notify(&YearRecapModel::statsChanged);
}

// The date is not tested here; offerForToday has applied it through the year. The texts are built
// on each read, and an empty map means there is no card to offer.
QVariantMap YearRecapModel::card() const
{
    if (!m_stats || m_stats->seconds < 3600 || !RemoteConfigManager::instance().getBool(QStringLiteral("stats_year_recap_enabled")))
        return {};
    const StatsFormat f = StatsFormat::of();
    const AppLocalizations &t = f.l10n();
    return {{"title", t.text(L10n::settingsStatsRecapCardTitle, QString::number(m_year)).toUpper()},
            {"body", t.text(L10n::settingsStatsRecapCardBody, f.duration(m_stats->seconds), qint64(m_stats->books.size()))}};
}

// The cover, streak and share pages are always present; topBook, genres and when are left out if
// they have no data, so a view must check for those keys.
QVariantMap YearRecapModel::pagesFor(int year, const TimeframeStats &s, const std::array<qint64, 24> &hours)
{
    const StatsFormat f = StatsFormat::of();
    const AppLocalizations &t = f.l10n();
    QVariantMap pages;
    pages.insert("cover", QVariantMap{{"year", QString::number(year)},
                                      {"hours", QString::number(s.seconds / 3600)},
                                      {"facts", QStringList{t.text(L10n::settingsStatsChaptersCount, s.chapters),
                                                            t.text(L10n::achUnitWords, f.compact(s.words)),
                                                            t.text(L10n::settingsStorageBookCount, qint64(s.books.size()))}}});
    if (!s.books.isEmpty()) {
        const BookReadItem &top = s.books.first();
        pages.insert("topBook", QVariantMap{{"title", top.title},
                                            {"author", top.author},
                                            {"cover", statsCoverSource(top)},
                                            {"together", f.duration(top.seconds)},
                                            {"chapters", QString::number(top.chapters)}});
    }
    if (!s.genres.isEmpty()) {
        const QList<GenreSeconds> genres = s.genres.mid(0, 5);
        qint64 total = 0;
        bool timed = false;
        for (const GenreSeconds &g : genres) {
            // Counting an untimed genre as one second keeps `total` above zero for the division
            // below, and gives genres without any time equal shares.
            total += std::max<qint64>(g.seconds, 1);
            timed = timed || g.seconds > 0;
        }
        QVariantList segments, legend;
        std::vector<qint64> weights;
        qint64 weightSum = 0;
        for (const GenreSeconds &g : genres) {
            // Parts per thousand plus one, so a tiny genre still gets a segment. Genres of 3600
            // and 1200 seconds weigh 751 and 251; as these add up to 1002, the fractions are taken
            // from weightSum and not from 1000.
            weights.push_back(std::max<qint64>(g.seconds, 1) * 1000 / total + 1);
            weightSum += weights.back();
        }
        for (qsizetype i = 0; i < genres.size(); ++i) {
            const GenreSeconds &g = genres[i];
            const QString colour = i == 0 ? QString() : QString::fromLatin1(kGenreColours[i]);
            segments << QVariantMap{{"weight", weights[size_t(i)]}, {"fraction", double(weights[size_t(i)]) / double(weightSum)},
                                    {"color", colour}};
            legend << QVariantMap{{"name", g.name}, {"color", colour}, {"duration", timed && g.seconds > 0 ? f.duration(g.seconds) : QString()}};
        }
        QStringList others;
        // Names the second and third genres at most; the remaining ones appear in the legend only.
        for (qsizetype i = 1; i < std::min<qsizetype>(3, genres.size()); ++i)
            others << genres[i].name;
        pages.insert("genres", QVariantMap{{"sentence", genres.size() >= 2 ? t.text(L10n::settingsStatsRecapGenreBody, genres[0].name, others.join(QStringLiteral(", ")))
                                                                           : t.text(L10n::settingsStatsRecapGenreOnly, genres[0].name)},
                                           {"segments", segments},
                                           {"legend", legend}});
    }
    if (const auto peak = peakHours(hours)) {
        const int start = peak->first;
        // A peak from 22 ends at 24, which is kept as it is, while one from 23 ends at 1.
        const int end = start + 2 > 24 ? start + 2 - 24 : start + 2;
        const QString range = StatsFormat::hourRange(start, end);
        // The first hour alone picks the headline: a peak from 11 to 13 counts as morning. Hours
        // 21 to 4 fall through to night.
        const L10nKey<> headline = start >= 5 && start <= 11    ? L10n::settingsStatsRecapWhenMorning
                                   : start >= 12 && start <= 16 ? L10n::settingsStatsRecapWhenAfternoon
                                   : start >= 17 && start <= 20 ? L10n::settingsStatsRecapWhenEvening
                                                                : L10n::settingsStatsRecapWhenNight;
        QVariantList hourList;
        for (qint64 h : hours)
            hourList << h;
        pages.insert("when", QVariantMap{{"range", range},
                                         {"headline", t.text(headline)},
                                         {"hours", hourList},
                                         {"peak", start},
                                         {"semantics", t.text(L10n::settingsStatsRhythmSemantics, range)},
                                         {"body", t.text(L10n::settingsStatsRecapWhenBody, qint64(std::llround(peak->second * 100)), range)}});
    }
    // A single day is no streak worth a sentence, and both dates must be present because they are
    // dereferenced below.
    const bool run = s.bestStreakStart && s.bestStreakEnd && s.bestStreak > 1;
    pages.insert("streak", QVariantMap{{"days", t.text(L10n::settingsStatsRecapActiveDays, qint64(s.activeDays))},
                                       {"body", run ? t.text(L10n::settingsStatsRecapStreakBody, qint64(s.bestStreak),
                                                             f.monthDay(*s.bestStreakStart), f.monthDay(*s.bestStreakEnd))
                                                    : QString()}});
    pages.insert("share", QVariantMap{{"title", t.text(L10n::settingsStatsRecapCardTitle, QString::number(year))},
                                      {"insight", s.insight.id == StatsInsightId::none ? QString() : f.insight(s.insight)}});
    return pages;
}

StatsHourDial::StatsHourDial(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // All the dial's properties share this one signal, so setting a new value for any of them
    // schedules a repaint.
    connect(this, &StatsHourDial::changed, this, [this] { update(); });
}

void StatsHourDial::paint(QPainter *painter)
{
    // A list shorter than 24 leaves the remaining hours at zero, and entries past 24 are ignored.
    std::array<qint64, 24> hours{};
    for (int h = 0; h < 24 && h < m_hours.size(); ++h)
        hours[size_t(h)] = m_hours[h].toLongLong();
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    const QPointF c(width() / 2, height() / 2);
    const double radius = side / 2;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // With y running down, growing angles turn clockwise on screen, as hourDialSectors expects.
    const auto at = [&c](double r, double angle) { return QPointF(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle)); };
    for (const HourDialSector &s : hourDialSectors(hours, m_peak >= 0 ? std::optional<int>(m_peak) : std::nullopt)) {
        const double r0 = s.inner * radius, r = s.outer * radius;
        const double sweep = qRadiansToDegrees(s.end - s.start);
        QPainterPath path;
        // The outline runs out along the start edge, clockwise over the outer arc, in along the
        // end edge and back over the inner arc, hence the opposite sign of the second sweep. Hour
        // 0 starts at about -88.3 degrees, so Qt gets 88.3 and a sweep of -11.6.
        path.moveTo(at(r0, s.start));
        path.lineTo(at(r, s.start));
        // Qt's angles run counter-clockwise in degrees; the screen's y runs down, so negate.
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -qRadiansToDegrees(s.start), -sweep);
        path.lineTo(at(r0, s.end));
        path.arcTo(QRectF(c.x() - r0, c.y() - r0, 2 * r0, 2 * r0), -qRadiansToDegrees(s.end), sweep);
        path.closeSubpath();
        painter->fillPath(path, s.peak ? m_accent : m_sector);
    }
    QFont font(m_mono.isEmpty() ? QStringLiteral("monospace") : m_mono);
    font.setPixelSize(11);
    painter->setFont(font);
    // Text is drawn with the pen, which was switched off for the sectors, so it has to be set
    // again here.
    painter->setPen(m_centreColor);
    painter->drawText(QRectF(c.x() - radius, c.y() - 10, 2 * radius, 20), Qt::AlignCenter, m_centreText);
}
