/*
 * Connects the translation controllers to the reader screen and sets up the key store they rely
 * on. installAiTranslation registers the services and then the reader's hooks, which share one
 * OpenViews; it builds a view per novel on demand and links the controller's and settings' signals
 * to the reader's redraws. Shown chapters and reading places flow through the hooks into the
 * controller, while texts, titles, chips and narration are read back through the view. Closing the
 * reader empties the map. Provider keys are handled apart from this, in ProviderKeyStore, which
 * stores them and can try one out.
 */
#include "features/ai/wiring/ai_wiring.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/bilingual.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/ai/presentation/bulk_translate.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/library/data/translated_titles_watch.h"
#include "features/novel/meta/data/metadata_ai.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/displayed_text.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/surfaces/paragraph/translation_motion.h"
#include "features/ai/domain/target_language.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/gen/keys/basic.h"
#include "l10n/localizations.h"

#include "core/platform/signal_wait.h"
#include <QGuiApplication>

namespace {

// This installation's id, the one the account's cross-device exchange sends too.
QCoro::Task<std::optional<QString>> deviceId()
{
    auto identifying = CrossDeviceId::get();
    const QString id = co_await identifying;
    co_return id;
}

const QString kProbePrompt = QStringLiteral("Reply with the single word: ok");

// Speech waiting for a paragraph of a free engine's pass (the wait is held until it ends).
QCoro::Task<> paragraphTranslated(std::shared_ptr<TranslationParagraphWait> wait)
{
    // Checked first because a wait that has already completed may never signal again, and awaiting
    // the next signal would then leave the speech hanging.
    if (!wait->done()) {
        auto completing = nextSignal(wait.get(), &TranslationParagraphWait::completed);
        co_await completing;
    }
}

// The reader's view of one novel's translations while its reader is open.
class ControllerView final : public ReaderTranslationView
{
public:
    ControllerView(std::shared_ptr<AiTranslation> controller, std::shared_ptr<NovelAiSettingsNotifier> settings,
                   std::unique_ptr<TranslatedChapterTitles> storedTitles)
        : m_controller(std::move(controller)), m_settings(std::move(settings)), m_storedTitles(std::move(storedTitles))
    {
    }
    AiTranslation &controller() const { return *m_controller; }
    std::optional<QString> contentFor(int idx) const override { return m_controller->state().contentFor(idx); }
    std::optional<QString> titleFor(int idx) const override { return m_controller->state().titleFor(idx); }
    // With the novel's metadata switch on: the stored translations of the chapters' current titles, then what
    // this reader has translated.
    std::optional<QString> storedTitleFor(int idx) const override
    {
        // The switch hides both sources: with it off, even a title this reader has translated
        // itself is not shown here.
        if (!m_settings->value().metadataSwitchOn())
            return std::nullopt;
        if (m_storedTitles) {
            if (const auto it = m_storedTitles->titles().constFind(idx); it != m_storedTitles->titles().cend())
                return *it;
        }
        // The index is looked up with contains first, since value() returns a default-constructed
        // entry for a missing key and that would pass for a title.
        const auto &titles = m_controller->state().titleByChapter;
        if (!titles.contains(idx))
            return std::nullopt;
        return titles.value(idx);
    }
    std::optional<ReaderTranslationChip> chipFor(int idx, const QString &loadedText) const override
    {
        return translationChipFor(m_controller->state(), idx, loadedText, bilingualLayout());
    }
    void viewOriginal() override { m_controller->setViewTranslated(false); }
    bool translationPending(int idx) const override
    {
        const AiTranslationState &state = m_controller->state();
        // Unlike the chip's arriving flag, this does not ask whether the job is running, so a
        // chapter left progressive by a stopped job still counts as pending.
        return state.isProgressive(idx) || state.awaitingText(idx);
    }
    bool bilingualLayout() const override { return m_settings->value().layout == TranslationLayout::bilingual; }
    bool translationFirst() const override { return m_settings->value().translationFirst; }
    std::optional<QString> interleave(const QString &source, const QString &translation, bool first) const override
    {
        return interleaveBilingual(source, translation, first);
    }
    QList<int> bilingualReaderToSource(const QString &interleaved, bool first) const override
    {
        // The leading :: selects the free function. Without it the name would resolve to this
        // member, which would call itself without end.
        return ::bilingualReaderToSource(interleaved, first);
    }
    QCoro::Task<std::optional<QString>> translationForTts(int chapterIdx) override
    {
        return m_controller->translationForTts(chapterIdx);
    }
    QCoro::Task<std::optional<QString>> translatedTitleForTts(int chapterIdx) override
    {
        return m_controller->translatedTitleForTts(chapterIdx);
    }
    std::optional<ReaderNarratorText> narratorText(int chapterIdx, int paragraphIdx) override
    {
        std::optional<AiTranslation::NarratorText> answer = m_controller->narratorText(chapterIdx, paragraphIdx);
        if (!answer)
            return std::nullopt;
        ReaderNarratorText out{answer->text, answer->language, {}};
        // A wait is attached only while it is unfinished, so an empty out.wait means there is
        // nothing to await. The lambda holds a shared pointer and passes it on by value, which
        // keeps the wait object alive even if the controller lets go of it first.
        if (std::shared_ptr<TranslationParagraphWait> wait = answer->wait; wait && !wait->done())
            out.wait = [wait] { return paragraphTranslated(wait); };
        return out;
    }

private:
    std::shared_ptr<AiTranslation> m_controller;
    std::shared_ptr<NovelAiSettingsNotifier> m_settings;
    // Null when the database was closed as the view was built; storedTitleFor then answers from
    // the controller's titles alone.
    std::unique_ptr<TranslatedChapterTitles> m_storedTitles;
};

// The views of the open readers, kept while a reader screen is open.
struct OpenViews {
    QHash<QString, std::shared_ptr<ControllerView>> views;

    // Returns the novel's view, building and connecting it on the first request. Null when the
    // scope holds no AiTranslationFamily; nothing is kept in that case, so a later call tries
    // again. Callers have to check for null.
    std::shared_ptr<ControllerView> viewFor(const QString &familyKey)
    {
        // Returning the kept view also keeps the connections below single: running them again for
        // the same controller would redraw and refresh twice per signal.
        if (auto existing = views.value(familyKey))
            return existing;
        auto family = dynamic_cast<AiTranslationFamily *>(AppScope::instance().find<AiTranslations>());
        if (!family)
            return nullptr;
        auto controller = family->acquire(familyKey);
        std::unique_ptr<TranslatedChapterTitles> storedTitles;
        // Decided once per view: one built while the database is closed stays without stored
        // titles until the map is cleared and the view is built anew.
        if (DatabaseService::instance().isOpen()) {
            storedTitles = std::make_unique<TranslatedChapterTitles>(DatabaseService::instance().db(), familyKey);
            // A title translated, stored or made stale elsewhere (a bulk run, the novel page, a renamed chapter)
            // shows in the open reader and its chapter list.
            QObject::connect(storedTitles.get(), &TranslatedChapterTitles::changed, &ReaderScreenHooks::instance(),
                             &ReaderScreenHooks::textViewsChanged);
        }
        std::shared_ptr<NovelAiSettingsNotifier> settings = NovelAiSettingsFamily::instance().acquire(familyKey);
        auto view = std::make_shared<ControllerView>(controller, settings, std::move(storedTitles));
        // Automatic translation switched on (the settings count as off until they are read): the open reader
        // reports its chapter again, and translating starts there.
        QObject::connect(settings.get(), &NovelAiSettingsNotifier::changed, controller.get(),
                         [raw = settings.get(), familyKey, wasOn = settings->value().autoTranslate]() mutable {
                             // The raw pointer is the signal's own sender, so it is valid whenever
                             // this runs. Capturing the shared pointer instead would let the
                             // settings keep themselves alive through their own connection. The
                             // controller is the context object, so the connection ends with it.
                             const bool on = raw->value().autoTranslate;
                             // The signal fires for other settings too, so only the step from off
                             // to on counts. Going off, on, on emits once, at the second value;
                             // wasOn follows every change, so switching off and on again emits
                             // once more.
                             if (on && !wasOn)
                                 emit ReaderScreenHooks::instance().autoTranslateTurnedOn(familyKey);
                             wasOn = on;
                         });
        // The layout (replace or bilingual) and which text stands first are read when the page is drawn: a
        // change of either redraws the open reader at once.
        QObject::connect(settings.get(), &NovelAiSettingsNotifier::changed, &ReaderScreenHooks::instance(),
                         [raw = settings.get(), shown = std::pair{settings->value().layout,
                                                                   settings->value().translationFirst}]() mutable {
                             // Both values are compared as one pair, so a change that touches
                             // neither, such as automatic translation, causes no redraw here, and
                             // a change of both at once causes just one.
                             const std::pair now{raw->value().layout, raw->value().translationFirst};
                             if (now == shown)
                                 return;
                             shown = now;
                             emit ReaderScreenHooks::instance().textViewsChanged();
                         });
        // Every change of what the reader shows redraws the open screens.
        QObject::connect(controller.get(), &AiTranslation::stateChanged, &ReaderScreenHooks::instance(),
                         &ReaderScreenHooks::textViewsChanged);
        // Its paragraphs in flight and just arrived move on the page.
        QObject::connect(controller.get(), &AiTranslation::motionChanged, &TranslationMotionSource::instance(),
                         [raw = controller.get()] { TranslationMotionSource::instance().setMark(raw->motion()); });
        // New artefacts of this novel stored elsewhere (the novel page's titles): read again.
        QObject::connect(&MetadataAi::instance(), &MetadataAi::revisionChanged, controller.get(),
                         [weak = std::weak_ptr<AiTranslation>(controller)](const QString &changed) {
                             // The controller is held weakly because this connection belongs to
                             // the MetadataAi singleton: a strong pointer would keep the
                             // controller alive after its reader closed. The signal names the
                             // novel that changed, and other novels are ignored.
                             const auto live = weak.lock();
                             if (live && changed == live->novelKey())
                                 live->refreshFromCache();
                         });
        views.insert(familyKey, view);
        return view;
    }
};

} // namespace

// Builds the small label that tells the reader what text is on the page. There is no chip when the
// chapter has no translation and awaits none, that is, when the original is simply shown.
std::optional<ReaderTranslationChip> translationChipFor(const AiTranslationState &state, int chapterIdx,
                                                       const QString &loadedText, bool bilingualLayout)
{
    const std::optional<QString> translation = state.contentFor(chapterIdx);
    ReaderTranslationChip chip;
    chip.awaiting = state.awaitingText(chapterIdx);
    if (!translation && !chip.awaiting)
        return std::nullopt;
    // Awaiting text is enough by itself; a partly translated chapter counts as arriving only while
    // the job runs. Once the job stops, the same chapter gets one of the finished labels.
    chip.arriving = chip.awaiting || (state.job.running && state.isProgressive(chapterIdx));
    chip.hasProgress = chip.arriving;
    chip.done = state.job.done;
    chip.total = state.job.total;
    const bool polish = state.lang == QLatin1String("polish");
    const QString language = polish ? L10n::aiPolishedLabel() : translationLabelForCode(baseLangOf(state.lang));
    // state.lang carries the engine as well as the language. An absent or different engine id
    // leaves the name empty, and the chip then uses the wording of the AI providers.
    const std::optional<QString> engineId = basicEngineIdOf(state.lang);
    QString engine;
    if (engineId == QLatin1String("google"))
        engine = L10n::aiEngineGoogle();
    else if (engineId == QLatin1String("device"))
        engine = L10n::aiEngineDevice();
    // Progress takes precedence over the engine, and the engine over the layout. With done 3 and
    // total 8, a provider's chip shows both counts, while a free engine's chip shows just its
    // name. The bilingual label also needs the two texts to pair up; otherwise the plain one is
    // used.
    chip.engine = !engine.isEmpty();
    // No on-device language is downloaded on this build, so the downloading form never shows.
    if (chip.hasProgress)
        chip.label = chip.engine ? L10n::basicTranslatingChip(engine)
                     : polish    ? L10n::aiPolishingChip(chip.done, chip.total)
                                 : L10n::aiTranslatingChip(language, chip.done, chip.total);
    else if (chip.engine)
        chip.label = engine + QStringLiteral(" \u00B7 ") + language;
    else if (bilingualLayout && canPairBilingual(loadedText, translation.value_or(QString())))
        chip.label = L10n::aiTranslatedChipBilingual(language);
    else
        chip.label = L10n::aiTranslatedChip(language);
    return chip;
}

QCoro::Task<std::optional<QString>> ProviderKeyStore::load(QString providerId)
{
    auto reading = AiServices::instance().keyStorage().read(providerId);
    co_return co_await reading;
}

QCoro::Task<> ProviderKeyStore::save(QString providerId, QString key)
{
    // The storage is awaited before changed() is emitted, so listeners that read the key again
    // find the new one. If saving throws, no signal goes out. Whitespace around a pasted key is
    // dropped.
    auto writing = AiServices::instance().keyStorage().save(providerId, key.trimmed());
    co_await writing;
    emit changed();
}

QCoro::Task<> ProviderKeyStore::clear(QString providerId)
{
    auto removing = AiServices::instance().keyStorage().clear(providerId);
    co_await removing;
    emit changed();
}

// Tries a provider with the values given, without storing any of them. Success is an empty
// TestFailure; a failure is a function that produces the message when called. Exceptions not
// derived from std::exception leave through the task.
QCoro::Task<AiKeyStore::TestFailure> ProviderKeyStore::test(QString providerId, QString key, QString baseUrl, QString model)
{
    try {
        // A local copy of the reader's preferences is altered, so the live ones stay as they are.
        // Without a notifier in the scope the defaults serve as the base.
        ReaderPrefs prefs;
        if (ReaderPrefsNotifier *notifier = AppScope::instance().find<ReaderPrefsNotifier>())
            prefs = notifier->state();
        prefs.aiProvider = providerId;
        prefs.aiModel = model;
        prefs.aiBaseUrl = baseUrl;
        // A blank key is passed as no key at all, not as an empty string: "  " becomes nullopt and
        // " abc " becomes "abc".
        const std::optional<QString> stored = key.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(key.trimmed());
        const AiConfig config = buildAiConfig(stored, prefs);
        AiService &service = AiServices::instance().serviceFor(config.preset.kind);
        // Two calls have to succeed: listing the models, then a short generation with the chosen
        // one. Their answers are discarded, so a reply other than "ok" passes as well; only an
        // exception fails the test.
        auto listing = service.listModels(config);
        co_await listing;
        auto probing = service.generate(config.withTask(AiTask::probe), kProbePrompt);
        co_await probing;
        co_return TestFailure();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("AiPrefs"), QStringLiteral("provider test failed: ") + QString::fromUtf8(e.what()));
        // The exception itself is kept and turned into words on each call, so the message uses the
        // catalogue current at that moment. Rethrowing it gives aiErrorMessage the original type
        // to work with.
        co_return [failure = std::current_exception()] {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &shown) {
                return aiErrorMessage(CurrentLocalizations::instance().catalogue(), shown, true);
            }
            return QString();
        };
    }
}

// Meant to run once, since each call adds its connections again: after two calls a shown chapter
// would be reported twice.
void installAiTranslation()
{
    AppScope &scope = AppScope::instance();
    AiServices::setDeviceIdSource(deviceId);
    // Before anything makes the AI providers: they follow this store's changes.
    scope.set<AiKeyStore>(std::make_unique<ProviderKeyStore>());
    AiTranslationFamily::install();
    // Chapters and titles a bulk run stored: the novel page and an open reader read them again.
    BulkTranslate::instance().onArtifactsChanged = [](const QString &novelKey) { MetadataAi::instance().bump(novelKey); };
    // Shared by the lambdas below, which keep it alive after this function returns.
    auto open = std::make_shared<OpenViews>();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.translationViewFor.install([open](const QString &familyKey) -> std::shared_ptr<ReaderTranslationView> {
        return open->viewFor(familyKey);
    });
    QObject::connect(&hooks, &ReaderScreenHooks::chapterShown, &hooks,
                     [open](const QString &familyKey, int idx, int count, const QString &content,
                            ReaderScreenHooks::StoredChapterLoader load) {
                         // A shown chapter may be the first sign of a novel, so this builds its
                         // view when needed.
                         if (auto view = open->viewFor(familyKey))
                             view->controller().onChapterShown(idx, count, content, std::move(load));
                     });
    QObject::connect(&hooks, &ReaderScreenHooks::readingPlaceChanged, &hooks, [open](const QString &familyKey, int idx, int paragraph) {
        // Looks the view up without building one: a reading place for a novel that has no view yet
        // is ignored.
        if (auto view = open->views.value(familyKey))
            view->controller().readerAt(idx, paragraph);
    });
    // A hidden or suspended application is in the background (losing the focus on a desktop is not): a request
    // cut off there is repeated on the return.
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &hooks, [open](Qt::ApplicationState state) {
            const bool foreground = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
            for (const auto &view : std::as_const(open->views))
                view->controller().setAppForeground(foreground);
        });
    // The controllers of a closed reader go with it.
    QObject::connect(&hooks, &ReaderScreenHooks::readerActiveChanged, &hooks, [open, &hooks] {
        // The captured hooks reference is bound to the singleton, not to this function's frame, so
        // it stays valid here.
        if (!hooks.readerActive()) {
            open->views.clear();
            // The motion mark is one for the whole application and would otherwise keep the last
            // controller's value, as no open reader is left to replace it.
            TranslationMotionSource::instance().setMark(std::nullopt);
        }
    });
}
