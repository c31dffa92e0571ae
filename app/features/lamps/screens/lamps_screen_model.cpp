#include "features/lamps/screens/lamps_screen_model.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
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
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include <QLocale>
#include <algorithm>

qint64 lampsMinutesLeft(qint64 readSeconds, qint64 minReadSeconds)
{
    const qint64 left = std::max<qint64>(0, minReadSeconds - readSeconds);
    return std::max<qint64>(1, (left + 59) / 60);
}

qint64 lampsMinutesRead(qint64 readSeconds) { return std::max<qint64>(1, readSeconds / 60); }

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

namespace {
LampsPrefsNotifier &lampsPrefs()
{
    static LampsPrefsNotifier prefs([]() -> PreferenceStore & { return AppScope::instance().prefs(); });
    return prefs;
}

std::optional<LampsPrefs> prefsNow()
{
    try {
        return lampsPrefs().prefs();
    } catch (...) {
        return std::nullopt;
    }
}

QString grouped(qint64 n) { return QLocale().toString(n); }
} // namespace

LampsScreenModel::LampsScreenModel(QObject *parent)
    : LampsScreenModel(LampsStore::instance(), LampsStore::instance().repository(), parent)
{
    m_liveToday = true;
    m_hint = lampsCountryHint();
    // Without the statistics (no database yet) today's reading stays unknown and the vessel unlightable.
    try {
        m_lease = StatsHistorySource::instance().lease();
        connect(&StatsHistorySource::instance(), &StatsHistorySource::historyChanged, this,
                &LampsScreenModel::readToday);
        readToday();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Lamps"), QStringLiteral("today's reading: ") + QString::fromUtf8(e.what()));
    }
}

LampsScreenModel::LampsScreenModel(LampsStore &store, LampsRepository &repository, QObject *parent)
    : QObject(parent), m_store(store), m_repository(repository), m_dayKey(lampsTodayKey())
{
    connectStore();
}

LampsScreenModel::~LampsScreenModel() { *m_alive = false; }

void LampsScreenModel::connectStore()
{
    connect(&m_store, &LampsStore::snapshotChanged, this, [this](qint64 day) {
        if (day == m_dayKey)
            emit changed();
    });
    m_store.snapshot(m_dayKey);
}

void LampsScreenModel::readToday()
{
    const std::optional<StatsHistory> &history = StatsHistorySource::instance().history();
    if (!history)
        return;
    std::shared_ptr<bool> alive = m_alive;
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

std::optional<LampsSnapshot> LampsScreenModel::snapshot() const
{
    if (m_lit)
        return m_lit;
    return const_cast<LampsStore &>(m_store).snapshot(m_dayKey).value;
}

bool LampsScreenModel::snapshotFailed() const
{
    const auto &cell = const_cast<LampsStore &>(m_store).snapshot(m_dayKey);
    return !snapshot() && !cell.loading && !cell.error.isEmpty();
}

bool LampsScreenModel::worldLoaded() const
{
    try {
        LampAssets::instance().worldDots();
        return true;
    } catch (...) {
        return false;
    }
}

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

std::optional<QString> LampsScreenModel::preferredCountry() const
{
    const auto prefs = prefsNow();
    if (prefs && prefs->country && !prefs->country->isEmpty())
        return prefs->country->toUpper();
    if (m_hint && !m_hint->isEmpty())
        return m_hint->toUpper();
    return std::nullopt;
}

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
    QString place = lamp.country;
    try {
        const QString name = LampAssets::instance().worldDots().countryName(lamp.country, QLocale().name().left(2));
        if (!name.isEmpty())
            place = name;
    } catch (...) {
    }
    // Hours and minutes in the locale's own order and separator.
    QString pattern = QLocale().timeFormat(QLocale::ShortFormat);
    pattern.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    const QString time = QLocale().toString(lamp.litAt.time(), pattern);
    QVariantMap out{{"country", lamp.country},
                    {"place", place},
                    {"litIn", L10n::lampsLitInCountry(lamp.countryLamps, grouped(lamp.countryLamps), place)},
                    {"litAt", L10n::lampsLitAt(time) + QStringLiteral(" · ") + L10n::lampsGlowsFor(s->windowHours)},
                    {"title", lamp.title.value_or(QString())}};
    const auto prefs = prefsNow();
    std::optional<QString> book;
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

qint64 LampsScreenModel::minReadSeconds() const { return m_minRead.value_or(lampsMinReadSeconds()); }

QString LampsScreenModel::notYetText() const
{
    return L10n::lampsNotYet(lampsMinutesLeft(readSeconds(), minReadSeconds()));
}

QString LampsScreenModel::readTodayText() const
{
    return readSeconds() > 59 ? L10n::lampsReadToday(lampsMinutesRead(readSeconds())) : QString();
}

void LampsScreenModel::light(LampGlobeController *globe, bool still)
{
    if (m_lighting)
        return;
    m_lighting = true;
    emit lightingChanged();
    startLoggedTask(run(QPointer<LampGlobeController>(globe), still), QStringLiteral("Lamps"),
                    QStringLiteral("light: "));
}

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
        emit faced(*target);
    }
    std::optional<LampsSnapshot> answer;
    std::exception_ptr failure;
    try {
        answer = co_await std::move(request);
    } catch (...) {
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
    if (!flew && !still && answer->mine && !answer->mine->country.isEmpty() && globe) {
        auto turning = globe->face(answer->mine->country);
        co_await std::move(turning);
        if (!*alive)
            co_return;
        emit faced(answer->mine->country);
    }
    m_lit = std::move(answer);
    m_store.invalidate(m_dayKey);
    emit changed();
    emit lit();
}

void LampsScreenModel::leaveTitle(const QString &title)
{
    startLoggedTask(sendTitle(title), QStringLiteral("Lamps"), QStringLiteral("title: "));
}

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

void LampsScreenModel::startSharing(const QString &title)
{
    lampsPrefs().setShareTitle(true);
    leaveTitle(title);
    emit changed();
}

void LampsScreenModel::retry() { m_store.invalidate(m_dayKey); }

QVariantMap LampsScreenModel::leaveQuestions() const
{
    const auto prefs = prefsNow();
    const auto book = lampsBook(m_today ? m_today->titles : QStringList(), prefs, m_dayKey);
    const std::optional<bool> share = prefs ? prefs->shareTitle : std::nullopt;
    bool lineDone = true;
    try {
        lineDone = lampLineDoneToday(AppScope::instance().prefs(), m_dayKey);
    } catch (...) {
    }
    return {{"book", book ? QVariant(*book) : QVariant()},
            {"share", share ? QVariant(*share) : QVariant()},
            {"lineDone", lineDone},
            {"titles", m_today ? m_today->titles : QStringList()}};
}

bool LampsScreenModel::applyLeave(bool answered, const QString &line, const QVariant &show, const QVariant &book,
                                  const QVariant &offeredBook, const QVariant &shareBefore,
                                  const QStringList &circleIds)
{
    const QString text = answered ? line.trimmed() : QString();
    if (!text.isEmpty()) {
        startLoggedTask(sendLine(circleIds, text), QStringLiteral("Lamps"), QStringLiteral("line: "));
    } else if (answered) {
        markLampLineDone(AppScope::instance().prefs(), m_dayKey);
    }
    if (answered && !book.isNull() && book.isValid())
        lampsPrefs().setBook(m_dayKey, book.toString());
    if (answered && show.isValid() && !show.isNull())
        lampsPrefs().setShareTitle(show.toBool());
    const QVariant title = (answered && book.isValid() && !book.isNull()) ? book : offeredBook;
    const QVariant choice = (answered && show.isValid() && !show.isNull()) ? show : shareBefore;
    if (title.isValid() && !title.isNull() && choice.isValid() && !choice.isNull() && choice.toBool()) {
        leaveTitle(title.toString());
        return true;
    }
    return false;
}

QCoro::Task<> LampsScreenModel::sendLine(QStringList ids, QString line)
{
    std::shared_ptr<bool> alive = m_alive;
    try {
        auto sending = Circles::instance().putLampLine(ids, line);
        co_await std::move(sending);
        markLampLineDone(AppScope::instance().prefs(), m_dayKey);
    } catch (...) {
        if (*alive)
            AppNotices::instance().showText(circleErrorText(std::current_exception()));
    }
}
