/*
 * Keeps this device's lamp choices in the preference store and in one cached record, with a few
 * day flags beside them. A setter writes the store, changes a copy of the cached record and
 * publishes it, which replaces the cache and emits `changed`. The day flags go straight to the
 * store without a signal. Each flag holds a day key instead of a yes or no, so it lapses by itself
 * when the day changes.
 */
#include "features/lamps/data/lamps_prefs.h"

#include "core/config/preference_store.h"
#include "core/database/day_key.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

namespace {
QString key(const char *k) { return QString::fromLatin1(k); }
} // namespace

std::unique_ptr<LampsPrefsNotifier> LampsPrefsNotifier::create(AppScope &scope)
{
    // The scope is captured by reference and asked for its store at each use, so it has to outlive
    // the notifier.
    return std::make_unique<LampsPrefsNotifier>([&scope]() -> PreferenceStore & { return scope.prefs(); });
}

const LampsPrefs &LampsPrefsNotifier::prefs()
{
    if (!m_prefs) {
        PreferenceStore &store = m_store();
        LampsPrefs p;
        p.country = store.getString(key(LampsPrefKeys::country));
        p.region = store.getString(key(LampsPrefKeys::region));
        p.shareTitle = store.getBool(key(LampsPrefKeys::shareTitle));
        p.bookDay = store.getInt(key(LampsPrefKeys::bookDay));
        p.book = store.getString(key(LampsPrefKeys::book));
        // Set only after every read has succeeded, so the call after a failed one reads the store
        // afresh.
        m_prefs = p;
    }
    return *m_prefs;
}

void LampsPrefsNotifier::publish(LampsPrefs prefs)
{
    // Replaced before the signal, so a slot that calls `prefs()` already gets the new values.
    m_prefs = std::move(prefs);
    emit changed();
}

void LampsPrefsNotifier::setShareTitle(bool value)
{
    m_store().setBool(key(LampsPrefKeys::shareTitle), value);
    LampsPrefs next = current();
    next.shareTitle = value;
    publish(next);
}

void LampsPrefsNotifier::setBook(qint64 dayKey, const QString &title)
{
    PreferenceStore &store = m_store();
    store.setInt(key(LampsPrefKeys::bookDay), dayKey);
    store.setString(key(LampsPrefKeys::book), title);
    LampsPrefs next = current();
    next.bookDay = dayKey;
    next.book = title;
    publish(next);
}

void LampsPrefsNotifier::setRegion(const std::optional<QString> &id)
{
    PreferenceStore &store = m_store();
    // No id removes the key, so the field comes back absent instead of as an empty text.
    if (id)
        store.setString(key(LampsPrefKeys::region), *id);
    else
        store.remove(key(LampsPrefKeys::region));
    LampsPrefs next = current();
    next.region = id;
    publish(next);
}

void LampsPrefsNotifier::setCountry(const std::optional<QString> &code)
{
    PreferenceStore &store = m_store();
    if (code)
        store.setString(key(LampsPrefKeys::country), *code);
    else
        store.remove(key(LampsPrefKeys::country));
    const std::optional<QString> region = current().region;
    // A region "VN-01" stays with the country "VN" and is dropped for "US" or for no country. The
    // dash keeps a code from matching a longer one that merely starts the same.
    const bool keeps = region && code && region->startsWith(*code + QLatin1Char('-'));
    if (!keeps)
        store.remove(key(LampsPrefKeys::region));
    LampsPrefs next = current();
    next.country = code;
    next.region = keeps ? region : std::nullopt;
    publish(next);
}

qint64 lampsTodayKey() { return DayKey::of(AppScope::instance().clock().now()); }

std::optional<QString> lampsCountryHint(const QLocale &locale)
{
    // The locale's territory as a code; Qt already answers the successors of retired codes.
    const QString code = QLocale::territoryToCode(locale.territory());
    // "419" stops here for its three characters; the loop below turns away two-character codes
    // that hold anything but letters.
    if (locale.territory() == QLocale::AnyTerritory || code.size() != 2)
        return std::nullopt;
    for (QChar c : code)
        if (!c.isLetter())
            return std::nullopt;
    return code.toUpper();
}

void markLampLineDone(PreferenceStore &store, qint64 today) { store.setInt(key(LampsPrefKeys::lineDay), today); }

bool lampLineDoneToday(const PreferenceStore &store, qint64 today)
{
    // A flag that was never stored is an empty optional, which equals no day, so the answer is
    // false.
    return store.getInt(key(LampsPrefKeys::lineDay)) == today;
}

namespace LampsCardDismissal {
std::optional<qint64> read(const PreferenceStore &store) { return store.getInt(key(LampsPrefKeys::cardDismissedDay)); }

void dismiss(PreferenceStore &store, qint64 dayKey) { store.setInt(key(LampsPrefKeys::cardDismissedDay), dayKey); }

bool dismissedToday(const PreferenceStore &store, qint64 today) { return read(store) == today; }
} // namespace LampsCardDismissal
