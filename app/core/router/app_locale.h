#pragma once

#include "core/state/pref_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

// One row of the language sheet.
struct AppLanguageEntry {
    QString code;
    QString nativeName;
    QString flag;
    bool operator==(const AppLanguageEntry &) const = default;
};

// The twelve interface languages in the sheet's display order.
const QList<AppLanguageEntry> &appLanguageTable();
// The supported interface locales: English first, then the other offered catalogues in their order.
QStringList appSupportedLocales();
// The language code of a locale name as the catalogue compares it: the language part, deprecated codes mapped
// to their current ones ("in" -> "id", "iw" -> "he").
QString canonicalLanguageCode(const QString &locale);
// The table entry of a locale's canonical language; none for none or a language outside the table.
std::optional<AppLanguageEntry> appLanguageEntryFor(const std::optional<QString> &locale);

// The stored override: "" follows the system; "system" is stored for it.
struct AppLocaleCodec {
    using Value = QString;
    static std::optional<QString> read(const PreferenceStore &store, const QString &key)
    {
        const std::optional<QString> stored = store.getString(key);
        if (!stored || *stored == QLatin1String("system"))
            return QString();
        return stored;
    }
    static void write(PreferenceStore &store, const QString &key, const QString &value)
    {
        store.setString(key, value.isEmpty() ? QStringLiteral("system") : value);
    }
};

// The interface locale override ("app_locale"): a language code, or "" to follow the system. A change is
// handed to the catalogue at once, so the whole interface switches language.
class AppLocaleNotifier : public QObject, public PrefNotifier<AppLocaleNotifier, AppLocaleCodec>
{
    Q_OBJECT
public:
    // "" while following the system.
    QString state() const { return value(); }
    std::optional<QString> override() const
    {
        return value().isEmpty() ? std::nullopt : std::optional<QString>(value());
    }
    // Sets the state (the catalogue follows at once), then writes the store, always.
    QCoro::Task<> setLocale(std::optional<QString> code);

signals:
    void stateChanged();

public:
    static QString prefKey() { return QStringLiteral("app_locale"); }
    static QString prefDefault() { return QString(); }
    static auto changedSignal() { return &AppLocaleNotifier::stateChanged; }

private:
    friend class PrefNotifier<AppLocaleNotifier, AppLocaleCodec>;
    AppLocaleNotifier();
};

// The override when one is set (the preloaded value, so it works before any view exists), else the
// system's locale name.
QString effectiveAppLocale();
