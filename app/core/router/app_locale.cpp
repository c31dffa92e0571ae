#include "core/router/app_locale.h"

#include "l10n/localizations.h"

const QList<AppLanguageEntry> &appLanguageTable()
{
    static const QList<AppLanguageEntry> table = {
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("🇬🇧")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt"), QStringLiteral("🇻🇳")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("🇮🇩")},
        {QStringLiteral("th"), QStringLiteral("ไทย"), QStringLiteral("🇹🇭")},
        {QStringLiteral("es"), QStringLiteral("Español"), QStringLiteral("🇪🇸")},
        {QStringLiteral("pt"), QStringLiteral("Português"), QStringLiteral("🇧🇷")},
        {QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("🇫🇷")},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("🇩🇪")},
        {QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("🇷🇺")},
        {QStringLiteral("ja"), QStringLiteral("日本語"), QStringLiteral("🇯🇵")},
        {QStringLiteral("ko"), QStringLiteral("한국어"), QStringLiteral("🇰🇷")},
        {QStringLiteral("zh"), QStringLiteral("中文"), QStringLiteral("🇨🇳")},
    };
    return table;
}

QStringList appSupportedLocales()
{
    return l10nAppSupportedLocales();
}

QString canonicalLanguageCode(const QString &locale)
{
    return l10nNormalizeLanguage(L10nLocale::fromString(locale).language);
}

std::optional<AppLanguageEntry> appLanguageEntryFor(const std::optional<QString> &locale)
{
    if (!locale)
        return std::nullopt;
    const QString code = canonicalLanguageCode(*locale);
    for (const AppLanguageEntry &entry : appLanguageTable())
        if (entry.code == code)
            return entry;
    return std::nullopt;
}

AppLocaleNotifier::AppLocaleNotifier()
{
    connect(this, &AppLocaleNotifier::stateChanged, this,
            [this] { CurrentLocalizations::instance().setChosenLanguage(value()); });
}

QCoro::Task<> AppLocaleNotifier::setLocale(std::optional<QString> code)
{
    set(code.value_or(QString()));
    co_return;
}

QString effectiveAppLocale()
{
    const std::optional<QString> preloaded = Preloaded<AppLocaleNotifier, QString>::slot();
    if (preloaded && !preloaded->isEmpty())
        return *preloaded;
    return CurrentLocalizations::instance().effectiveLocale().toString();
}
