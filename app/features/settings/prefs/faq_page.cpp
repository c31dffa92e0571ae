/*
 * Builds the help page's list from translation keys and runs the tutorial replay. The list is not
 * cached: a language change emits itemsChanged, QML reads items again, and each text is looked up
 * in the current catalogue. The replay is a coroutine that may outlive the page, so it checks an
 * owner guard before it touches the page or navigates.
 */
#include "features/settings/prefs/faq_page.h"

#include "core/analytics/analytics_service.h"
#include "core/router/app_router.h"
#include "core/state/owner_guard.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

QList<FaqItem> faqItems(const AppLocalizations &l10n)
{
    // The table holds keys, not texts, so it can be built once and still serve every language. Its
    // order is the order on the page.
    static const std::pair<L10nKey<>, L10nKey<>> keys[] = {
        {L10n::settingsFaqAddNovelQuestion, L10n::settingsFaqAddNovelAnswer},
        {L10n::settingsFaqImportBooksQuestion, L10n::settingsFaqImportBooksAnswer},
        {L10n::settingsFaqAccountQuestion, L10n::settingsFaqAccountAnswer},
        {L10n::settingsFaqDownloadsQuestion, L10n::settingsFaqDownloadsAnswer},
        {L10n::settingsFaqStorageQuestion, L10n::settingsFaqStorageAnswer},
        {L10n::settingsFaqCoinsQuestion, L10n::settingsFaqCoinsAnswer},
        {L10n::settingsFaqAdsQuestion, L10n::settingsFaqAdsAnswer},
        {L10n::settingsFaqRanksQuestion, L10n::settingsFaqRanksAnswer},
        {L10n::settingsFaqTtsQuestion, L10n::settingsFaqTtsAnswer},
        {L10n::settingsFaqSyncQuestion, L10n::settingsFaqSyncAnswer},
        {L10n::settingsFaqSourceGoneQuestion, L10n::settingsFaqSourceGoneAnswer},
        {L10n::settingsFaqMissingChaptersQuestion, L10n::settingsFaqMissingChaptersAnswer},
        {L10n::settingsFaqAppearanceQuestion, L10n::settingsFaqAppearanceAnswer},
        {L10n::settingsFaqEinkQuestion, L10n::settingsFaqEinkAnswer},
        {L10n::settingsFaqLanguageQuestion, L10n::settingsFaqLanguageAnswer},
        {L10n::settingsFaqAiTranslateQuestion, L10n::settingsFaqAiTranslateAnswer},
        {L10n::settingsFaqTermRulesQuestion, L10n::settingsFaqTermRulesAnswer},
        {L10n::settingsFaqDictionaryQuestion, L10n::settingsFaqDictionaryAnswer},
        {L10n::settingsFaqAmbienceQuestion, L10n::settingsFaqAmbienceAnswer},
        {L10n::settingsFaqFeedbackQuestion, L10n::settingsFaqFeedbackAnswer},
        {L10n::settingsFaqDeleteAccountQuestion, L10n::settingsFaqDeleteAccountAnswer}};
    QList<FaqItem> out;
    for (const auto &[question, answer] : keys)
        out << FaqItem{l10n.text(question), l10n.text(answer)};
    return out;
}

FaqPage::FaqPage(QObject *parent) : QObject(parent)
{
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &FaqPage::itemsChanged);
}

QVariantList FaqPage::items() const
{
    QVariantList out;
    // The two map keys are the names QML reads, so renaming one means changing the page as well.
    for (const FaqItem &item : faqItems(CurrentLocalizations::instance().catalogue()))
        out << QVariantMap{{QStringLiteral("question"), item.question}, {QStringLiteral("answer"), item.answer}};
    return out;
}

void FaqPage::replayTutorial()
{
    [](FaqPage *self) -> QCoro::Task<> {
        // Made before the first suspension, while the page surely exists; after the await it tells
        // whether self may still be used.
        const OwnerGuard owner(self);
        try {
            auto reset = OnboardingNotifier::instance().reset();
            co_await reset;
        } catch (const std::exception &e) {
            // The page may have closed during the reset, and then the failure is dropped. Either
            // way the coroutine ends, so a failed reset is neither recorded as a replay nor
            // followed by navigation.
            if (owner)
                emit self->replayFailed(QString::fromUtf8(e.what()));
            co_return;
        }
        // Recorded once the reset has succeeded, even if the page has closed since; only the
        // navigation below depends on the page.
        AnalyticsService::instance().logEvent(QStringLiteral("ftue_tutorial_replayed"),
                                              {{QStringLiteral("from"), QStringLiteral("settings")}});
        if (owner)
            AppRouter::instance().go(QStringLiteral("/onboarding"));
    }(this);
}
