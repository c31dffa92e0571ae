// The reader as the host of full-screen ads: at a chapter's end and on leaving, with its own sheet, snack bars and
// speech paused around them.
#include "features/reader/screen/reader_screen_controller.h"

#include "core/ads/ads_config.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/ads/interstitial_flow.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "l10n/localizations.h"

#include <QPointer>

void ReaderScreenController::countChapterBoundary()
{
    AdsFrequencyGuard::instance().recordChapterRead();
    maybeShowInterstitialAtBoundary();
}

namespace {

// The reader as the full-screen ad's host: shown while the screen is, its messages as snack bars, its speech.
class ReaderAdHost final : public PrePromptHost
{
public:
    explicit ReaderAdHost(ReaderScreenController *screen) : m_screen(screen) {}
    bool mounted() const override { return m_screen && m_screen->mounted(); }
    void snack(const QString &text, int durationMs) override
    {
        if (!mounted())
            return;
        if (durationMs > 0)
            emit m_screen->timedSnackRequested(text, durationMs);
        else
            emit m_screen->snackRequested(text);
    }
    bool speechPlaying() const override
    {
        ReaderSpeech *speech = m_screen ? m_screen->speech() : nullptr;
        return speech && speech->state().status == ReaderSpeechState::Status::playing;
    }
    void pauseSpeech() override
    {
        if (ReaderSpeech *speech = m_screen ? m_screen->speech() : nullptr)
            speech->pause();
    }
    void resumeSpeech() override
    {
        if (ReaderSpeech *speech = m_screen ? m_screen->speech() : nullptr)
            speech->resume();
    }
    // The screen opens the sheet in the reader's colours and answers when a button or the countdown ends it; a
    // screen that goes meanwhile counts as a sheet closed by other means.
    QCoro::Task<PreAdChoice> showPreAdSheet(PreAdSheetOffer offer) override
    {
        if (!mounted())
            co_return PreAdChoice::dismissed;
        ReaderScreenController *screen = m_screen;
        auto answer = nextSignalValueOrGone<QString>(screen, &ReaderScreenController::preAdSheetAnswered);
        emit screen->preAdSheetRequested(preAdSheetOfferMap(offer, CurrentLocalizations::instance().catalogue()));
        const std::optional<QString> choice = co_await answer;
        co_return choice ? preAdChoiceFromName(*choice) : PreAdChoice::dismissed;
    }

private:
    QPointer<ReaderScreenController> m_screen;
};

} // namespace

std::shared_ptr<PrePromptHost> ReaderScreenController::adHost()
{
    return std::make_shared<ReaderAdHost>(this);
}

void ReaderScreenController::maybeShowInterstitialAtBoundary()
{
    afterFrame([this] {
        if (!AdsFrequencyGuard::instance().canShowInterstitial(currentAdsConfig()))
            return;
        auto flow = runInterstitialWithPrePrompt(adHost(), QStringLiteral("chapter_boundary"), {});
        Q_UNUSED(flow);
    });
}

void ReaderScreenController::leave()
{
    // Leaving goes through the interstitial flow, which finishes the leaving when it is done (at once while ads
    // are off for the user).
    auto flow = runInterstitialWithPrePrompt(adHost(), QStringLiteral("reader_exit"),
                                             [] { AppRouter::instance().popOrGoHome(); });
    Q_UNUSED(flow);
}
