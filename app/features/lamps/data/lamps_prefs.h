#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class PreferenceStore;

// The lamp choices this device keeps: country and region for the lamp, whether the book title may be shown,
// and the book chosen for one day. Each field is absent while its key is.
struct LampsPrefs {
    std::optional<QString> country;
    std::optional<QString> region;
    std::optional<bool> shareTitle;
    std::optional<qint64> bookDay;
    std::optional<QString> book;
    bool operator==(const LampsPrefs &) const = default;
};

namespace LampsPrefKeys {
inline constexpr const char *country = "lamps_country";
inline constexpr const char *region = "lamps_region";
inline constexpr const char *shareTitle = "lamps_share_title";
inline constexpr const char *bookDay = "lamps_book_day";
inline constexpr const char *book = "lamps_book";
inline constexpr const char *lineDay = "lamps_line_day";
inline constexpr const char *cardDismissedDay = "lamps_card_dismissed_day";
} // namespace LampsPrefKeys

// The record over the preference store: read once at the first `prefs()`, then kept in step by the setters,
// which write the store first and publish the new record after.
class LampsPrefsNotifier : public QObject
{
    Q_OBJECT
public:
    explicit LampsPrefsNotifier(std::function<PreferenceStore &()> store) : m_store(std::move(store)) {}
    // The application's record lives in its scope, over that scope's preference store.
    static std::unique_ptr<LampsPrefsNotifier> create(AppScope &scope);

    // The record; the first call reads the store (a failing store throws and leaves nothing cached).
    const LampsPrefs &prefs();
    bool loaded() const { return m_prefs.has_value(); }

    void setShareTitle(bool value);
    void setBook(qint64 dayKey, const QString &title);
    void setRegion(const std::optional<QString> &id);
    // Keeps the region only when it belongs to the new country ("<code>-...").
    void setCountry(const std::optional<QString> &code);

signals:
    void changed();

private:
    LampsPrefs current() const { return m_prefs.value_or(LampsPrefs()); }
    void publish(LampsPrefs prefs);

    std::function<PreferenceStore &()> m_store;
    std::optional<LampsPrefs> m_prefs;
};

// Today's day key (yyyymmdd of the application clock's local date), shared by the lamps and the circles.
qint64 lampsTodayKey();
// The two-letter country of a locale, upper case; none without one or for an area code such as 419.
std::optional<QString> lampsCountryHint(const QLocale &locale = QLocale::system());

// The day flags: the daily line dealt with, the library's lamp card dismissed.
void markLampLineDone(PreferenceStore &store, qint64 today = lampsTodayKey());
bool lampLineDoneToday(const PreferenceStore &store, qint64 today = lampsTodayKey());
namespace LampsCardDismissal {
std::optional<qint64> read(const PreferenceStore &store);
void dismiss(PreferenceStore &store, qint64 dayKey);
bool dismissedToday(const PreferenceStore &store, qint64 today = lampsTodayKey());
} // namespace LampsCardDismissal
