/*
 * Holds the release notes on display and hands them to QML as ready-made rows in the interface
 * language. A caller awaits show, which stores the lists and emits openRequested; the view ends
 * the showing through finish, whose closed signal wakes the waiting coroutines. The releases asked
 * for and the full list are kept apart, so expanding only changes what is derived from them. State
 * is set before its signal goes out, because handlers and resumed waiters read it straight away.
 */
#include "shared/app_info/whats_new_sheet.h"

#include "core/platform/signal_wait.h"
#include "core/router/app_locale.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/whats.h"
#include "l10n/localizations.h"


WhatsNewSheet &WhatsNewSheet::instance()
{
    return AppScope::instance().get<WhatsNewSheet>();
}

WhatsNewSheet *WhatsNewSheet::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<WhatsNewSheet> WhatsNewSheet::create(AppScope &)
{
    return std::unique_ptr<WhatsNewSheet>(new WhatsNewSheet());
}

WhatsNewSheet::WhatsNewSheet()
{
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &WhatsNewSheet::changed);
    connect(&AppLocaleNotifier::instance(), &AppLocaleNotifier::stateChanged, this, &WhatsNewSheet::changed);
}

void WhatsNewSheet::setPresenterReady(bool ready)
{
    if (m_presenterReady == ready)
        return;
    m_presenterReady = ready;
    emit presenterReadyChanged();
}

// The lists are taken by value because this coroutine may wait for another sheet before it stores
// them; references could outlive the caller's lists.
QCoro::Task<> WhatsNewSheet::show(QList<WhatsNewRelease> releases, QList<WhatsNewRelease> allReleases)
{
    if (releases.isEmpty())
        co_return;
    // One sheet at a time: a second request waits for the first to close.
    while (m_open) {
        auto closing = nextSignalOrGone(this, &WhatsNewSheet::closed);
        if (!co_await closing)
            co_return; // the sheet went with its page (the quit)
    }
    m_releases = std::move(releases);
    m_all = std::move(allReleases);
    // Each showing starts collapsed, even if the previous one was expanded.
    m_expanded = false;
    m_open = true;
    // Announced before the request to open, so that bindings already hold the new releases when
    // the view appears.
    emit changed();
    emit openRequested();
    // The view may close it before this resumes (a failed presentation closes at once).
    while (m_open) {
        auto closing = nextSignalOrGone(this, &WhatsNewSheet::closed);
        if (!co_await closing)
            co_return; // the sheet went with its page (the quit)
    }
}

void WhatsNewSheet::finish()
{
    // A repeated close report does nothing, so closed goes out once for each showing.
    if (!m_open)
        return;
    // Cleared before closed is emitted: show tests this flag again on resuming and would otherwise
    // wait for another close.
    m_open = false;
    emit changed();
    emit closed();
}

void WhatsNewSheet::expand()
{
    if (m_expanded || !canExpand())
        return;
    m_expanded = true;
    emit changed();
}

QList<WhatsNewRelease> WhatsNewSheet::earlierReleases(const QList<WhatsNewRelease> &releases,
                                                      const QList<WhatsNewRelease> &allReleases)
{
    // Releases are matched by exact version text, not by compareSemver, so "1.2" and "1.2.0" count
    // as different. With 1.3.0 listed out of 1.3.0, 1.2.0 and 1.1.0, the result is 1.2.0 and
    // 1.1.0, in the full list's order.
    QSet<QString> listed;
    for (const WhatsNewRelease &r : releases)
        listed.insert(r.version);
    QList<WhatsNewRelease> out;
    for (const WhatsNewRelease &r : allReleases) {
        if (!listed.contains(r.version))
            out.append(r);
    }
    return out;
}

QList<WhatsNewRelease> WhatsNewSheet::shownReleases() const
{
    QList<WhatsNewRelease> shown = m_releases;
    if (m_expanded)
        shown.append(earlierReleases(m_releases, m_all));
    return shown;
}

bool WhatsNewSheet::canExpand() const
{
    // False once expanded, and also when the full list adds nothing, as after a show that passed
    // the same list twice.
    return !m_expanded && !earlierReleases(m_releases, m_all).isEmpty();
}

QVariantList WhatsNewSheet::releases() const
{
    // The interface's language as the view resolves it: a supported language, else English.
    const QString effective = canonicalLanguageCode(effectiveAppLocale());
    // textFor looks translations up by exact code, so the code must be canonical here; a language
    // with no translation in a section still gets that section in English.
    const QString language = appSupportedLocales().contains(effective) ? effective : QStringLiteral("en");
    const QList<WhatsNewRelease> shown = shownReleases();
    QVariantList out;
    for (const WhatsNewRelease &release : shown) {
        QVariantList sections;
        for (const WhatsNewSection &section : release.sections) {
            const WhatsNewText text = section.textFor(language);
            sections.append(QVariantMap{{QStringLiteral("icon"), whatsNewIcon(section.icon)},
                                        {QStringLiteral("title"), text.title},
                                        {QStringLiteral("bullets"), text.bullets}});
        }
        // The label flag depends on the number shown, so it is the same for every row: one release
        // has no label, but expanding it to three labels all three, the first included.
        out.append(QVariantMap{{QStringLiteral("version"), release.version},
                               {QStringLiteral("label"),
                                AppLocalizations::of().text(L10n::whatsNewReleaseLabel, release.version)},
                               {QStringLiteral("showLabel"), shown.size() >= 2},
                               {QStringLiteral("sections"), sections}});
    }
    return out;
}

QString WhatsNewSheet::headerVersion() const
{
    // Taken from the releases asked for, so expanding does not change it. The caller's order
    // decides which version this is: the newest only if the list starts with it.
    return m_releases.isEmpty() ? QString() : m_releases.first().version;
}

QString WhatsNewSheet::title() const
{
    return AppLocalizations::of().text(L10n::settingsWhatsNewTitle);
}

QString WhatsNewSheet::seeEarlierText() const
{
    return AppLocalizations::of().text(L10n::whatsNewSeeEarlier);
}

QString WhatsNewSheet::gotItText() const
{
    return AppLocalizations::of().text(L10n::whatsNewGotIt);
}
