/*
 * Shows a chapter's summary from the cache and asks the provider for one when told to. start()
 * stores the chapter and calls build(), which settles the language and then reads the cache;
 * generate() prompts in that language, stores the answer and shows it. Both run as coroutines that
 * hold the object through a QPointer and test it before touching it again. A generate() that comes
 * before the first build has ended waits in m_afterBuild, since the language is not settled until
 * then.
 */
#include "features/story/summary/ai_summary.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/ai_config.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/bilingual.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/target_language.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/story/data/story_lang.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/localizations.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const QString kTag = QStringLiteral("AiSummary");

} // namespace

AiSummary::AiSummary(QObject *parent) : QObject(parent)
{
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, [this] {
        if (m_built)
            build();
    });
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        if (m_built)
            build();
    });
}

AiSummary::~AiSummary() = default;

void AiSummary::start(const QString &novelKey, int chapterIdx, const QString &chapterTitle, const QString &chapterText)
{
    m_novelKey = novelKey;
    m_chapterIdx = chapterIdx;
    m_title = chapterTitle;
    m_text = chapterText;
    build();
}

void AiSummary::build()
{
    // Each build takes a new number, and a coroutine whose number is out of date stops without
    // touching the state. If run 2 is still waiting when run 3 starts, run 2 wakes to find
    // m_buildRun at 3 and leaves the result to run 3.
    const int run = ++m_buildRun;
    m_loading = true;
    m_errorText.clear();
    emit changed();
    const QString target = ReaderPrefsNotifier::instance().state().translateTargetLang;
    // Captures nothing: the closure is gone when build() returns, while parameters are copied into
    // the coroutine's frame and last through its waits.
    auto task = [](QPointer<AiSummary> self, int run, QString key, int idx, QString target) -> QCoro::Task<> {
        QString lang;
        std::optional<QString> cached;
        std::exception_ptr failure;
        try {
            auto resolving = resolveStoryLang(DatabaseService::instance().db(), key, target, storyUiLangCode());
            lang = co_await resolving;
            if (!self || self->m_buildRun != run)
                co_return;
            self->m_lang = lang;
            auto reading = AiCacheService::instance().getSummary(key, idx, lang);
            cached = co_await reading;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_buildRun != run)
            co_return;
        // Set after a failure too, so a later preference or language change tries again.
        self->m_built = true;
        self->m_loading = false;
        if (failure) {
            self->m_summary.reset();
            self->m_errorText = storyFailureText(failure);
        } else {
            // An empty cached text counts as no summary, so generate() without force still asks.
            self->m_summary = cached && !cached->isEmpty() ? cached : std::nullopt;
        }
        emit self->changed();
        if (self->m_afterBuild) {
            // Taken out before the call, so the kept request runs once.
            const auto then = self->m_afterBuild;
            self->m_afterBuild.reset();
            (*then)();
        }
    };
    task(this, run, m_novelKey, m_chapterIdx, target);
}

void AiSummary::generate(bool force)
{
    // After the build under way, if any: its error is not in the way.
    if (m_loading && !m_built) {
        // One request is kept: generate(false) followed by generate(true) runs once, with force.
        m_afterBuild = std::make_shared<std::function<void()>>([this, force] { generate(force); });
        return;
    }
    if (!force && m_summary)
        return;
    // Blank text ends here even with force, and a summary already shown stays.
    if (m_text.trimmed().isEmpty())
        return;
    // One copy of the preferences serves the whole run, so the request and the model name stored
    // with the answer come from the same settings.
    const ReaderPrefs prefs = ReaderPrefsNotifier::instance().state();
    m_loading = true;
    m_errorText.clear();
    emit changed();
    auto task = [](QPointer<AiSummary> self, ReaderPrefs prefs, QString key, int idx, QString lang, QString title,
                   QString text) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            auto loading = AiServices::instance().keys().ensureLoaded();
            const std::optional<QString> apiKey = co_await loading;
            const AiConfig config = buildAiConfig(apiKey, prefs).withTask(AiTask::summary);
            const QString prompt = summaryPrompt(withoutImageLines(text), title, translationLabelForCode(lang));
            auto asking = AiServices::instance().service().generate(config, prompt);
            const QString summary = co_await asking;
            // Stored even when the sheet has closed meanwhile.
            auto storing = AiCacheService::instance().putSummary(key, idx, lang, prefs.aiModel, summary);
            co_await storing;
            if (!self)
                co_return;
            self->m_summary = summary;
            self->m_loading = false;
            emit self->changed();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // Logged before the check on self, so a failure is on record even when the object is gone.
        logLine(kTag, key + QStringLiteral(" ch") + QString::number(idx) + QStringLiteral(" \u2192 ") + lang
                          + QStringLiteral(" failed: ") + describeException(failure) + QLatin1Char('\n')
                          + thrownStackTrace(failure));
        if (!self)
            co_return;
        self->m_errorText = storyFailureText(failure);
        self->m_summary.reset();
        self->m_loading = false;
        emit self->changed();
    };
    task(this, prefs, m_novelKey, m_chapterIdx, m_lang, m_title, m_text);
}

void AiSummary::copy()
{
    if (m_summary && QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(*m_summary);
}
