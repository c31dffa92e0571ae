/*
 * Feeds the welcome and theme slides from application-wide notifiers and passes the user's choices
 * back to them. WelcomeSlideState caches what it shows and rebuilds all of it in refresh()
 * whenever one of its sources changes. ThemeSlideChoices caches nothing: it relays its sources'
 * signals as changed(), and the getters read the current values again. Reader and e-ink choices
 * run as tasks through OnboardingFlow::startLogged, so a failure is logged and the slide stays.
 */
#include "features/onboarding/presentation/onboarding_slides.h"

#include "core/remote_config/remote_config_manager.h"
#include "core/router/app_locale.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_mode.h"
#include "features/onboarding/domain/social_proof.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

#include <QColor>
#include <QVariantMap>

// ---- welcome slide ----

WelcomeSlideState::WelcomeSlideState(QObject *parent) : QObject(parent)
{
    RemoteConfigManager &config = RemoteConfigManager::instance();
    connect(&config, &RemoteConfigManager::revisionChanged, this, &WelcomeSlideState::refresh);
    connect(&config, &RemoteConfigManager::initialised, this, &WelcomeSlideState::refresh);
    connect(&AppLocaleNotifier::instance(), &AppLocaleNotifier::stateChanged, this, &WelcomeSlideState::refresh);
    // The built-in quotes are catalogue texts and the remote ones carry translations: a new language re-reads them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &WelcomeSlideState::refresh);
    // The signals above report only later changes, so the first values are fetched here.
    refresh();
}

void WelcomeSlideState::refresh()
{
    const SocialProofConfig proof = SocialProofConfig::fromRemoteConfig(RemoteConfigManager::instance());
    const std::optional<AppLanguageEntry> entry = appLanguageEntryFor(AppLocaleNotifier::instance().override());
    m_appStore = proof.appStoreRating;
    m_playStore = proof.playStoreRating;
    const CurrentLocalizations &localizations = CurrentLocalizations::instance();
    const QString localeName = localizations.effectiveLocale().toString();
    // The loop below appends, so without this each refresh would add the same reviews again.
    m_reviews.clear();
    for (const ReviewItem &review : proof.reviews) {
        m_reviews << QVariantMap{{QStringLiteral("quote"), review.quoteFor(localizations.catalogue(), localeName)},
                                 {QStringLiteral("name"), review.name},
                                 {QStringLiteral("store"), review.store},
                                 {QStringLiteral("android"), review.icon == ReviewItem::Icon::Android}};
    }
    // Without a language override both stay empty, and the empty name is what makes
    // followsSystem() true.
    m_flag = entry ? entry->flag : QString();
    m_name = entry ? entry->nativeName : QString();
    // Sent once, after all fields are set, so that no binding reads a new flag beside an old name.
    emit changed();
}

// One opener for the whole process, returned by reference so that the root can assign it and every
// slide instance finds the same one.
std::function<void()> &WelcomeSlideState::languageSheetOpener()
{
    static std::function<void()> opener;
    return opener;
}

void WelcomeSlideState::openLanguageSheet()
{
    // Calling an empty std::function throws, so the tap is dropped while no opener is set.
    if (languageSheetOpener())
        languageSheetOpener()();
}

// ---- theme slide ----

ThemeSlideChoices::ThemeSlideChoices(QObject *parent) : QObject(parent)
{
    // Each source leads to the same signal, so a change in one of them makes QML read all the
    // notifying properties again.
    connect(&AppThemeModeNotifier::instance(), &AppThemeModeNotifier::modeChanged, this, &ThemeSlideChoices::changed);
    connect(&AppEinkModeNotifier::instance(), &AppEinkModeNotifier::enabledChanged, this, &ThemeSlideChoices::changed);
    connect(&AppAccentNotifier::instance(), &AppAccentNotifier::choiceChanged, this, &ThemeSlideChoices::changed);
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &ThemeSlideChoices::changed);
    // The card labels and the accent's name are catalogue texts: a new language relabels them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &ThemeSlideChoices::changed);
}

QString ThemeSlideChoices::readerTheme() const
{
    return ReaderPrefsNotifier::instance().state().theme;
}

bool ThemeSlideChoices::eink() const
{
    return AppEinkModeNotifier::instance().enabled();
}

QString ThemeSlideChoices::accentName() const
{
    // The leading :: is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return ::accentName(AccentTexts{}, AppAccentNotifier::instance().choice());
}

// Translates a stored theme into a card key. "black" has no card of its own and lights "oled";
// "eink" lights none, as it belongs to the separate switch; "sepia" and the like pass through
// unchanged.
QString ThemeSlideChoices::selectedReaderCard(const QString &readerTheme)
{
    if (readerTheme == QLatin1String("black"))
        return QStringLiteral("oled");
    if (readerTheme == QLatin1String("eink"))
        return QString();
    return readerTheme;
}

QVariantList ThemeSlideChoices::readerCards() const
{
    const QString selected = selectedReaderCard(readerTheme());
    // The order here is the order on screen. The keys are also what selectReader receives and what
    // ReaderTheme looks up, so a key must be a reader theme's name.
    const QList<std::pair<QString, QString>> cards{
        {QStringLiteral("light"), L10n::settingsThemeLight()},   {QStringLiteral("sepia"), L10n::settingsReaderThemeSepia()},
        {QStringLiteral("sage"), L10n::settingsReaderThemeSage()}, {QStringLiteral("dark"), L10n::settingsThemeDark()},
        {QStringLiteral("oled"), L10n::settingsReaderThemeVoid()},
    };
    QVariantList out;
    for (const auto &[key, label] : cards) {
        const ReaderColors colors = ReaderTheme::colorsFor(key);
        // With "black" stored, `selected` is "oled" and the fifth card is marked; with "eink" it
        // is empty and matches no key.
        out << QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("bg"), colors.bg},
                           {QStringLiteral("text"), colors.text},
                           {QStringLiteral("textSecondary"), colors.textSecondary},
                           {QStringLiteral("selected"), key == selected}};
    }
    return out;
}

namespace {
QVariantMap pageOf(const AppColors &palette)
{
    return {{QStringLiteral("background"), palette.background}, {QStringLiteral("text"), palette.text}};
}
} // namespace

QVariantMap ThemeSlideChoices::lightPage()
{
    return pageOf(AppColors::light());
}

QVariantMap ThemeSlideChoices::darkPage()
{
    return pageOf(AppColors::dark());
}

void ThemeSlideChoices::selectApp(int mode)
{
    AppThemeModeNotifier &notifier = AppThemeModeNotifier::instance();
    const auto chosen = AppThemeModeValues::Mode(mode);
    if (chosen != notifier.mode())
        notifier.setMode(chosen);
}

QCoro::Task<> ThemeSlideChoices::runSelectReader(QString key)
{
    // Compares with the stored theme, not with the marked card: with "black" stored, a tap on the
    // already marked "oled" card still writes "oled".
    if (key == readerTheme())
        co_return;
    auto pick = ReaderPrefsNotifier::instance().pickTheme(key);
    co_await pick;
}

// The theme in use before e-ink is not remembered: from "sepia", on gives "eink" and off gives
// "light". If "dark" was picked while e-ink was on, switching off leaves "dark" alone.
QCoro::Task<> ThemeSlideChoices::runToggleEink(bool on)
{
    // Set before the reader theme is awaited; a failing pick does not take the switch back.
    AppEinkModeNotifier::instance().setEnabled(on);
    if (on) {
        auto pick = runSelectReader(QStringLiteral("eink"));
        co_await pick;
    } else if (readerTheme() == QLatin1String("eink")) {
        auto pick = runSelectReader(QStringLiteral("light"));
        co_await pick;
    }
}

void ThemeSlideChoices::selectReader(const QString &key)
{
    // The task works on its own copy of the key, as `key` is only a reference into the caller.
    // Neither this task nor the e-ink one uses the object after an await, so they need no owner
    // guard.
    OnboardingFlow::startLogged(runSelectReader(key), QStringLiteral("theme choice failed: "));
}

void ThemeSlideChoices::toggleEink(bool on)
{
    OnboardingFlow::startLogged(runToggleEink(on), QStringLiteral("e-ink choice failed: "));
}
