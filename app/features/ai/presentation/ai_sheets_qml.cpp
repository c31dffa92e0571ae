/*
 * Backs the AI sheets of the reader and the novel page with QML models for a novel's instructions,
 * single translations and bulk translation. The models follow longer-lived notifiers, settings and
 * the reader preferences, and turn their signals into property changes for QML. A pick, a swap or
 * a text that has come to rest goes through run() to one notifier shared by the open translation
 * views, and its answer comes back as stateChanged. Bulk runs live in the BulkTranslate singleton,
 * where a model looks up its novel's progress by key. Slow work runs in coroutines that check that
 * the model still exists before they touch it. registerAiQml() connects all this to the reader,
 * the novel page and the downloads screen.
 */
#include "features/ai/presentation/ai_sheets_qml.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/state/started_task.h"
#include "core/database/query_watcher.h"
#include "features/dictionary/data/saved_words.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/presentation/ai_sheet_model.h"
#include "features/ai/presentation/bulk_translate.h"
#include "features/ai/presentation/translation_notifier.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "core/database/database_service.h"
#include "core/database/app_database.h"
#include "features/novel/page/presentation/novel_page_doors.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/localizations.h"
#include "shared/components/qml_opener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
const QString kSheetsTag = QStringLiteral("AiSheets");
} // namespace

// ---- languages ----

QList<TranslationLanguage> filterTranslationLanguages(const QList<TranslationLanguage> &entries, const QString &query)
{
    if (query.isEmpty())
        return entries;
    // Both sides are lower-cased, so "JA" finds the code "ja"; the table's own spelling is what
    // gets returned.
    const QString q = query.toLower();
    QList<TranslationLanguage> out;
    for (const TranslationLanguage &l : entries)
        if (l.label.toLower().contains(q) || l.code.toLower().contains(q))
            out << l;
    return out;
}

QVariantList TranslationLanguagesQml::rows(const QString &query, bool includeAutoDetect)
{
    QVariantList out;
    const auto &all = includeAutoDetect ? translationSourceLanguages() : translationLanguages();
    for (const TranslationLanguage &l : filterTranslationLanguages(all, query))
        out << QVariantMap{{QStringLiteral("code"), l.code}, {QStringLiteral("label"), l.label},
                           {QStringLiteral("flag"), l.flag}};
    return out;
}

// ---- instructions ----

AiInstructionsModel::AiInstructionsModel(QObject *parent) : QObject(parent) {}

AiInstructionsModel::~AiInstructionsModel() = default;

int AiInstructionsModel::maxLength() const
{
    return kInstructionsMaxLength;
}

// Follows another novel's settings. The old notifier is disconnected before it is let go, since
// others may still hold it and its changes would otherwise keep reaching this model. With an empty
// key no settings are held, `loaded` stays false and save() does nothing.
void AiInstructionsModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    if (m_settings)
        disconnect(m_settings.get(), nullptr, this, nullptr);
    m_settings = key.isEmpty() ? nullptr : NovelAiSettingsFamily::instance().acquire(key);
    // Cleared so that takeLoaded() accepts the new novel's instructions; left true, it would
    // return at once.
    m_loaded = false;
    if (m_settings)
        connect(m_settings.get(), &NovelAiSettingsNotifier::changed, this, &AiInstructionsModel::takeLoaded);
    // Called directly as well as on `changed`, because the settings acquired may already be loaded
    // and then need not signal again.
    takeLoaded();
    emit changed();
}

void AiInstructionsModel::takeLoaded()
{
    // The instructions are taken once, when they first are known; later changes do not move the field.
    if (m_loaded || !m_settings || !m_settings->loaded())
        return;
    // Set before the signal, so that a handler reading `loaded` and `initial` sees both in their
    // new state.
    m_loaded = true;
    m_initial = m_settings->value().instructions;
    emit changed();
}

QColor AiInstructionsModel::onAccent(const QColor &fill) const
{
    return textOnAccent(fill);
}

void AiInstructionsModel::save(const QString &text)
{
    // Without loaded settings the text is dropped silently: no write and no `saved()`.
    if (!m_settings || !m_loaded)
        return;
    // The lambda captures nothing on purpose: a coroutine copies its parameters into its own
    // frame, while captures would die with the temporary lambda at the first wait. The shared
    // pointer keeps the settings alive until the write ends, even if the sheet has closed or moved
    // to another novel.
    [](QPointer<AiInstructionsModel> self, std::shared_ptr<NovelAiSettingsNotifier> settings, QString text)
        -> QCoro::Task<> {
        try {
            auto writing = settings->setInstructions(text);
            co_await writing;
        } catch (const std::exception &e) {
            logLine(kSheetsTag, QStringLiteral("instructions not saved: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        // The model may have been deleted during the write; the write still counts, but there is
        // nobody left to tell.
        if (self)
            emit self->saved();
    }(QPointer<AiInstructionsModel>(this), m_settings, text);
}

// ---- the translation sheet ----

namespace {
// A function-local static is built at its first use, so the order of static initialisation across
// files does not matter.
QString &sharedOriginSlot()
{
    static QString origin;
    return origin;
}
} // namespace

void TranslationSheetModel::setSharedOrigin(const QString &origin)
{
    sharedOriginSlot() = origin;
}

std::shared_ptr<TranslationNotifier> TranslationSheetModel::sharedNotifier()
{
    // A weak pointer, so the views alone keep the notifier alive. When the last of them lets go it
    // is destroyed, and the next call makes a new one with the origin set by then; a live notifier
    // keeps the origin it was made with.
    static std::weak_ptr<TranslationNotifier> shared;
    if (auto live = shared.lock())
        return live;
    auto made = std::make_shared<TranslationNotifier>(sharedOriginSlot());
    shared = made;
    return made;
}

namespace {
ReaderPrefs prefsNow()
{
    return ReaderPrefsNotifier::instance().state();
}

// Writes the languages given and leaves the other as it is: nullopt means "not touched". The
// change is made on the preferences handed to the callback, so their other fields carry over. Both
// values are captured by copy and do not depend on the caller's arguments living on.
void writeLanguages(std::optional<QString> source, std::optional<QString> target)
{
    ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().updatePrefs([source, target](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        if (source)
            next.translateSourceLang = *source;
        if (target)
            next.translateTargetLang = *target;
        return next;
    }),
                                     QStringLiteral("translation languages"));
}
} // namespace

TranslationSheetModel::TranslationSheetModel(QObject *parent) : QObject(parent), m_notifier(sharedNotifier())
{
    // The preferences are read once here; from then on the view's own m_source and m_target decide
    // what run() asks for.
    const ReaderPrefs prefs = prefsNow();
    m_source = prefs.translateSourceLang;
    m_target = prefs.translateTargetLang;
    connect(m_notifier.get(), &TranslationNotifier::changed, this, &TranslationSheetModel::stateChanged);
    connect(m_notifier.get(), &TranslationNotifier::changed, this, &TranslationSheetModel::watchWordSaved);
}

// Defined here, where QueryWatcher is a complete type, because the unique_ptr member must be able
// to delete it.
TranslationSheetModel::~TranslationSheetModel()
{
    // The shared result does not linger for the next view: cleared once this one has gone, unless another view
    // (the sheet a tap on the quick card opens) has asked for its own translation since.
    disconnect(m_notifier.get(), nullptr, this, nullptr);
    // The timer outlives this object, so it gets a weak pointer and a copy of the number, never
    // `this`. If this was the last view, the notifier goes with it and lock() finds nothing to
    // clear.
    std::weak_ptr<TranslationNotifier> weak = m_notifier;
    const quint64 asked = m_asked;
    QTimer::singleShot(0, qApp, [weak, asked] {
        // Suppose this view's last request was generation 5. If the notifier still stands at 5 the
        // result is cleared; if another view has asked since and it stands at 6, that result
        // stays. A view that never asked has 0 and clears nothing.
        if (auto live = weak.lock(); live && asked != 0 && live->generation() == asked)
            live->clear();
    });
}

QString TranslationSheetModel::status() const
{
    switch (m_notifier->status()) {
    case TranslationNotifier::Status::loading:
        return QStringLiteral("loading");
    case TranslationNotifier::Status::error:
        return QStringLiteral("error");
    case TranslationNotifier::Status::data:
        break;
    }
    // The notifier's `data` status also covers having no result, which QML sees as "empty".
    return m_notifier->result() ? QStringLiteral("result") : QStringLiteral("empty");
}

QString TranslationSheetModel::translated() const
{
    return m_notifier->result() ? m_notifier->result()->translatedText : QString();
}

QString TranslationSheetModel::detected() const
{
    return m_notifier->result() ? m_notifier->result()->detectedLang : QString();
}

// The failure is kept as an exception pointer, so it is rethrown here to get at its type, from
// which aiErrorMessage() chooses the localised wording. Something thrown that is not a
// std::exception is worded as an unknown error.
QString TranslationSheetModel::errorText() const
{
    if (!m_notifier->error())
        return QString();
    try {
        std::rethrow_exception(m_notifier->error());
    } catch (const std::exception &e) {
        return aiErrorMessage(CurrentLocalizations::instance().catalogue(), e);
    } catch (...) {
        return aiErrorMessage(CurrentLocalizations::instance().catalogue(), std::runtime_error("unknown"));
    }
}

// "auto" cannot become a target language, so with that source a swap has to wait for a result that
// may name the detected one.
bool TranslationSheetModel::canSwap() const
{
    return m_source != QLatin1String("auto") || m_notifier->result().has_value();
}

// A request for "auto" detected as "ja" gives "ja". If nothing was detected "auto" itself is
// returned, and an explicit source is kept whatever was detected.
QString TranslationSheetModel::vocabLang(const TranslationResult &result)
{
    return result.sourceLang == QLatin1String("auto") && !result.detectedLang.isEmpty() ? result.detectedLang
                                                                                       : result.sourceLang;
}

bool TranslationSheetModel::wordSaveOffered() const
{
    return m_text.trimmed().size() <= kMaxSavedWordLength;
}

bool TranslationSheetModel::wordSaveEnabled() const
{
    const std::optional<TranslationResult> &r = m_notifier->result();
    // A translation of nothing but spaces does not count, so no word is saved with a blank
    // meaning.
    return m_notifier->status() == TranslationNotifier::Status::data && r && !r->translatedText.trimmed().isEmpty();
}

bool TranslationSheetModel::wordSaved() const
{
    // Before the first answer the text counts as not saved.
    return m_saved && m_saved->hasValue() && m_saved->value();
}

// Runs on each change of the notifier and keeps one watcher on the saved state of the word shown.
// The key tells whether the word or its language really changed, so repeated signals for the same
// result do not restart the query.
void TranslationSheetModel::watchWordSaved()
{
    // Watched only while a result is shown (none while a translation runs or after a failure).
    const std::optional<TranslationResult> &r = m_notifier->result();
    const bool shown = m_notifier->status() == TranslationNotifier::Status::data && r;
    // The null character keeps the two parts apart, so "ab" with "c" differs from "a" with "bc".
    // It also makes the key of a shown result non-empty, even for an empty text, so it cannot be
    // mistaken for the empty key that means nothing is shown.
    const QString key = shown ? r->sourceText + QChar(0) + vocabLang(*r) : QString();
    if (key == m_savedKey)
        return;
    m_savedKey = key;
    // Deleting the old watcher also drops its connection, so a late answer for the previous word
    // cannot arrive here.
    m_saved.reset();
    if (shown) {
        m_saved = SavedWordActions::instance().watchIsSaved(r->sourceText, vocabLang(*r), nullptr);
        connect(m_saved.get(), &QueryWatcherBase::updated, this, &TranslationSheetModel::wordSavedChanged);
    }
    // Needed even before the new watcher answers: wordSaved() has just fallen back to false, and
    // QML would go on showing the previous word's state.
    emit wordSavedChanged();
}

// Saves or removes depending on wordSaved(). It sends no signal itself: the toggle in QML moves
// when the watcher reports the database's new state, so a failed write leaves it as it was.
void TranslationSheetModel::toggleWordSaved()
{
    if (!wordSaveOffered() || !wordSaveEnabled())
        return;
    // The word comes from the result and not from m_text, which may have been edited since the
    // request; text and translation therefore always belong together.
    const TranslationResult r = *m_notifier->result();
    const QString lang = vocabLang(r);
    SavedWordActions &words = SavedWordActions::instance();
    if (wordSaved())
        startLoggedTask(words.removeByWord(r.sourceText, lang), QStringLiteral("Translation"),
                        QStringLiteral("vocabulary removal failed: "));
    else
        startLoggedTask(words.save(lang, DictionaryResult::fromTranslation(r.sourceText, r.translatedText), r.sourceText),
                        QStringLiteral("Translation"), QStringLiteral("vocabulary save failed: "));
}

QuickTranslationModel::QuickTranslationModel(QObject *parent) : TranslationSheetModel(parent) {}

// Makes the first request at once, without the settling delay; further calls do nothing. Until
// then setQuickText() only stores the text.
void QuickTranslationModel::begin()
{
    if (m_started)
        return;
    m_started = true;
    run();
}

// Each change takes a new generation and starts its own wait. With changes at 0 ms and 200 ms, the
// first wait wakes at 350 ms, finds a newer generation and gives up; the second wakes at 550 ms
// and translates the text as it then stands.
void QuickTranslationModel::setQuickText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit inputsChanged();
    if (!m_started)
        return;
    // A selection still changing is translated once it rests.
    const quint64 generation = ++m_generation;
    [](QuickTranslationModel *self, quint64 generation) -> QCoro::Task<> {
        // Tells after the wait whether the card still exists. It has to be tested before `self` is
        // read, as the order of the condition below does.
        const OwnerGuard owner(self);
        auto settling = AppScope::instance().clock().delay(kSettle, self);
        co_await settling;
        if (owner && generation == self->m_generation)
            self->run();
    }(this, generation);
}

QString QuickTranslationModel::failureText() const
{
    const QString message = errorText();
    // An empty message means there is no failure, so the "failed" prefix is not shown alone.
    return message.isEmpty() ? QString() : L10n::readerTranslateFailed(message);
}

void TranslationSheetModel::run()
{
    m_notifier->translate(m_text, m_source, m_target);
    // Read after translate(), so that it is the number of this request; the destructor compares it
    // to see whether the shared result is still this view's own.
    m_asked = m_notifier->generation();
}

void TranslationSheetModel::start()
{
    run();
}

void TranslationSheetModel::pickSource(const QString &code)
{
    pick(true, code);
}

void TranslationSheetModel::pickTarget(const QString &code)
{
    pick(false, code);
}

// Shared by both pickers. Choosing the current language again, or passing an empty code, changes
// nothing, writes no preference and sends no request.
void TranslationSheetModel::pick(bool source, const QString &code)
{
    QString &lang = source ? m_source : m_target;
    if (code.isEmpty() || code == lang)
        return;
    // `lang` refers to the member itself, so this line changes m_source or m_target. It must come
    // before run(), which reads both.
    lang = code;
    emit languagesChanged();
    emit stateChanged(); // the swap's availability follows the source
    writeLanguages(source ? std::optional<QString>(code) : std::nullopt, source ? std::nullopt : std::optional<QString>(code));
    run();
}

// Turns the direction round and translates the same text again. "ja" to "en" becomes "en" to "ja";
// "auto" to "en" with "ko" detected becomes "en" to "ko". When the result names no detected
// language, "en" becomes the target.
void TranslationSheetModel::swap()
{
    if (!canSwap())
        return;
    const QString detectedCode = detected();
    const QString newTarget = m_source != QLatin1String("auto") ? m_source
                              : detectedCode.isEmpty()           ? QStringLiteral("en")
                                                                 : detectedCode;
    const QString newSource = m_target;
    // With the same language on both sides, such as "en" to "en", a swap would change nothing, so
    // no preference is written and no request is sent.
    if (m_target == m_source && newTarget == m_target)
        return;
    m_source = newSource;
    m_target = newTarget;
    emit languagesChanged();
    emit stateChanged();
    writeLanguages(newSource, newTarget);
    run();
}

// ---- bulk translation ----

BulkTranslateModel::BulkTranslateModel(QObject *parent) : QObject(parent)
{
    // The signal is for all novels, so this model's own progress is looked up by key. The chapters
    // are recounted only when done plus failed has moved: going from 3 done and 1 failed to 4 done
    // and 1 failed recounts, a mere status change does not. A novel without a run counts as -1, so
    // a run appearing or vanishing also recounts.
    connect(&BulkTranslate::instance(), &BulkTranslate::progressChanged, this, [this] {
        const auto p = BulkTranslate::instance().progressOf(m_novelKey);
        const int sum = p ? p->done + p->failed : -1;
        if (sum != m_lastSum) {
            m_lastSum = sum;
            recount();
        }
        emit changed();
    });
    // recount() asks for the translation language afresh each time, so a changed preference is
    // taken into account.
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &BulkTranslateModel::recount);
}

void BulkTranslateModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    const auto p = BulkTranslate::instance().progressOf(key);
    // Takes the present sum as the starting point, so the next progress signal does not repeat the
    // count that this method starts itself.
    m_lastSum = p ? p->done + p->failed : -1;
    if (m_settings)
        disconnect(m_settings.get(), nullptr, this, nullptr);
    m_settings = key.isEmpty() ? nullptr : NovelAiSettingsFamily::instance().acquire(key);
    // -1 marks settings not loaded yet, so that the mode they bring when they load is noticed as a
    // change and counted.
    m_lastMode = m_settings && m_settings->loaded() ? int(m_settings->value().textMode) : -1;
    // The handler uses m_settings without a null check. That holds because the disconnect above
    // cuts the old notifier off before the pointer is replaced, so only the notifier now held can
    // call it.
    if (m_settings)
        connect(m_settings.get(), &NovelAiSettingsNotifier::changed, this, [this] {
            const int mode = int(m_settings->value().textMode);
            if (mode != m_lastMode) {
                m_lastMode = mode;
                recount();
            }
        });
    emit changed();
    recount();
}

// Counts the chapters still to translate and lists the downloaded ones, over three waits in a row.
// A later call takes a higher serial, so when count 4 starts while count 3 is waiting, the answer
// of 3 is thrown away. After a failure the previous numbers stay.
void BulkTranslateModel::recount()
{
    if (m_novelKey.isEmpty())
        return;
    const quint64 serial = ++m_countSerial;
    [](QPointer<BulkTranslateModel> self, QString key, quint64 serial) -> QCoro::Task<> {
        try {
            auto langing = BulkTranslate::instance().bulkBodyLang(key);
            const QString lang = co_await langing;
            auto pending = pendingTranslationIndexes(key, lang);
            const QList<int> left = co_await pending;
            DownloadedChapterSource source;
            auto listing = source.downloadedIndexes(key);
            const QList<int> downloaded = co_await listing;
            // `self` is tested first, since reading the serial of a deleted model would crash.
            if (!self || serial != self->m_countSerial)
                co_return;
            // Both results are stored before the one signal, so QML does not see a new count
            // beside an old list.
            self->m_pending = int(left.size());
            self->m_downloaded.clear();
            for (int idx : downloaded)
                self->m_downloaded << idx;
            self->m_downloadedLoaded = true;
            emit self->changed();
        } catch (const std::exception &e) {
            logLine(kSheetsTag, QStringLiteral("pending count failed: ") + QString::fromUtf8(e.what()));
        }
    }(QPointer<BulkTranslateModel>(this), m_novelKey, serial);
}

QString BulkTranslateModel::status() const
{
    const auto p = BulkTranslate::instance().progressOf(m_novelKey);
    return p ? bulkTranslateStatusName(p->status) : QString();
}

int BulkTranslateModel::done() const
{
    const auto p = BulkTranslate::instance().progressOf(m_novelKey);
    return p ? p->done : 0;
}

int BulkTranslateModel::failed() const
{
    const auto p = BulkTranslate::instance().progressOf(m_novelKey);
    return p ? p->failed : 0;
}

int BulkTranslateModel::total() const
{
    const auto p = BulkTranslate::instance().progressOf(m_novelKey);
    return p ? p->total : 0;
}

double BulkTranslateModel::fraction() const
{
    const auto p = BulkTranslate::instance().progressOf(m_novelKey);
    // -1 also stands for no run at all, which keeps it apart from a run at 0.
    return p && p->fraction() ? *p->fraction() : -1;
}

QString BulkTranslateModel::errorText() const
{
    const auto p = BulkTranslate::instance().progressOf(m_novelKey);
    if (!p || !p->error)
        return QString();
    return aiErrorMessage(CurrentLocalizations::instance().catalogue(), *p->error, m_ownKeyStored);
}

void BulkTranslateModel::setOwnKeyStored(bool stored)
{
    if (stored == m_ownKeyStored)
        return;
    // The flag only affects how errorText() words a failure, so the signal is there to make QML
    // read that text again.
    m_ownKeyStored = stored;
    emit changed();
}

// Nothing here refers to the model: the key is copied into the coroutine, so a start under way is
// not disturbed when the sheet closes or turns to another novel.
void BulkTranslateModel::start(int fromIdx, int toIdx)
{
    [](QString key, int from, int to) -> QCoro::Task<> {
        try {
            auto starting = BulkTranslate::instance().start(key, from, to);
            co_await starting;
        } catch (const std::exception &e) {
            logLine(kSheetsTag, QStringLiteral("bulk start failed: ") + QString::fromUtf8(e.what()));
        }
    }(m_novelKey, fromIdx, toIdx);
}

void BulkTranslateModel::cancel()
{
    BulkTranslate::instance().cancel(m_novelKey);
}

// Counts what a run over the range would translate. The serial is handed back untouched, and
// answers to older asks are sent too, which is why the caller has to compare it. A failure is only
// logged, with no answer.
void BulkTranslateModel::preview(int serial, int fromIdx, int toIdx)
{
    [](QPointer<BulkTranslateModel> self, QString key, int serial, int from, int to) -> QCoro::Task<> {
        try {
            auto previewing = BulkTranslate::instance().previewPending(key, from, to);
            const QList<int> pending = co_await previewing;
            if (self)
                emit self->previewReady(serial, int(pending.size()));
        } catch (const std::exception &e) {
            logLine(kSheetsTag, QStringLiteral("bulk preview failed: ") + QString::fromUtf8(e.what()));
        }
    }(QPointer<BulkTranslateModel>(this), m_novelKey, serial, fromIdx, toIdx);
}

QColor BulkTranslateModel::onAccent(const QColor &fill) const
{
    return textOnAccent(fill);
}

// " 12 " gives 11. "-3", "abc" and a number too large for an int all give -1, which cannot be
// confused with a real index.
int BulkRangeRules::parse(const QString &field)
{
    bool ok = false;
    const int n = field.trimmed().toInt(&ok);
    return ok && n > 0 ? n - 1 : -1;
}

// Takes the first and last entries as the limits, so the list must be in ascending order. With
// downloads from 10 to 99 and chapter 20 open, "all" is 10 to 99, "fromHere" 20 to 99 and "next"
// 20 to 49, which is 30 indexes with both ends included.
QVariantList BulkRangeRules::quickRanges(const QVariantList &downloaded, int current)
{
    if (downloaded.isEmpty())
        return {};
    const int min = downloaded.first().toInt();
    const int max = downloaded.last().toInt();
    const auto range = [](const char *key, int from, int to) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("from"), from},
                           {QStringLiteral("to"), to}};
    };
    QVariantList out{range("all", min, max)};
    // Past the last download there is nothing ahead, so only "all" is offered. Before the first
    // one the start moves up to it: with downloads from 10, chapter 5 starts at 10.
    if (max >= current) {
        const int here = std::clamp(current, min, max);
        out << range("fromHere", here, max) << range("next", here, std::clamp(current + 29, min, max));
    }
    return out;
}

// Both ends count: of the downloads 2, 5 and 9, the range 3 to 9 holds two. A range whose start
// lies after its end holds none.
int BulkRangeRules::downloadedIn(const QVariantList &downloaded, int fromIdx, int toIdx)
{
    int n = 0;
    for (const QVariant &v : downloaded)
        n += v.toInt() >= fromIdx && v.toInt() <= toIdx ? 1 : 0;
    return n;
}

namespace {

// The downloads screen's "Translating" rows: the queued and running bulk translations with their novels'
// titles (read once per novel; the key until then).
void installDownloadsTranslating()
{
    // Shared by the row builder, the progress handler and the title queries, all of which outlive
    // this function.
    auto titles = std::make_shared<QHash<QString, QString>>();
    DownloadsTranslatingSource &source = DownloadsTranslatingSource::instance();
    // Rows are built from the live progress at each call, so a finished or cancelled run drops out
    // without any clean-up here.
    source.rows = [titles]() {
        QVariantList out;
        for (const BulkTranslateProgress &p : BulkTranslate::instance().progress()) {
            if (p.status != BulkTranslateStatus::queued && p.status != BulkTranslateStatus::running)
                continue;
            out << QVariantMap{{QStringLiteral("novelKey"), p.novelKey},
                               {QStringLiteral("jobId"), QStringLiteral("translate:") + p.novelKey},
                               {QStringLiteral("title"), titles->value(p.novelKey, p.novelKey)},
                               {QStringLiteral("status"), bulkTranslateStatusName(p.status)},
                               {QStringLiteral("done"), p.done},
                               {QStringLiteral("failed"), p.failed},
                               {QStringLiteral("total"), p.total},
                               {QStringLiteral("inLibrary"), true}};
        }
        return out;
    };
    source.stop = [](const QString &key) { BulkTranslate::instance().cancel(key); };
    QObject::connect(&BulkTranslate::instance(), &BulkTranslate::progressChanged, &source, [titles] {
        for (const BulkTranslateProgress &p : BulkTranslate::instance().progress()) {
            if (titles->contains(p.novelKey))
                continue;
            // The key goes in as its own title before the query starts. Progress signals arriving
            // meanwhile find it and start no second query, and the key stays as the title if the
            // novel has no row, its title is null or the query fails.
            titles->insert(p.novelKey, p.novelKey);
            [](std::shared_ptr<QHash<QString, QString>> titles, QString key) -> QCoro::Task<> {
                try {
                    auto reading = DatabaseService::instance().db().select(
                        QStringLiteral("SELECT title FROM novels WHERE novel_key = ?"), {key});
                    const QList<SqlRow> rows = co_await reading;
                    if (!rows.isEmpty() && !isSqlNull(rows.first().values().at(0)))
                        titles->insert(key, sqlValueText(rows.first().values().at(0)));
                    // Sent once the title query has answered, so that the screen asks for the rows
                    // again and replaces the key with the title.
                    emit DownloadsTranslatingSource::instance().changed();
                } catch (const std::exception &e) {
                    logLine(kSheetsTag, QStringLiteral("novel title: ") + QString::fromUtf8(e.what()));
                }
            }(titles, p.novelKey);
        }
        emit DownloadsTranslatingSource::instance().changed();
    });
}

} // namespace

// ---- where the sheets plug into the reader and the novel page ----

namespace {

void openFromReader(const char *function, const QVariantMap &context)
{
    // The small QML object holds one function per entry point, and `function` must be the name of
    // one of them: "ai", "translate" or "wait". The waiting view takes its colours through
    // Qt.binding, so they follow the reader's theme while it is shown instead of keeping the
    // values from its creation.
    callQmlOpener(context, "velmoraAiOpener",
                  QByteArrayLiteral("import QtQml\nimport Velmora.Ai\nimport Velmora.Reader.Screen\nQtObject {\n"
                                    "  function ai(host, c) {\n"
                                    "    AiSheets.showAiSheetFromReader(host, c, () => ReaderScreenHooks.runAction('story', c))\n"
                                    "  }\n"
                                    "  function translate(host, c) { AiSheets.showTranslationSheet(host, c.text) }\n"
                                    "  function wait(host, c) {\n"
                                    "    const view = Qt.createComponent('qrc:/qt/qml/Velmora/Ai/AiInkWait.qml')\n"
                                    "      .createObject(c.area, { surface: c.surface, controller: c.controller })\n"
                                    "    if (view) {\n"
                                    "      view.paperColor = Qt.binding(() => c.screen.colors.bg)\n"
                                    "      view.inkColor = Qt.binding(() => c.screen.colors.text)\n"
                                    "      view.accentColor = Qt.binding(() => c.screen.colors.accent)\n"
                                    "    }\n  }\n}\n"),
                  function, kSheetsTag);
}

} // namespace

// Generated by Qt's build for the QML module Velmora.Ai, without a header of its own, hence the
// declaration by hand.
extern void qml_register_types_Velmora_Ai();

// Meant to run once at start-up, before any QML that needs these types is loaded. A second call
// would connect another progress handler with its own table of titles, and each title would be
// queried again.
void registerAiQml()
{
    qml_register_types_Velmora_Ai();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setActionHandler(QStringLiteral("ai"), [](const QVariantMap &c) { openFromReader("ai", c); });
    hooks.setActionHandler(QStringLiteral("selectionTranslate"), [](const QVariantMap &c) { openFromReader("translate", c); });
    // The reader screen asks once for its waiting view over the chapter surface.
    hooks.setActionHandler(QStringLiteral("translationWait"), [](const QVariantMap &c) { openFromReader("wait", c); });
    installDownloadsTranslating();
    ReaderSelectionScope::setQuickCard(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Ai/QuickTranslationCard.qml")));
    NovelPageDoors::setDoor(QStringLiteral("aiSettings"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Ai/AiSettingsDoor.qml")));
}
