/*
 * Supplies QML with the language rows and labels, read afresh on each call from AppLocaleNotifier
 * and the current catalogue; the only state kept here is whether the sheet is open. A choice goes
 * to the notifier, whose stateChanged comes back as changed and makes bindings read again. Opening
 * is a handshake: sheetRequested goes out, the view answers with sheetClosed, and sheetDone then
 * wakes showSheet.
 */
#include "shared/app_info/language_sheet.h"

#include "core/platform/signal_wait.h"
#include "core/router/app_locale.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

#include <QMetaMethod>

AppLanguage &AppLanguage::instance()
{
    return AppScope::instance().get<AppLanguage>();
}

AppLanguage *AppLanguage::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<AppLanguage> AppLanguage::create(AppScope &)
{
    return std::unique_ptr<AppLanguage>(new AppLanguage());
}

AppLanguage::AppLanguage()
{
    connect(&AppLocaleNotifier::instance(), &AppLocaleNotifier::stateChanged, this, &AppLanguage::changed);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AppLanguage::changed);
}

QVariantList AppLanguage::rows() const
{
    const std::optional<QString> override = AppLocaleNotifier::instance().override();
    // Rows match by exact code, hence the canonical form. Without an override this stays empty and
    // systemSelected marks the system row instead.
    const QString selected = override ? canonicalLanguageCode(*override) : QString();
    QVariantList out;
    for (const AppLanguageEntry &e : appLanguageTable())
        out.append(QVariantMap{{QStringLiteral("code"), e.code},
                               {QStringLiteral("name"), e.nativeName},
                               {QStringLiteral("flag"), e.flag},
                               {QStringLiteral("selected"), e.code == selected}});
    return out;
}

QString AppLanguage::title() const
{
    return AppLocalizations::of().text(L10n::settingsLanguageTitle);
}

QString AppLanguage::systemLabel() const
{
    return AppLocalizations::of().text(L10n::settingsLanguageSystemDefault);
}

bool AppLanguage::systemSelected() const
{
    return !AppLocaleNotifier::instance().override();
}

QString AppLanguage::currentLabel() const
{
    const std::optional<AppLanguageEntry> entry = appLanguageEntryFor(AppLocaleNotifier::instance().override());
    return entry ? entry->flag + QStringLiteral("  ") + entry->nativeName : systemLabel();
}

void AppLanguage::choose(const QString &code)
{
    // The empty code must become nullopt, because systemSelected tests for a missing override, not
    // for an empty one.
    AppLocaleNotifier::instance().setLocale(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

bool AppLanguage::presentSheet()
{
    // With no receiver nobody would ever call sheetClosed, so the flag would stay set and
    // showSheet would wait on.
    if (m_sheetOpen || !isSignalConnected(QMetaMethod::fromSignal(&AppLanguage::sheetRequested)))
        return false;
    // Set before the signal: a view that closes the sheet inside its handler would otherwise have
    // its sheetClosed ignored.
    m_sheetOpen = true;
    emit sheetRequested();
    return true;
}

QCoro::Task<> AppLanguage::showSheet()
{
    if (!presentSheet())
        co_return;
    // Testing the flag first covers a sheet that closed during presentSheet; its sheetDone has
    // already passed.
    while (m_sheetOpen) {
        auto closing = nextSignalOrGone(this, &AppLanguage::sheetDone);
        if (!co_await closing)
            co_return; // gone with the program
    }
}

// Nobody waits here: no coroutine is left waiting for a sheet still open when the program ends.
void AppLanguage::openSheet()
{
    presentSheet();
}

void AppLanguage::sheetClosed()
{
    if (!m_sheetOpen)
        return;
    m_sheetOpen = false;
    emit sheetDone();
}
