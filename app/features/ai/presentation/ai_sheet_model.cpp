/*
 * Derives most of the sheet's properties afresh at each read from the controller's state, the
 * novel's settings and the reader preferences. The model itself stores only what needs a lookup or
 * a callback: the cached flag, the own-key flag and the count of new glossary terms. Changes from
 * these sources end in the one changed signal, which makes QML read the values again. Actions that
 * wait run as coroutines, which copy the shared pointers they need and test whether the model
 * still exists before using it after a wait. They log their failures themselves, since no caller
 * awaits them.
 */
#include "features/ai/presentation/ai_sheet_model.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/basic_translators.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/target_language.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/localizations.h"

#include <QPointer>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("AiSheet");

ReaderPrefs currentPrefs()
{
    return ReaderPrefsNotifier::instance().state();
}

AiServices *services()
{
    return &AiServices::instance();
}

// Null for an empty key, when the scope has no translations service, or when the installed one is
// not an AiTranslationFamily. Users of the result treat null as having no controller.
std::shared_ptr<AiTranslation> controllerFor(const QString &novelKey)
{
    auto *family = dynamic_cast<AiTranslationFamily *>(AppScope::instance().find<AiTranslations>());
    return family && !novelKey.isEmpty() ? family->acquire(novelKey) : nullptr;
}

void logFailure(const QString &what, const std::exception &e)
{
    logLine(kTag, what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
}

} // namespace

AiSheetModel::AiSheetModel(QObject *parent) : QObject(parent)
{
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &AiSheetModel::changed);
    // The chapter menu is offered only while no other producer holds the chapter.
    if (TranslationInFlight *claims = AppScope::instance().find<TranslationInFlight>())
        connect(claims, &TranslationInFlight::changed, this, &AiSheetModel::changed);
    if (AiServices *ai = services())
        connect(ai, &AiServices::readyChanged, this, [this] {
            // The key lookup is asynchronous: changed goes out now for the readiness, and again
            // later only if the stored-key flag turns out different.
            refreshOwnKey();
            emit changed();
        });
    refreshOwnKey();
}

AiSheetModel::~AiSheetModel() = default;

AiSheetGlossaryRow &AiSheetGlossaryRow::instance()
{
    static AiSheetGlossaryRow row;
    return row;
}

bool AiSheetModel::glossaryOffered() const
{
    const AiSheetGlossaryRow &row = AiSheetGlossaryRow::instance();
    // Both callbacks are tested before offered() is called, because calling an empty std::function
    // throws std::bad_function_call.
    return row.offered && row.open && row.offered();
}

bool AiSheetModel::storyOffered() const
{
    return ReaderScreenHooks::instance().hasAction(QStringLiteral("story"));
}

AiSheetSummaryRow &AiSheetSummaryRow::instance()
{
    static AiSheetSummaryRow row;
    return row;
}

void AiGlossaryDoorQml::openSummary(QQuickItem *host, const QString &novelKey, int chapterIdx,
                                    const QString &chapterTitle, const QString &chapterText)
{
    const AiSheetSummaryRow &row = AiSheetSummaryRow::instance();
    if (row.open && !novelKey.isEmpty())
        row.open(host, novelKey, chapterIdx, chapterTitle, chapterText);
}

void AiGlossaryDoorQml::open(QQuickItem *host, const QString &novelKey)
{
    const AiSheetGlossaryRow &row = AiSheetGlossaryRow::instance();
    if (row.open && !novelKey.isEmpty())
        row.open(host, novelKey);
}

void AiSheetModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    emit inputsChanged();
    attach();
}

// Moves the per-novel subscriptions from the old novel to the new one. The old senders are
// disconnected before their pointers are replaced, since another holder may keep them alive and
// their signals would go on refreshing this sheet.
void AiSheetModel::attach()
{
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
    if (m_settings)
        disconnect(m_settings.get(), nullptr, this, nullptr);
    m_controller = controllerFor(m_novelKey);
    m_settings = m_novelKey.isEmpty() ? nullptr : NovelAiSettingsFamily::instance().acquire(m_novelKey);
    if (m_controller)
        connect(m_controller.get(), &AiTranslation::stateChanged, this, &AiSheetModel::changed);
    if (m_settings)
        connect(m_settings.get(), &NovelAiSettingsNotifier::changed, this, &AiSheetModel::changed);
    // The old follower goes before the count returns to 0, so no number of the previous novel is
    // left when the new one has no follower.
    m_glossaryFollow.reset();
    m_glossaryNew = 0;
    const AiSheetGlossaryRow &row = AiSheetGlossaryRow::instance();
    if (!m_novelKey.isEmpty() && row.followNewTerms) {
        // The callback holds a QPointer instead of this, so a call after the model's destruction
        // does nothing. A count equal to the present one is not signalled.
        m_glossaryFollow = row.followNewTerms(m_novelKey, [self = QPointer<AiSheetModel>(this)](int count) {
            if (self && self->m_glossaryNew != count) {
                self->m_glossaryNew = count;
                emit self->changed();
            }
        });
    }
    emit changed();
    refreshCached();
}

void AiSheetModel::refreshOwnKey()
{
    AiServices *ai = services();
    if (!ai)
        return;
    // The lambda captures nothing: a coroutine's parameters are kept in its frame, while captures
    // would die with the temporary lambda once it suspends. The QPointer turns null if the model
    // is destroyed before the answer.
    [](QPointer<AiSheetModel> self, AiServices *ai) -> QCoro::Task<> {
        try {
            auto looking = ai->ownKeyStored();
            const bool stored = co_await looking;
            if (self && stored != self->m_ownKey) {
                self->m_ownKey = stored;
                emit self->changed();
            }
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("key lookup"), e);
        }
    }(QPointer<AiSheetModel>(this), ai);
}

void AiSheetModel::refreshCached()
{
    if (!m_controller)
        return;
    // Numbers the lookups so that only the latest may answer: if lookup 4 for the old novel
    // finishes after lookup 5 has started, its serial no longer matches and the result is dropped.
    const quint64 serial = ++m_cachedSerial;
    [](QPointer<AiSheetModel> self, std::shared_ptr<AiTranslation> controller, int idx, quint64 serial) -> QCoro::Task<> {
        try {
            auto asking = controller->hasCached(idx);
            const bool cached = co_await asking;
            if (!self || serial != self->m_cachedSerial || cached == self->m_cached)
                co_return;
            self->m_cached = cached;
            emit self->changed();
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("cache lookup"), e);
        }
    }(QPointer<AiSheetModel>(this), m_controller, m_chapterIdx, serial);
}

// ---- derived values ----

namespace {
// Default settings stand in while no novel is set, which lets the getters below read without a
// null check.
NovelAiSettings settingsOf(const std::shared_ptr<NovelAiSettingsNotifier> &s)
{
    return s ? s->value() : NovelAiSettings();
}
} // namespace

bool AiSheetModel::ready() const
{
    AiServices *ai = services();
    return ai && ai->ready();
}

bool AiSheetModel::hosted() const
{
    AiServices *ai = services();
    return ai && ai->preset().kind == AiProviderKind::hosted;
}

QString AiSheetModel::textMode() const
{
    return aiTextModeName(settingsOf(m_settings).textMode);
}

bool AiSheetModel::polish() const
{
    return settingsOf(m_settings).textMode == AiTextMode::polish;
}

QString AiSheetModel::engine() const
{
    const AiTextMode mode = settingsOf(m_settings).textMode;
    return isBasicTextMode(mode) ? aiTextModeName(mode) : QString();
}

QVariantList AiSheetModel::engines() const
{
    // The free engines this device offers; a chosen one the list lacks stays in the switch.
    QVariantList out;
    for (BasicEngine offered : basicEnginesOffered())
        out << basicEngineId(offered);
    if (!engine().isEmpty() && !out.contains(engine()))
        out << engine();
    return out;
}

QString AiSheetModel::target() const
{
    return currentPrefs().translateTargetLang;
}

QString AiSheetModel::targetFlag() const
{
    return translationFlagForCode(target());
}

QString AiSheetModel::targetLabel() const
{
    return translationLabelForCode(target());
}

// The job is the controller's and need not be this chapter's, so a run on another chapter of the
// novel also blocks translating, mode changes and target changes here.
bool AiSheetModel::running() const
{
    return m_controller && m_controller->state().job.running;
}

int AiSheetModel::done() const
{
    return m_controller ? m_controller->state().job.done : 0;
}

int AiSheetModel::total() const
{
    return m_controller ? m_controller->state().job.total : 0;
}

QString AiSheetModel::errorText() const
{
    // Only this chapter's own failure: another chapter's, or one since ended by a stored translation, is not its state.
    if (!m_controller || !m_controller->failureBelongsTo(m_chapterIdx))
        return QString();
    // Rethrowing gives access to the object behind the exception_ptr. That pointer must not be
    // null, so the check above has to come first. Anything not derived from std::exception gets
    // the message for a plain "unknown" error.
    try {
        std::rethrow_exception(m_controller->state().job.error);
    } catch (const std::exception &e) {
        return aiErrorMessage(CurrentLocalizations::instance().catalogue(), e, m_ownKey);
    } catch (...) {
        return aiErrorMessage(CurrentLocalizations::instance().catalogue(), std::runtime_error("unknown"), m_ownKey);
    }
}

bool AiSheetModel::untranslatedError() const
{
    if (polish() || !m_controller || !m_controller->failureBelongsTo(m_chapterIdx))
        return false;
    try {
        std::rethrow_exception(m_controller->state().job.error);
    } catch (const AiException &e) {
        return e.kind() == AiErrorKind::untranslated;
    } catch (...) {
        return false;
    }
}

bool AiSheetModel::hasText() const
{
    if (!m_controller)
        return false;
    const AiTranslationState &s = m_controller->state();
    // A chapter listed in byChapter counts in any mode, a progressive one only with a free engine,
    // and neither while the controller's job runs.
    const bool text = s.byChapter.contains(m_chapterIdx) || (!engine().isEmpty() && s.isProgressive(m_chapterIdx));
    return text && !s.job.running;
}

bool AiSheetModel::canRedo() const
{
    if (!hasText() || !m_controller)
        return false;
    // The claim is looked up by novel, chapter and language, so it has to be asked with the
    // language the controller uses now.
    return !TranslationInFlight::instance().isClaimed(m_novelKey, m_chapterIdx, m_controller->currentLang());
}

bool AiSheetModel::viewTranslated() const
{
    return m_controller && m_controller->state().viewTranslated;
}

bool AiSheetModel::autoTranslate() const
{
    return settingsOf(m_settings).autoTranslate;
}

int AiSheetModel::autoTranslateAhead() const
{
    return settingsOf(m_settings).autoTranslateAhead;
}

bool AiSheetModel::bilingual() const
{
    return settingsOf(m_settings).layout == TranslationLayout::bilingual;
}

bool AiSheetModel::translationFirst() const
{
    return settingsOf(m_settings).translationFirst;
}

bool AiSheetModel::translateMetadata() const
{
    return settingsOf(m_settings).metadataSwitchOn();
}

bool AiSheetModel::hasInstructions() const
{
    return settingsOf(m_settings).hasInstructions();
}

QColor AiSheetModel::onAccent(const QColor &fill) const
{
    return textOnAccent(fill);
}

QColor textOnAccent(const QColor &fill)
{
    // A fill reads as light when (luminance + 0.05)² passes 0.15.
    const QColor c = fill.toRgb();
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double luminance = 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    // The test amounts to a luminance above about 0.337. Pure green has 0.7152, and 0.7652² is
    // about 0.586, so it gets brown text; pure red has 0.2126, and 0.2626² is about 0.069, so it
    // gets white.
    return (luminance + 0.05) * (luminance + 0.05) > 0.15 ? QColor(0x1C, 0x14, 0x0B) : QColor(Qt::white);
}

// ---- actions ----

void AiSheetModel::translate(bool force)
{
    if (!m_controller || running())
        return;
    runTranslate(force);
}

QCoro::Task<> AiSheetModel::runTranslate(bool force)
{
    const OwnerGuard self(this);
    const std::shared_ptr<AiTranslation> controller = m_controller;
    // Fixed here because the property can change while the job runs, and the outcome must be
    // judged for the chapter that was started.
    const int idx = m_chapterIdx;
    // Closes as soon as the job is published for the chapter, before any text arrives.
    auto closed = std::make_shared<bool>(false);
    const QMetaObject::Connection watching =
        connect(controller.get(), &AiTranslation::stateChanged, this, [this, controller, idx, closed] {
            // The state can change many times in a run. The flag is set before the signal goes
            // out, so the sheet is asked to close once; it is shared because the coroutine reads
            // it after the wait.
            if (*closed || !controller->state().awaitingText(idx))
                return;
            *closed = true;
            emit closeRequested(true);
        });
    try {
        auto translating = controller->translateChapter(idx, m_content, force, true);
        co_await translating;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("translation"), e);
    }
    // A destroyed model takes the connection along, being its context object. Otherwise it must be
    // cut below: the slot holds a shared_ptr to its own sender and would keep the controller
    // alive.
    if (!self)
        co_return;
    disconnect(watching);
    if (*closed)
        co_return;
    // Reached only when the watcher never fired. A chapter still waiting for text closes the sheet
    // with true; a run that left no failure for this chapter closes it with a null result.
    const AiTranslationState &s = controller->state();
    if (s.awaitingText(idx))
        emit closeRequested(true);
    else if (!controller->failureBelongsTo(idx))
        emit closeRequested(QVariant());
    else
        emit changed(); // the run failed: the sheet stays and shows it
}

void AiSheetModel::polishInstead()
{
    changeTextMode(aiTextModeName(AiTextMode::polish), true);
}

void AiSheetModel::setTextMode(const QString &mode)
{
    changeTextMode(mode, false);
}

void AiSheetModel::setEngine(const QString &engine)
{
    if (engine == aiTextModeName(AiTextMode::google) || engine == aiTextModeName(AiTextMode::device))
        changeTextMode(engine, false);
    else
        changeTextMode(aiTextModeName(AiTextMode::translate), false); // back to AI is always translate
}

// The order matters: the setting is written, the controller is told, the cache is asked, and only
// then may a translation start, since an earlier one could still run under the old mode. An
// exception on the way ends the sequence, so no translation follows.
QCoro::Task<> AiSheetModel::changeTextMode(QString modeName, bool translateAfter)
{
    const OwnerGuard self(this);
    const std::shared_ptr<NovelAiSettingsNotifier> settings = m_settings;
    const std::shared_ptr<AiTranslation> controller = m_controller;
    if (!settings || !controller || running())
        co_return;
    const AiTextMode mode = aiTextModeFromName(modeName);
    if (settings->value().textMode == mode)
        co_return;
    try {
        auto writing = settings->setTextMode(mode);
        co_await writing;
        // The new value arrives through the settings' watch; a slow one is not waited for past 2 s.
        if (settings->value().textMode != mode) {
            auto arriving = signalWithin(settings.get(), &NovelAiSettingsNotifier::changed, std::chrono::seconds(2));
            co_await arriving;
        }
        auto switching = controller->targetChanged();
        co_await switching;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("text mode change"), e);
        co_return;
    }
    if (!self)
        co_return;
    refreshCached();
    if (translateAfter)
        translate(false);
}

void AiSheetModel::setTarget(const QString &code)
{
    if (code.isEmpty() || code == target() || running())
        return;
    changeTarget(code);
}

QCoro::Task<> AiSheetModel::changeTarget(QString code)
{
    const OwnerGuard self(this);
    const std::shared_ptr<AiTranslation> controller = m_controller;
    try {
        // The updater changes one field in a copy of the current preferences, so the others are
        // kept. The target is a reader preference, not a setting of the novel, and is written even
        // without a controller to tell.
        auto writing = ReaderPrefsNotifier::instance().updatePrefs([code](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.translateTargetLang = code;
            return next;
        });
        co_await writing;
        if (controller) {
            auto switching = controller->targetChanged();
            co_await switching;
        }
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("target change"), e);
        co_return;
    }
    if (self)
        refreshCached();
}

void AiSheetModel::deleteTranslation()
{
    if (m_controller)
        removeTranslation();
}

QCoro::Task<> AiSheetModel::removeTranslation()
{
    const OwnerGuard self(this);
    const std::shared_ptr<AiTranslation> controller = m_controller;
    try {
        auto deleting = controller->deleteChapterTranslation(m_chapterIdx);
        co_await deleting;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("delete"), e);
    }
    if (self)
        emit closeRequested(QVariant());
}

void AiSheetModel::setView(bool translated)
{
    if (m_controller && translated != m_controller->state().viewTranslated)
        m_controller->setViewTranslated(translated);
    emit closeRequested(QVariant());
}

namespace {
// Runs a settings write that no one waits for. The task is moved into the coroutine's frame and so
// lives until the write ends. The sheet shows the new value once the settings signal their change,
// not at the call.
void startSetting(QCoro::Task<> task, QString what)
{
    [](QCoro::Task<> task, QString what) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception &e) {
            logFailure(what, e);
        }
    }(std::move(task), std::move(what));
}
} // namespace

void AiSheetModel::setLayout(bool bilingual)
{
    if (m_settings)
        startSetting(m_settings->setLayout(bilingual ? TranslationLayout::bilingual : TranslationLayout::replace),
                     QStringLiteral("layout"));
}

void AiSheetModel::setTranslationFirst(bool on)
{
    if (m_settings)
        startSetting(m_settings->setTranslationFirst(on), QStringLiteral("translation first"));
}

void AiSheetModel::setAutoTranslate(bool on)
{
    if (m_settings)
        startSetting(m_settings->setAutoTranslate(on), QStringLiteral("auto-translate"));
}

void AiSheetModel::setTranslateMetadata(bool on)
{
    if (m_settings)
        startSetting(m_settings->setTranslateMetadata(on), QStringLiteral("metadata switch"));
}

void AiSheetModel::setAutoTranslateAhead(int chapters)
{
    if (m_settings)
        startSetting(m_settings->setAutoTranslateAhead(chapters), QStringLiteral("chapters ahead"));
}

// ---- after the sheet closed for a job ----

void AiJobWatch::start()
{
    m_controller = controllerFor(m_novelKey);
    if (!m_controller) {
        emit ended();
        return;
    }
    const auto check = [this] {
        const AiTranslationJob &job = m_controller->state().job;
        if (job.running)
            return;
        disconnect(m_controller.get(), nullptr, this, nullptr);
        // The error is read before the reset, because job refers into the controller's state,
        // which may be destroyed with it. Releasing before the signal lets a handler call start()
        // again without its new controller being dropped.
        const bool failed = bool(job.error);
        m_controller.reset();
        if (failed)
            emit this->failed();
        else
            emit ended();
    };
    connect(m_controller.get(), &AiTranslation::stateChanged, this, check);
    // Connected first, then checked: a job that ended before start() may send no further change,
    // and its end would otherwise go unreported.
    check();
}
