/*
 * Turns one day's lamps snapshot, the preferences, the map assets and today's reading into texts
 * and maps for the screens, and sends lighting and later changes to the repository. The free
 * functions do the rounding, search, sorting and ranking. Reads go through snapshot(), which
 * prefers the model's own answer to the shared store's. Requests run as coroutines that pass on
 * the answer, invalidate the day in the store and emit changed(). The hold on m_dayKey moves with
 * the day, and coroutines that touch the model after a wait first check their copy of m_alive.
 */
#include "features/lamps/screens/lamps_screen_model.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "features/downloads/data/download_seams.h"
#include "features/reader/presentation/highlight_share.h"
#include "shared/components/card_image_render.h"
#include "core/state/app_scope.h"
#include "core/state/started_task.h"
#include "features/circles/domain/circle_models.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/data/lamps_repository.h"
#include "features/lamps/globe/lamp_globe.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/domain/stats_history.h"
#include "l10n/gen/keys/lamps.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>

// Rounds the remaining time up, so the promise is not too short: with 300 seconds needed and 130
// read, 170 are left and (170 + 59) / 60 gives 3. Once the goal is reached the result is still 1,
// not 0.
qint64 lampsMinutesLeft(qint64 readSeconds, qint64 minReadSeconds)
{
    const qint64 left = std::max<qint64>(0, minReadSeconds - readSeconds);
    return std::max<qint64>(1, (left + 59) / 60);
}

// Rounds down, 125 seconds giving 2, but does not go below 1. Callers that must not claim a minute
// for less than 60 seconds check that before they call.
qint64 lampsMinutesRead(qint64 readSeconds) { return std::max<qint64>(1, readSeconds / 60); }

// Rethrows the stored exception to sort it by type. The daily limit has its own text; another
// failure, or a null pointer, ends at the general one.
QString lampsLightErrorText(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const LampLimitException &) {
        return L10n::lampsErrorLimit();
    } catch (...) {
    }
    return L10n::lampsErrorLight();
}

QString lampFlag(const QString &code)
{
    // Tests the length alone, so two characters that are not letters still go through the shift
    // below. An empty or longer code gives an empty string.
    if (code.size() != 2)
        return {};
    const QString upper = code.toUpper();
    QString out;
    for (QChar c : upper) {
        // Moves a capital letter to its regional indicator symbol: 'A' is 65, and 65 + 127397 is
        // U+1F1E6. Two such symbols in a row are drawn as a flag. They lie above U+FFFF, so the
        // point goes through fromUcs4 instead of into one QChar.
        const char32_t point = char32_t(c.unicode()) + 127397;
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

// Strips Vietnamese marks for search and sorting, so "Đà Nẵng" becomes "da nang". The length stays
// that of the lowercased text, since each character is replaced by one character.
QString lampFold(const QString &text)
{
    // Built once, at the first call, and shared by later ones.
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        const std::pair<char16_t, const char16_t *> groups[] = {
            {u'a', u"àáạảãâầấậẩẫăằắặẳẵ"}, {u'e', u"èéẹẻẽêềếệểễ"}, {u'i', u"ìíịỉĩ"},
            {u'o', u"òóọỏõôồốộổỗơờớợởỡ"}, {u'u', u"ùúụủũưừứựửữ"}, {u'y', u"ỳýỵỷỹ"}, {u'd', u"đ"}};
        for (const auto &[base, letters] : groups)
            for (const char16_t *p = letters; *p; ++p)
                t.insert(QChar(*p), QChar(base));
        return t;
    }();
    // Lowercasing has to come first, because the table lists small letters only; a capital "Đ"
    // would otherwise stay as it is.
    QString out = text.toLower();
    // A character the table does not know is its own default and passes unchanged.
    for (QChar &c : out)
        c = table.value(c, c);
    return out;
}

bool lampRegionMatches(const QString &viName, const QString &enName, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    // The Vietnamese name is compared with marks removed on both sides, so "da" and "đà" both find
    // "Đà Nẵng". The English name is compared with the query as typed, apart from case.
    return lampFold(viName).contains(lampFold(q)) || enName.toLower().contains(q);
}

// Finds countries by part of the name in the given language, by part of the English name, or by
// the whole code. "vn" matches the code VN, while "v" alone can match only through a name. An
// empty query lists them all.
QList<QPair<QString, QString>> lampCountryEntries(const WorldDots &world, const QString &language, const QString &query)
{
    const QString q = query.trimmed().toLower();
    QList<QPair<QString, QString>> out;
    for (const QString &code : world.countryCodes()) {
        const QString name = world.countryName(code, language);
        if (!q.isEmpty() && !name.toLower().contains(q) && !world.countryName(code, QStringLiteral("en")).toLower().contains(q)
            && code.toLower() != q)
            continue;
        out.append({code, name});
    }
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second.toLower() < b.second.toLower(); });
    return out;
}

QList<LampRegion> lampRegionEntries(const RegionMap &map, const QString &language, const QString &query)
{
    QList<LampRegion> out;
    for (const LampRegion &region : map.regions)
        if (lampRegionMatches(region.vi, region.en, query))
            out.append(region);
    // Sorting by the folded name puts "Đ" among the names with "d" instead of after "z". Names
    // that fold to the same text keep the map's order.
    std::stable_sort(out.begin(), out.end(), [&](const LampRegion &a, const LampRegion &b) {
        return lampFold(a.nameIn(language)) < lampFold(b.nameIn(language));
    });
    return out;
}

// Gives the place counted from 1 among countries with at least one lamp. With VN 5, US 9, FR 5 and
// DE 0, US is 1, VN 2 and FR 3: equal counts do not share a rank but keep their incoming order. DE
// has no rank, and neither has a code that is absent.
std::optional<int> lampCountryRank(const LampCounts &counts, const QString &code)
{
    LampCounts ranked;
    for (const auto &entry : counts)
        if (entry.second > 0)
            ranked << entry;
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (int i = 0; i < ranked.size(); ++i)
        if (ranked[i].first == code)
            return i + 1;
    return std::nullopt;
}

// Place names, counts and dates stand in the program's texts, so they follow its language, not the system's.
static QLocale lampLocale() { return QLocale(AppLocalizations::of().localeName()); }

// Keeps the language part of the locale name, "vi" from "vi_VN", which is the form the name
// lookups in the assets are given.
QString lampUiLanguage() { return AppLocalizations::of().localeName().left(2); }

QString lampGrouped(qint64 n) { return lampLocale().toString(n); }

namespace {
QString uiLanguage() { return lampUiLanguage(); }

LampsPrefsNotifier &lampsPrefs() { return AppScope::instance().get<LampsPrefsNotifier>(); }

// Turns a failure to reach or read the preferences into "none", so the getters below can go on
// with their fallbacks instead of throwing into the screen.
std::optional<LampsPrefs> prefsNow()
{
    try {
        return lampsPrefs().prefs();
    } catch (...) {
        return std::nullopt;
    }
}

QString grouped(qint64 n) { return lampGrouped(n); }
} // namespace

// The variant for the running program: it uses the shared store and, unlike the constructor below,
// follows the reading statistics. m_liveToday records that difference, so followToday() reads the
// statistics again only here.
LampsScreenModel::LampsScreenModel(QObject *parent)
    : LampsScreenModel(LampsStore::instance(), LampsStore::instance().repository(), parent)
{
    m_liveToday = true;
    m_hint = lampsCountryHint();
    // Without the statistics (no database yet) today's reading stays unknown and the vessel unlightable.
    try {
        m_lease = StatsHistorySource::instance().lease();
        connect(&StatsHistorySource::instance(), &StatsHistorySource::historyChanged, this, [this] {
            // New reading can arrive after midnight before the timer has fired. followToday() then
            // moves the day first and reads the statistics itself, so the new seconds are not
            // credited to the old day.
            if (m_followsToday && lampsTodayKey() != m_dayKey)
                followToday();
            else
                readToday();
        });
        readToday();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Lamps"), QStringLiteral("today's reading: ") + QString::fromUtf8(e.what()));
    }
}

// Fixes the day at construction and holds it in the store through connectStore(). The day changes
// later only in followToday(), so without setFollowsToday(true) the model stays on the day it was
// opened.
LampsScreenModel::LampsScreenModel(LampsStore &store, LampsRepository &repository, QObject *parent)
    : QObject(parent), m_store(store), m_repository(repository), m_dayKey(lampsTodayKey())
{
    // The words are made when read; a language chosen meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LampsScreenModel::changed);
    connectStore();
}

// Coroutines still waiting share m_alive, and setting it to false tells them not to touch the
// model when they resume. The release pairs with the hold on the current day.
LampsScreenModel::~LampsScreenModel()
{
    *m_alive = false;
    m_store.release(m_dayKey);
}

void LampsScreenModel::setFollowsToday(bool follows)
{
    if (follows == m_followsToday)
        return;
    m_followsToday = follows;
    if (!follows) {
        m_midnight.stop();
        return;
    }
    m_midnight.setSingleShot(true);
    // The unique connection keeps a second switch-on from connecting the timer twice, which would
    // run followToday() twice at each timeout.
    connect(&m_midnight, &QTimer::timeout, this, &LampsScreenModel::followToday, Qt::UniqueConnection);
    // Called at once to catch up if the day changed while following was off, and to start the
    // timer.
    followToday();
}

// The opener is the model that pushing() hands a successful answer to, so a change made in a sheet
// also reaches the screen beneath it.
void LampsScreenModel::setOpener(LampsScreenModel *opener)
{
    if (opener == m_opener)
        return;
    m_opener = opener;
    emit changed();
}

// Replaces m_lit only if the model already has an answer of its own, because that one would hide
// the newer state. Otherwise snapshot() keeps reading from the store, which pushing() has
// invalidated by then.
void LampsScreenModel::adoptChange(const LampsSnapshot &answer)
{
    if (m_lit)
        m_lit = answer;
    emit changed();
    emit lampChanged();
}

void LampsScreenModel::followToday()
{
    if (!m_followsToday)
        return;
    const qint64 today = lampsTodayKey();
    if (today != m_dayKey) {
        // The new day is held before the old one is released, and m_dayKey changes after both,
        // since the release still needs the old key.
        m_store.hold(today);
        m_store.release(m_dayKey);
        m_dayKey = today;
        // The lighting answer takes precedence in snapshot(), so yesterday's would go on showing
        // as today's lamp if it stayed. The reading is dropped for the same reason and is unknown
        // until it is read again.
        m_lit.reset();
        m_today.reset();
        if (m_liveToday)
            readToday();
        emit changed();
    }
    // Wakes a second after the next local midnight (a timer that fires early just finds the same day).
    const QDateTime now = AppScope::instance().clock().now();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // At 23:59:50 this waits 10 + 1 seconds. The bounds keep the wait between one second and a day
    // plus one second; on a 25-hour day the timer may fire early, and this method then sets it
    // again.
    m_midnight.start(int(std::clamp<qint64>(now.msecsTo(midnight) + 1000, 1000, 24 * 3600 * 1000 + 1000)));
}

void LampsScreenModel::connectStore()
{
    connect(&m_store, &LampsStore::snapshotChanged, this, [this](qint64 day) {
        // m_dayKey is read when the signal comes, so this one connection stays right after
        // followToday() has moved the day. News about other days is ignored.
        if (day == m_dayKey)
            emit changed();
    });
    // Holds after connecting, so a signal sent during the hold is not missed.
    m_store.hold(m_dayKey);
}

// Computes today's reading from the current history. Without a loaded history it leaves m_today
// alone, and historyChanged brings the next attempt.
void LampsScreenModel::readToday()
{
    const std::optional<StatsHistory> &history = StatsHistorySource::instance().history();
    if (!history)
        return;
    std::shared_ptr<bool> alive = m_alive;
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame while captures would vanish with the lambda object at the end of
    // this method. The history is a copy, so a change during the wait does not disturb the
    // computation.
    auto reading = [](LampsScreenModel *self, std::shared_ptr<bool> alive, StatsHistory h) -> QCoro::Task<> {
        const qint64 day = self->m_dayKey;
        auto today = lampsToday(h, day, lampsDayBooksNow);
        LampsToday value = co_await std::move(today);
        if (*alive)
            self->setToday(value);
    };
    startLoggedTask(reading(this, alive, *history), QStringLiteral("Lamps"), QStringLiteral("today: "));
}

void LampsScreenModel::setToday(std::optional<LampsToday> today)
{
    m_today = std::move(today);
    emit changed();
}

void LampsScreenModel::setMinReadSeconds(std::optional<qint64> seconds)
{
    m_minRead = seconds;
    emit changed();
}

bool LampsScreenModel::enabled() const { return lampsEnabled(); }

// The answer to the model's own request wins over the store, so a lamp just lit shows at once
// while the store's entry is still old. It lasts until followToday() moves to another day.
std::optional<LampsSnapshot> LampsScreenModel::snapshot() const
{
    if (m_lit)
        return m_lit;
    return const_cast<LampsStore &>(m_store).snapshot(m_dayKey).value;
}

// An error counts only when there is nothing to show and no load is running, so a failed reload
// does not cover a snapshot that is already there.
bool LampsScreenModel::snapshotFailed() const
{
    const auto &cell = const_cast<LampsStore &>(m_store).snapshot(m_dayKey);
    return !snapshot() && !cell.loading && !cell.error.isEmpty();
}

// Takes an exception from the assets as "not loaded"; the call itself is the test.
bool LampsScreenModel::worldLoaded() const
{
    try {
        LampAssets::instance().worldDots();
        return true;
    } catch (...) {
        return false;
    }
}

// Takes the larger of the two totals, so 12 and 40 give 40. The value -1 means unknown, which the
// texts below turn into an empty string, while a real 0 still gets its text.
qint64 LampsScreenModel::readers() const
{
    const auto s = snapshot();
    return s ? std::max(s->total, s->readersTotal) : -1;
}

QString LampsScreenModel::readersText() const
{
    const qint64 n = readers();
    return n < 0 ? QString() : L10n::lampsReadersCount(n, grouped(n));
}

QString LampsScreenModel::readersSub() const
{
    const qint64 n = readers();
    return n < 0 ? QString() : L10n::lampsReadersSub(n, grouped(n));
}

QVariantMap LampsScreenModel::counts() const
{
    QVariantMap out;
    if (const auto s = snapshot())
        for (const auto &[code, n] : s->globeCountries())
            out.insert(code, n);
    return out;
}

// The country known without asking the service: the chosen one, else the device hint, in capitals.
// An empty stored choice counts as none. run() relies on this to turn the globe before the answer
// is there.
std::optional<QString> LampsScreenModel::preferredCountry() const
{
    const auto prefs = prefsNow();
    if (prefs && prefs->country && !prefs->country->isEmpty())
        return prefs->country->toUpper();
    if (m_hint && !m_hint->isEmpty())
        return m_hint->toUpper();
    return std::nullopt;
}

// Looks in order at the chosen country, the country of today's lamp, the service's region hint and
// the device hint. Unlike preferredCountry() it uses the snapshot, so its result can change when
// one arrives.
std::optional<QString> LampsScreenModel::effectiveCountry() const
{
    const auto prefs = prefsNow();
    if (prefs && prefs->country && !prefs->country->isEmpty())
        return prefs->country;
    const auto s = snapshot();
    if (s && s->mine && !s->mine->country.isEmpty())
        return s->mine->country;
    if (s && s->regionHint && !s->regionHint->isEmpty())
        return s->regionHint->section(QLatin1Char('-'), 0, 0);
    if (m_hint && !m_hint->isEmpty())
        return m_hint;
    return std::nullopt;
}

// Gives null both when no country is known and when its map is missing or fails to load, so
// callers need one check.
std::shared_ptr<const RegionMap> LampsScreenModel::effectiveRegionMap() const
{
    const auto country = effectiveCountry();
    if (!country)
        return nullptr;
    try {
        return LampAssets::instance().regionMap(*country);
    } catch (...) {
        return nullptr;
    }
}

// Here the lit lamp comes before the preference, the reverse of effectiveCountry(): the globe
// marks where the lamp stands, even if another country has been chosen since.
QString LampsScreenModel::home() const
{
    const auto s = snapshot();
    if (s && s->mine && !s->mine->country.isEmpty())
        return s->mine->country;
    return preferredCountry().value_or(QString());
}

QString LampsScreenModel::flightTarget() const { return preferredCountry().value_or(QString()); }

bool LampsScreenModel::mine() const
{
    const auto s = snapshot();
    return s && s->mine;
}

QVariantMap LampsScreenModel::myLamp() const
{
    const auto s = snapshot();
    if (!s || !s->mine)
        return {};
    const MyLamp &lamp = *s->mine;
    // Starts with the plain code and improves it step by step. If the assets throw halfway, the
    // place keeps what it had reached, the code or the country's name.
    QString place = lamp.country;
    try {
        const QString name = LampAssets::instance().worldDots().countryName(lamp.country, uiLanguage());
        if (!name.isEmpty())
            place = name;
        // The province joins the place only when the country's map knows it.
        const auto map = LampAssets::instance().regionMap(lamp.country);
        if (const auto region = map ? map->region(lamp.region) : std::nullopt)
            place += QStringLiteral(", ") + region->nameIn(uiLanguage());
    } catch (...) {
    }
    // Hours and minutes in the locale's own order and separator.
    QString pattern = QLocale().timeFormat(QLocale::ShortFormat);
    // A short format can carry seconds in some locales; "HH:mm:ss" becomes "HH:mm" here.
    pattern.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    const QString time = QLocale().toString(lamp.litAt.time(), pattern);
    QVariantMap out{{"country", lamp.country},
                    {"flag", lampFlag(lamp.country)},
                    {"place", place},
                    {"litIn", L10n::lampsLitInCountry(lamp.countryLamps, grouped(lamp.countryLamps), place)},
                    {"litAt", L10n::lampsLitAt(time) + QStringLiteral(" · ") + L10n::lampsGlowsFor(s->windowHours)},
                    {"title", lamp.title.value_or(QString())}};
    const auto prefs = prefsNow();
    std::optional<QString> book;
    // A book is offered only while the lamp has no title and sharing is not switched on. Otherwise
    // the value is an invalid QVariant, which tells the screen there is nothing to ask.
    if (!lamp.title && !(prefs && prefs->shareTitle.value_or(false)))
        book = lampsBook(m_today ? m_today->titles : QStringList(), prefs, m_dayKey);
    out.insert("book", book ? QVariant(*book) : QVariant());
    return out;
}

QVariantList LampsScreenModel::nightstand() const
{
    QVariantList out;
    if (const auto s = snapshot())
        for (const NightstandItem &item : s->nightstand)
            out << QVariantMap{{"title", item.title}, {"readers", L10n::lampsNightstandReaders(item.readers)}};
    return out;
}

// A value set through setMinReadSeconds() overrides the general minimum.
qint64 LampsScreenModel::minReadSeconds() const { return m_minRead.value_or(lampsMinReadSeconds()); }

QString LampsScreenModel::notYetText() const
{
    return L10n::lampsNotYet(lampsMinutesLeft(readSeconds(), minReadSeconds()));
}

QString LampsScreenModel::readTodayText() const
{
    // Under a minute the text is empty, because lampsMinutesRead() would round it up to 1.
    return readSeconds() > 59 ? L10n::lampsReadToday(lampsMinutesRead(readSeconds())) : QString();
}

// Starts the lighting once; calls during a running request are ignored until run() clears
// m_lighting. With still set the globe does not turn.
void LampsScreenModel::light(LampGlobeController *globe, bool still)
{
    if (m_lighting)
        return;
    m_lighting = true;
    emit lightingChanged();
    startLoggedTask(run(QPointer<LampGlobeController>(globe), still), QStringLiteral("Lamps"),
                    QStringLiteral("light: "));
}

// Lights the lamp and turns the globe at the same time, then reports through lit() or failed().
// The globe is held by a QPointer because the screen may destroy it during either wait.
QCoro::Task<> LampsScreenModel::run(QPointer<LampGlobeController> globe, bool still)
{
    std::shared_ptr<bool> alive = m_alive;
    const auto prefs = prefsNow();
    LampsRepository::LightOptions options;
    if (prefs) {
        options.country = prefs->country;
        options.region = prefs->region;
    }
    options.countryHint = m_hint;
    // Started now: the request runs while the globe turns.
    auto request = m_repository.light(m_dayKey, options);
    const std::optional<QString> target = preferredCountry();
    bool flew = false;
    if (!still && target && globe) {
        auto turning = globe->face(*target);
        co_await std::move(turning);
        if (!*alive)
            co_return;
        flew = true;
        // Announces the country after the turn has finished, and before the request's outcome is
        // looked at, so faced() can be followed by failed().
        emit faced(*target);
    }
    std::optional<LampsSnapshot> answer;
    std::exception_ptr failure;
    try {
        answer = co_await std::move(request);
    } catch (...) {
        // The exception is kept instead of handled here, so success and failure share the same
        // check of m_alive and the same reset of m_lighting.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    m_lighting = false;
    emit lightingChanged();
    if (!answer) {
        emit failed(lampsLightErrorText(failure));
        co_return;
    }
    // Reached without an earlier flight, mostly because no country was known beforehand; the
    // answer now names one. The globe is checked again since it may have gone meanwhile.
    if (!flew && !still && answer->mine && !answer->mine->country.isEmpty() && globe) {
        auto turning = globe->face(answer->mine->country);
        co_await std::move(turning);
        if (!*alive)
            co_return;
        emit faced(answer->mine->country);
    }
    // The answer is stored before the store is invalidated, so snapshot() has the lit lamp
    // throughout and the screen does not fall back to the unlit state. lit() comes last, when the
    // getters already tell the new state.
    m_lit = std::move(answer);
    m_store.invalidate(m_dayKey);
    emit changed();
    emit lit();
}

void LampsScreenModel::leaveTitle(const QString &title)
{
    startLoggedTask(sendTitle(title), QStringLiteral("Lamps"), QStringLiteral("title: "));
}

// Sends the title alone, leaving the other options unset. The title is taken by value because the
// caller's reference may end before the coroutine does.
QCoro::Task<> LampsScreenModel::sendTitle(QString title)
{
    std::shared_ptr<bool> alive = m_alive;
    LampsRepository::LightOptions options;
    options.title = title;
    try {
        auto sending = m_repository.light(m_dayKey, options);
        LampsSnapshot answer = co_await std::move(sending);
        if (!*alive)
            co_return;
        m_lit = std::move(answer);
        m_store.invalidate(m_dayKey);
        emit changed();
    } catch (...) {
        // The lamp simply stays without its title.
    }
}

// The choice is saved before the title is sent, so it stays on even if the request fails.
void LampsScreenModel::startSharing(const QString &title)
{
    lampsPrefs().setShareTitle(true);
    leaveTitle(title);
    emit changed();
}

void LampsScreenModel::retry() { m_store.invalidate(m_dayKey); }

// An invalid "share" means the user has not chosen yet, which differs from a stored false.
QVariantMap LampsScreenModel::leaveQuestions() const
{
    const auto prefs = prefsNow();
    const auto book = lampsBook(m_today ? m_today->titles : QStringList(), prefs, m_dayKey);
    const std::optional<bool> share = prefs ? prefs->shareTitle : std::nullopt;
    // Starts as done, so the line is not asked for when the preferences cannot be read.
    bool lineDone = true;
    try {
        // The line is the calendar day's, also on a screen opened before midnight: the composer under the
        // lamp card reads the same day.
        lineDone = lampLineDoneToday(AppScope::instance().prefs());
    } catch (...) {
    }
    return {{"book", book ? QVariant(*book) : QVariant()},
            {"share", share ? QVariant(*share) : QVariant()},
            {"lineDone", lineDone},
            {"titles", m_today ? m_today->titles : QStringList()}};
}

// Applies the answers of the leave step and returns true when a title is being sent now. With a
// line to send it returns false at once, and the remaining choices are applied later by
// sendLineThenFinish(), which ends in leaveApplied().
bool LampsScreenModel::applyLeave(bool answered, const QString &line, const QVariant &show, const QVariant &book,
                                  const QVariant &offeredBook, const QVariant &shareBefore,
                                  const QStringList &circleIds)
{
    if (answered && !book.isNull() && book.isValid())
        lampsPrefs().setBook(m_dayKey, book.toString());
    const QString text = answered ? line.trimmed() : QString();
    if (!text.isEmpty()) {
        // The rest waits for the line: the day counts as answered only once the circles have it, and the
        // composer under the lamp card, made when the leave step is over, reads that mark.
        startLoggedTask(sendLineThenFinish(circleIds, text, show, book, offeredBook, shareBefore),
                        QStringLiteral("Lamps"), QStringLiteral("line: "));
        return false;
    }
    // An answered step with an empty line also counts as done for the day; a skipped step leaves
    // the mark alone.
    if (answered)
        markLampLineDone(AppScope::instance().prefs());
    return finishLeave(answered, show, book, offeredBook, shareBefore);
}

bool LampsScreenModel::finishLeave(bool answered, const QVariant &show, const QVariant &book,
                                   const QVariant &offeredBook, const QVariant &shareBefore)
{
    if (answered && show.isValid() && !show.isNull())
        lampsPrefs().setShareTitle(show.toBool());
    // Each value falls back on its own. A skipped step with an offered book and sharing already on
    // still sends that book, and an answered step without a book choice uses the offered one with
    // the new sharing choice.
    const QVariant title = (answered && book.isValid() && !book.isNull()) ? book : offeredBook;
    const QVariant choice = (answered && show.isValid() && !show.isNull()) ? show : shareBefore;
    // Both values must be present and the choice true; an unset choice counts as no.
    const bool titled = title.isValid() && !title.isNull() && choice.isValid() && !choice.isNull() && choice.toBool();
    emit leaveApplied();
    if (titled)
        leaveTitle(title.toString());
    return titled;
}

// Sends the line first and then finishes the leave step, whether or not the sending worked, so a
// failure does not block the title. On an exception the day stays unmarked.
QCoro::Task<> LampsScreenModel::sendLineThenFinish(QStringList ids, QString line, QVariant show, QVariant book,
                                                   QVariant offeredBook, QVariant shareBefore)
{
    std::shared_ptr<bool> alive = m_alive;
    try {
        auto sending = Circles::instance().putLampLine(ids, line);
        co_await std::move(sending);
        // Runs before the check of m_alive and uses no member, so the day is marked even if the
        // screen was closed during the sending.
        markLampLineDone(AppScope::instance().prefs());
    } catch (...) {
        if (*alive)
            AppNotices::instance().showText(circleErrorText(std::current_exception()));
    }
    if (*alive)
        finishLeave(true, show, book, offeredBook, shareBefore);
}

QVariantMap LampsScreenModel::settings() const
{
    const auto prefs = prefsNow();
    const auto s = snapshot();
    auto nameOf = [](const QString &code) {
        try {
            const QString name = LampAssets::instance().worldDots().countryName(code, uiLanguage());
            return name.isEmpty() ? code : name;
        } catch (...) {
            return code;
        }
    };
    QString country;
    // The row shows the chosen country with its flag, else the lit lamp's country worded as
    // automatic, else plain automatic.
    if (prefs && prefs->country)
        country = lampFlag(*prefs->country) + QStringLiteral("  ") + nameOf(*prefs->country);
    else if (s && s->mine)
        country = L10n::lampsCountryAutoValue(nameOf(s->mine->country));
    else
        country = L10n::settingsEffectsAuto();
    const auto book = lampsBook(m_today ? m_today->titles : QStringList(), prefs, m_dayKey);
    const auto map = effectiveRegionMap();
    // Needs both a map and preferences; a stored region that this country's map does not know
    // shows as none.
    const std::optional<LampRegion> region = map && prefs ? map->region(prefs->region) : std::nullopt;
    return {{"countryValue", country},
            {"country", prefs && prefs->country ? *prefs->country : QString()},
            {"regions", map != nullptr},
            {"regionValue", region ? region->nameIn(uiLanguage()) : L10n::lampsRegionNone()},
            {"region", prefs && prefs->region ? *prefs->region : QString()},
            {"bookValue", book.value_or(QString())},
            {"share", prefs && prefs->shareTitle.value_or(false)},
            {"titles", m_today ? m_today->titles : QStringList()}};
}

QVariantList LampsScreenModel::countryEntries(const QString &query) const
{
    QVariantList out;
    try {
        for (const auto &[code, name] : lampCountryEntries(LampAssets::instance().worldDots(), uiLanguage(), query))
            out << QVariantMap{{"code", code}, {"flag", lampFlag(code)}, {"name", name}};
    } catch (...) {
    }
    return out;
}

// Builds the sheet for one country. The name falls back to the code if the assets fail, and a
// country without lamps has no rank and gets the zero line.
QVariantMap LampsScreenModel::countrySheet(const QString &code) const
{
    QString name = code;
    bool regions = false;
    try {
        const WorldDots &world = LampAssets::instance().worldDots();
        const QString n = world.countryName(code, uiLanguage());
        if (!n.isEmpty())
            name = n;
        regions = world.regions.contains(code);
    } catch (...) {
    }
    const auto s = snapshot();
    const LampCounts counts = s ? s->globeCountries() : LampCounts();
    qint64 count = 0;
    for (const auto &entry : counts)
        if (entry.first == code)
            count = entry.second;
    const std::optional<int> rank = lampCountryRank(counts, code);
    return {{"code", code},
            {"flag", lampFlag(code)},
            {"name", name},
            {"regions", regions},
            {"line", rank ? L10n::lampsCountryTonight(grouped(count), *rank) : L10n::lampsCommunitySub(0, grouped(0))}};
}

void LampsScreenModel::pickCountry(const QString &code)
{
    // An empty code means automatic: the stored choice is removed and nothing is sent, so a lamp
    // already lit keeps its country.
    lampsPrefs().setCountry(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    emit changed();
    if (!code.isEmpty()) {
        LampsRepository::LightOptions options;
        options.country = code;
        push(options);
    }
}

// Without a map the result has no "rows" entry, only the current region and an invalid suggestion.
// The suggestion comes from the service's hint and does not depend on the query.
QVariantMap LampsScreenModel::regionPicker(const QString &query) const
{
    const auto map = effectiveRegionMap();
    const auto prefs = prefsNow();
    QVariantMap out{{"current", prefs && prefs->region ? *prefs->region : QString()}, {"suggested", QVariant()}};
    if (!map)
        return out;
    const QString language = uiLanguage();
    const auto s = snapshot();
    if (const auto suggested = map->regionForHint(s ? s->regionHint : std::nullopt))
        out.insert("suggested", QVariantMap{{"id", suggested->id}, {"name", suggested->nameIn(language)}});
    QVariantList rows;
    for (const LampRegion &region : lampRegionEntries(*map, language, query))
        rows << QVariantMap{{"id", region.id}, {"name", region.nameIn(language)}};
    out.insert("rows", rows);
    return out;
}

void LampsScreenModel::pickRegion(const QString &id)
{
    lampsPrefs().setRegion(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    emit changed();
    LampsRepository::LightOptions options;
    // Unlike the country, an empty region is sent too, as a value that is present but empty, so
    // the service hears of the removal.
    options.region = id;
    push(options);
}

void LampsScreenModel::pickBook(const QString &title)
{
    const auto prefs = prefsNow();
    const auto current = lampsBook(m_today ? m_today->titles : QStringList(), prefs, m_dayKey);
    // Picking the book already in effect is no change and causes no write or request.
    if (title.isEmpty() || current == title)
        return;
    lampsPrefs().setBook(m_dayKey, title);
    emit changed();
    // The choice is kept locally in any case, but the title leaves the device only when sharing is
    // on.
    if (prefs && prefs->shareTitle.value_or(false)) {
        LampsRepository::LightOptions options;
        options.title = title;
        push(options);
    }
}

void LampsScreenModel::setShare(bool on)
{
    lampsPrefs().setShareTitle(on);
    emit changed();
    const auto book = lampsBook(m_today ? m_today->titles : QStringList(), prefsNow(), m_dayKey);
    // Switching on without a known book has nothing to send. Switching off sends an empty title.
    // When on is true, this condition has already ensured that book holds a value for the line
    // below.
    if (!on || book) {
        LampsRepository::LightOptions options;
        options.title = on ? *book : QString();
        push(options);
    }
}

void LampsScreenModel::push(LampsRepository::LightOptions options)
{
    const auto s = snapshot();
    // Before today's lamp is lit a change only goes into the preferences, which the lighting takes.
    if (!s || !s->mine)
        return;
    startLoggedTask(pushing(std::move(options)), QStringLiteral("Lamps"), QStringLiteral("change: "));
}

// Sends one change for a lit lamp and passes the answer to the store, the opener and this model.
// The options are taken by value so they outlive push().
QCoro::Task<> LampsScreenModel::pushing(LampsRepository::LightOptions options)
{
    std::shared_ptr<bool> alive = m_alive;
    // Taken before sending: a settings sheet closed while its change is on the way still refreshes the day's
    // lamp and hands the answer to its screen.
    LampsStore &store = m_store;
    const qint64 day = m_dayKey;
    const QPointer<LampsScreenModel> opener = m_opener;
    m_busy = true;
    emit busyChanged();
    std::optional<LampsSnapshot> answer;
    try {
        auto sending = m_repository.light(day, options);
        answer = co_await std::move(sending);
    } catch (...) {
    }
    // Works on the local copies before the check of m_alive, since the model may be gone here. The
    // opener pointer is null if that screen was closed as well.
    if (answer) {
        store.invalidate(day);
        if (opener)
            opener->adoptChange(*answer);
    }
    if (!*alive)
        co_return;
    m_busy = false;
    emit busyChanged();
    if (!answer) {
        // The error is shown only while the model lives. The preference written before the request
        // is kept.
        AppNotices::instance().showText(L10n::lampsSaveError());
        co_return;
    }
    adoptChange(*answer);
}

QVariantMap LampsScreenModel::shareCard() const
{
    const auto s = snapshot();
    // Uses the time the lamp was lit when it is valid, so a card shared after midnight keeps the
    // lamp's own date; otherwise the current time.
    const QDateTime when = s && s->mine && s->mine->litAt.isValid() ? s->mine->litAt : QDateTime::currentDateTime();
    const qint64 total = s ? s->total : 0;
    QVariantMap counts;
    if (s)
        for (const auto &[code, n] : s->globeCountries())
            counts.insert(code, n);
    return {{"date", lampLocale().toString(when.date(), QStringLiteral("dddd, MMMM d")).toUpper()},
            {"line", L10n::lampsShareLine(total, grouped(total))},
            {"title", s && s->mine ? s->mine->title.value_or(QString()) : QString()},
            {"home", s && s->mine ? s->mine->country : QString()},
            {"homeLit", s && s->mine.has_value()},
            {"counts", counts},
            {"footer", QStringLiteral("Velmora · ") + L10n::lampsShareFooter()}};
}

// Draws the card at a scale that makes the image 1080 pixels wide: a card 360 wide is drawn at 3.
// A missing card or one without width gives a null image, which also avoids dividing by zero.
QCoro::Task<QImage> LampsScreenModel::shareImage(QPointer<QQuickItem> card)
{
    if (!card || card->width() <= 0)
        co_return QImage();
    auto drawing = renderItemImage(card, 1080.0 / card->width());
    co_return co_await std::move(drawing);
}

void LampsScreenModel::saveShareCard(QQuickItem *card)
{
    if (m_saving)
        return;
    m_saving = true;
    startLoggedTask(saving(QPointer<QQuickItem>(card)), QStringLiteral("Lamps"), QStringLiteral("share card: "));
}

// Draws, writes and delivers the card, then reports through shareSaved(). The text stays empty if
// a step gave nothing or threw a standard exception, so the screen hears back either way.
QCoro::Task<> LampsScreenModel::saving(QPointer<QQuickItem> card)
{
    std::shared_ptr<bool> alive = m_alive;
    QString saved;
    try {
        auto drawing = shareImage(card);
        QImage image = co_await std::move(drawing);
        if (!image.isNull()) {
            const QString name = QStringLiteral("velmora_reading_lamp.png");
            // A fresh private folder, never a fixed name in the shared temporary one.
            PrivateCardFile file = writePrivateCardPng(image, name);
            // Drops the pixels before the wait for the user's export, which may be long. The file
            // object stays in the coroutine's frame until the delivery has ended.
            image = QImage();
            if (!file.path.isEmpty()) {
                auto delivering = ExportPlatform::instance().deliverExportedFile(file.path, QStringLiteral("image/png"), name);
                saved = (co_await std::move(delivering)).value_or(QString());
            }
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Lamps"), QStringLiteral("share card not saved: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive)
        co_return;
    m_saving = false;
    emit shareSaved(saved);
}

// The card shows only when enough has been read today, the snapshot is known, no lamp is lit and
// the card was not dismissed for this day. If the dismissal cannot be read it stays hidden.
bool LampsScreenModel::tonightCard() const
{
    if (!enabled() || !m_today || m_today->seconds < minReadSeconds())
        return false;
    const auto s = snapshot();
    if (!s || s->mine)
        return false;
    try {
        return !LampsCardDismissal::dismissedToday(AppScope::instance().prefs(), m_dayKey);
    } catch (...) {
        return false;
    }
}

QString LampsScreenModel::tonightRead() const
{
    return readSeconds() >= 60 ? L10n::lampsRowRead(lampsMinutesRead(readSeconds())) : QString();
}

void LampsScreenModel::dismissTonightCard()
{
    try {
        LampsCardDismissal::dismiss(AppScope::instance().prefs(), m_dayKey);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Lamps"), QStringLiteral("card dismissal: ") + QString::fromUtf8(e.what()));
    }
    // Emitted even when the dismissal could not be stored, so tonightCard() is asked again in both
    // cases.
    emit changed();
}
