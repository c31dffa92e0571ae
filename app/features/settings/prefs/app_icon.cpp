/*
 * Keeps the icon catalogue, the notifier that holds the icon in use, and the page object that
 * shows both. The page reads the notifier's state and marks the matching entry; a pick goes back
 * to the notifier's select. As the state stays unsupported, a pick ends without a change or a
 * signal.
 */
#include "features/settings/prefs/app_icon.h"
#include "l10n/localizations.h"

#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "l10n/gen/keys/app.h"

// Each catalogue id needs a branch here; an id without one is shown as it stands, untranslated.
QString AppIconOption::label() const
{
    if (id == QLatin1String("classic"))
        return L10n::appIconClassic();
    if (id == QLatin1String("ivory"))
        return L10n::appIconIvory();
    if (id == QLatin1String("midnight"))
        return L10n::appIconMidnight();
    if (id == QLatin1String("gilded"))
        return L10n::appIconGilded();
    if (id == QLatin1String("library"))
        return L10n::appIconLibrary();
    if (id == QLatin1String("oxblood"))
        return L10n::appIconOxblood();
    if (id == QLatin1String("seal"))
        return L10n::appIconSeal();
    if (id == QLatin1String("orbit"))
        return L10n::appIconOrbit();
    if (id == QLatin1String("bookmark"))
        return L10n::appIconBookmark();
    return id;
}

const QList<AppIconOption> &appIconCatalogue()
{
    static const QList<AppIconOption> list{{"classic"}, {"ivory"}, {"midnight"}, {"gilded"}, {"library"},
                                           {"oxblood"}, {"seal"},  {"orbit"},    {"bookmark"}};
    return list;
}

// The match is exact, so "Seal" gives "classic" just as an unknown id does. The fallback takes the
// first entry, so the catalogue must not be empty and "classic" must stay in front.
AppIconOption appIconOption(const QString &id)
{
    for (const AppIconOption &option : appIconCatalogue()) {
        if (option.id == id)
            return option;
    }
    return appIconCatalogue().first();
}

AppIconNotifier &AppIconNotifier::instance()
{
    return AppScope::instance().get<AppIconNotifier>();
}

// Uses new directly because the constructor is private and std::make_unique could not reach it.
std::unique_ptr<AppIconNotifier> AppIconNotifier::create(AppScope &)
{
    // The support check answers false on this build without asking the platform.
    return std::unique_ptr<AppIconNotifier>(new AppIconNotifier());
}

bool AppIconNotifier::pickerEnabled() const
{
    return false;
}

// The id is taken by value so that it stays valid however long the coroutine runs.
QCoro::Task<> AppIconNotifier::select(QString id)
{
    if (!m_state.supported || id == m_state.id)
        co_return;
    // Unreachable here: a supported state needs a platform handler, which this build does not have.
    m_state.id = appIconOption(id).id;
    emit changed();
}

void AppIconNotifier::onResumed()
{
    // Nothing to re-read without platform support.
}

AppIconPage::AppIconPage(QObject *parent) : QObject(parent)
{
    connect(&AppIconNotifier::instance(), &AppIconNotifier::changed, this, &AppIconPage::changed);
    // The icon names are made when read; a language chosen meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AppIconPage::changed);
}

QString AppIconPage::currentId() const
{
    return AppIconNotifier::instance().state().id;
}

QString AppIconPage::currentLabel() const
{
    return appIconOption(currentId()).label();
}

// Builds the list anew on each read, with labels in the current language. The current id comes
// from the catalogue, so one entry is marked as in use.
QVariantList AppIconPage::options() const
{
    QVariantList list;
    const QString current = currentId();
    for (const AppIconOption &option : appIconCatalogue())
        list << QVariantMap{{"id", option.id}, {"label", option.label()}, {"inUse", option.id == current}};
    return list;
}

void AppIconPage::pick(const QString &id)
{
    // Drops a pick made while an earlier one is still being carried out, so two switches cannot
    // overlap.
    if (m_busy)
        return;
    m_busy = true;
    [](AppIconPage *self, QString chosen) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        auto selecting = AppIconNotifier::instance().select(chosen);
        co_await selecting;
        // The page may be closed during the switch; the flag is cleared only if it still exists.
        if (owner)
            owner->m_busy = false;
    }(this, id);
}
