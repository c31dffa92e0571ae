/*
 * Feeds the saved words page and the flashcard review with ready-worded maps and lists.
 * SavedWordsModel watches the database and builds its chips and rows afresh on each read, so its
 * signals only tell the view to read again. FlashcardReviewModel loads the due cards once and
 * works on a session in memory: a grade or undo shows at once, while its database write joins a
 * queue that runs one write at a time in order. That queue is shared with the coroutine draining
 * it and can outlive the model.
 */
#include "features/vocabulary/presentation/vocabulary_models.h"

#include <algorithm>

#include "core/config/preference_store.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/ai/domain/target_language.h"
#include "features/dictionary/domain/dictionary_model.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "shared/components/app_notices.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_format.h"
#include "l10n/localizations.h"
#include "l10n/gen/keys/settings.h"


namespace {

QString masteryLabel(VocabMastery m)
{
    const AppLocalizations &t = AppLocalizations::of();
    switch (m) {
    case VocabMastery::fresh: return t.text(L10n::settingsVocabMasteryNew);
    case VocabMastery::learning: return t.text(L10n::settingsVocabMasteryLearning);
    case VocabMastery::familiar: return t.text(L10n::settingsVocabMasteryFamiliar);
    case VocabMastery::mastered: return t.text(L10n::settingsVocabMasteryMastered);
    }
    // Only a value outside the enum gets here.
    return QString();
}

// The dictionary senses of a saved entry as lines: the part of speech, then the numbered definitions with their
// examples; at most `maxSenses` senses of each entry and `maxExamples` examples of each sense when given. With
// `quotes`, each sense's quotations follow its examples, with their reference when they have one.
QVariantList entryLines(const SavedWordItem &w, int maxSenses = -1, int maxExamples = -1, bool quotes = false)
{
    QVariantList out;
    const DictionaryResult result = DictionaryResult::fromEntriesJson(w.word, w.entriesJson);
    for (const DictionaryEntry &entry : result.entries) {
        if (!entry.partOfSpeech.isEmpty())
            out << QVariantMap{{"kind", "pos"}, {"text", entry.partOfSpeech}};
        // Numbering and the sense limit start again with each entry: two entries of four senses
        // with maxSenses 3 give 1 to 3 twice.
        int n = 0;
        for (const DictionarySense &sense : entry.senses) {
            if (maxSenses >= 0 && n >= maxSenses)
                break;
            QString tags = sense.tags.join(QStringLiteral(", "));
            out << QVariantMap{{"kind", "sense"}, {"tags", tags},
                               {"text", QString::number(++n) + QStringLiteral(". ") + sense.definition}};
            int examples = 0;
            for (const QString &example : sense.examples) {
                // With maxExamples 1 the first example compares 0 and passes, the second compares
                // 1 and stops. At -1 the counter is never touched.
                if (maxExamples >= 0 && examples++ >= maxExamples)
                    break;
                out << QVariantMap{{"kind", "example"}, {"text", QStringLiteral("\u201c") + example + QStringLiteral("\u201d")}};
            }
            if (!quotes)
                continue;
            for (const Quote &quote : sense.quotes) {
                QString text = QStringLiteral("\u201c") + quote.text + QStringLiteral("\u201d");
                if (!quote.reference.isEmpty())
                    text += QStringLiteral(" \u2014 ") + quote.reference;
                // Quotations carry the same kind as examples, so the view cannot tell them apart
                // by it.
                out << QVariantMap{{"kind", "example"}, {"text", text}};
            }
        }
    }
    return out;
}

} // namespace

SavedWordsModel::SavedWordsModel(QObject *parent) : QObject(parent)
{
    SavedWordActions &actions = SavedWordActions::instance();
    m_list = actions.watchList(this);
    m_due = actions.watchDueCount(this);
    connect(m_list.get(), &QueryWatcherBase::updated, this, &SavedWordsModel::changed);
    // A failure reports through the same signal, because loading() and failed() change with it.
    connect(m_list.get(), &QueryWatcherBase::failed, this, &SavedWordsModel::changed);
    // The chips and rows are worded when read: a language chosen while the page stays in the stack rewords them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &SavedWordsModel::changed);
    connect(m_due.get(), &QueryWatcherBase::updated, this, &SavedWordsModel::dueChanged);
}

SavedWordsModel::~SavedWordsModel() = default;

bool SavedWordsModel::loading() const
{
    // An error ends the loading state as well, so the page never shows both loading and failed.
    return !m_list->hasValue() && m_list->error().isEmpty();
}

bool SavedWordsModel::failed() const
{
    return !m_list->error().isEmpty();
}

int SavedWordsModel::totalCount() const
{
    return int(m_list->value().size());
}

int SavedWordsModel::dueCount() const
{
    // Reads 0 until the first count has arrived.
    return m_due->hasValue() ? m_due->value() : 0;
}

void SavedWordsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

void SavedWordsModel::tapChip(int band)
{
    // A second tap on the selected chip clears the filter: with band 2 chosen, tapping 2 gives -1.
    // Any negative band, such as the "all" chip's -1, clears it too.
    m_filter = band < 0 || band == m_filter ? -1 : band;
    emit changed();
}

QVariantList SavedWordsModel::chips() const
{
    // Counted over the whole list, whatever the filter or search, so the four counts add up to the
    // "all" chip's. The array and the loop below rely on the mastery values being 0 to 3.
    std::array<int, 4> counts{};
    for (const SavedWordItem &w : m_list->value())
        ++counts[size_t(vocabMasteryOf(w.box))];
    QVariantList out{QVariantMap{{"band", -1}, {"label", AppLocalizations::of().text(L10n::settingsStatsAll)},
                                 {"count", totalCount()}, {"selected", m_filter < 0}}};
    for (int b = 0; b < 4; ++b)
        out << QVariantMap{{"band", b}, {"label", masteryLabel(VocabMastery(b))}, {"count", counts[size_t(b)]},
                           {"selected", m_filter == b}};
    return out;
}

QVariantList SavedWordsModel::words() const
{
    // Lowered once here, and m_query keeps what was typed. Spaces are not trimmed, so they have to
    // match as well.
    const QString query = m_query.toLower();
    const AppLocalizations &t = AppLocalizations::of();
    QVariantList out;
    for (const SavedWordItem &w : m_list->value()) {
        const VocabMastery mastery = vocabMasteryOf(w.box);
        if (m_filter >= 0 && int(mastery) != m_filter)
            continue;
        // The search looks at the word and its definition only, not at the senses or the context
        // sentence.
        if (!query.isEmpty() && !w.word.toLower().contains(query) && !w.definition.toLower().contains(query))
            continue;
        QStringList meta;
        for (const QString &part : {w.phonetic, w.partOfSpeech})
            if (!part.isEmpty())
                meta << part;
        const QVariantList lines = entryLines(w, -1, -1, true);
        QStringList progress;
        if (w.reviewCount > 0)
            progress << t.text(L10n::settingsVocabReviewStats, qint64(w.reviewCount), qint64(vocabAccuracy(w.correctCount, w.reviewCount)));
        // A mastered word gets the note in place of its next review date, even when it has one.
        if (mastery == VocabMastery::mastered)
            progress << t.text(L10n::settingsVocabMasteredNote);
        else if (w.dueAt)
            progress << t.text(L10n::settingsVocabNextReview,
                               l10nDate(AppLocalizations::of().localeName(), w.dueAt->toLocalTime().date(), "yMMMd"));
        // A word in box 0 with no reviews, senses or context sentence has nothing to unfold, so it
        // is not expandable. Progress shows as soon as the word has left box 0 or has been
        // reviewed once.
        out << QVariantMap{{"id", w.id},
                           {"word", w.word},
                           {"lang", w.lang},
                           {"flag", translationFlagForCode(w.lang)},
                           {"meta", meta.join(QStringLiteral("  \u00b7  "))},
                           {"definition", w.definition},
                           {"band", int(mastery)},
                           {"bandLabel", masteryLabel(mastery)},
                           {"lines", lines},
                           {"context", w.contextSentence.isEmpty() ? QString()
                                                                   : t.text(L10n::settingsSavedWordsInContext, QVariant(w.contextSentence))},
                           {"showProgress", w.box > 0 || w.reviewCount > 0},
                           {"progress", progress.join(QLatin1Char('\n'))},
                           {"expandable", !lines.isEmpty() || !w.contextSentence.isEmpty() || w.box > 0 || w.reviewCount > 0},
                           {"removeBody", t.text(L10n::settingsSavedWordsRemoveDialogBody, QVariant(w.word))}};
    }
    return out;
}

void SavedWordsModel::remove(qint64 id)
{
    // The task starts at once and its result is dropped, so a failure is not reported here.
    // Nothing is emitted either: the rows change when the list watcher next updates.
    auto task = SavedWordActions::instance().remove(id);
    Q_UNUSED(task);
}

void SavedWordsModel::resetProgress(qint64 id)
{
    auto task = SavedWordActions::instance().resetProgress(id);
    Q_UNUSED(task);
}

FlashcardReviewModel::FlashcardReviewModel(QObject *parent) : QObject(parent)
{
    // A missing or unknown stored value means the classic mode.
    m_swipe = AppScope::instance().prefs().getString(QString::fromLatin1(kModeKey)).value_or(QString()) == QLatin1String("swipe");
    // Needs m_swipe to be set, as the hint belongs to the swipe mode alone.
    checkHint();
    // The card's back, its context line and the summary are worded when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &FlashcardReviewModel::changed);
    auto loading = load();
    Q_UNUSED(loading);
}

// The weak pointer held by load() expires along with m_alive, so a late result is dropped. Writes
// still waiting are not cancelled, since drain() holds the queue itself.
FlashcardReviewModel::~FlashcardReviewModel()
{
    *m_alive = false;
}

QCoro::Task<> FlashcardReviewModel::load()
{
    // Taken before the first suspension: the model may be destroyed during the wait, and no member
    // may be touched afterwards until this has been checked.
    std::weak_ptr<bool> alive = m_alive;
    QList<SavedWordItem> words;
    try {
        auto task = SavedWordActions::instance().dueFlashcards();
        words = co_await task;
    } catch (...) {
        co_return; // stays loading, as nothing can be reviewed
    }
    // Words handed to loadWords() in the meantime win over the ones read here.
    if (alive.expired() || m_session.loaded())
        co_return;
    loadWords(std::move(words));
}

void FlashcardReviewModel::loadWords(QList<SavedWordItem> words)
{
    m_session.load(std::move(words));
    emit changed();
}

namespace {
QVariantMap cardOf(const SavedWordItem *w)
{
    // An empty queue has no current card and gives an empty map.
    if (!w)
        return {};
    QString context;
    QStringList contextSpans;
    if (!w->contextSentence.isEmpty()) {
        context = AppLocalizations::of().text(L10n::settingsFlashcardFromReading, QVariant(w->contextSentence));
        // The worded context holds a lead-in round the sentence, and the search for the word
        // starts where the sentence does. If the sentence cannot be found in it, the -1 becomes 0
        // and the whole text is searched.
        contextSpans = highlightWordSpans(context, std::max<qsizetype>(0, context.indexOf(w->contextSentence)), w->word);
    }
    // The answer side: the first three senses of each saved entry with one example each, else the definition.
    QVariantList back = entryLines(*w, 3, 1);
    // A card without senses or definition shows a dash, so the back is never blank.
    if (back.isEmpty())
        back << QVariantMap{{"kind", "definition"}, {"text", w->definition.isEmpty() ? QStringLiteral("\u2014") : w->definition}};
    return QVariantMap{{"id", w->id},
                       {"word", w->word},
                       {"phonetic", w->phonetic},
                       {"partOfSpeech", w->partOfSpeech},
                       {"definition", w->definition},
                       {"context", context},
                       {"contextSpans", contextSpans},
                       {"back", back},
                       {"band", int(vocabMasteryOf(w->box))},
                       {"bandLabel", masteryLabel(vocabMasteryOf(w->box))}};
}
} // namespace

QVariantMap FlashcardReviewModel::card() const
{
    return cardOf(m_session.current());
}

std::function<void(const QString &, const QString &)> &FlashcardReviewModel::pronouncer()
{
    // One function shared by all review models, empty until someone assigns it through the
    // returned reference. While it is empty, pronounce() does nothing.
    static std::function<void(const QString &, const QString &)> speaker;
    return speaker;
}

void FlashcardReviewModel::pronounce()
{
    const SavedWordItem *w = m_session.current();
    // Said in the speech locale of the word's language (en → en-US), as the dictionary says it.
    if (w && pronouncer())
        pronouncer()(w->word, ReaderScreenRules::ttsLocaleForLang(w->lang));
}

QVariantList FlashcardReviewModel::beneath() const
{
    QVariantList out;
    // At most the two cards after the current one, nearest first: a queue of five gives places 1
    // and 2, a queue of one gives none.
    for (qsizetype i = 1; i < std::min<qsizetype>(3, m_session.queue().size()); ++i)
        out << cardOf(&m_session.queue()[i]);
    return out;
}

QString FlashcardReviewModel::summaryTitle() const
{
    const AppLocalizations &t = AppLocalizations::of();
    return hadCards() ? t.text(L10n::settingsFlashcardSessionComplete) : t.text(L10n::settingsFlashcardNothingDue);
}

QString FlashcardReviewModel::summaryText() const
{
    const AppLocalizations &t = AppLocalizations::of();
    // Each grade counts, not each card: one card graded again and then good makes two reviews and
    // 50 percent.
    return hadCards() ? t.text(L10n::settingsFlashcardSessionSummary, qint64(m_session.reviewed()), qint64(m_session.percent()))
                      : t.text(L10n::settingsFlashcardAllReviewed);
}

void FlashcardReviewModel::cardChanged()
{
    // Cleared before the signal, so the next card never appears with its answer or context already
    // open.
    m_revealed = false;
    m_contextShown = false;
    emit changed();
}

void FlashcardReviewModel::reveal()
{
    m_revealed = true;
    emit changed();
}

void FlashcardReviewModel::toggleReveal()
{
    // Turns the card both ways, while reveal() only opens it and may be repeated without effect.
    m_revealed = !m_revealed;
    emit changed();
}

void FlashcardReviewModel::showContext()
{
    m_contextShown = true;
    emit changed();
}

void FlashcardReviewModel::grade(int grade)
{
    // The grade arrives as a plain int, and values outside 0 to 2 are pulled to the nearest end
    // before the cast.
    const auto g = FlashcardGrade(std::clamp(grade, 0, 2));
    const SavedWordItem *current = m_session.current();
    if (!current)
        return;
    // Copied now because `current` points into the queue, and the session's grade() removes that
    // element.
    const qint64 id = current->id;
    const std::optional<SavedWordItem> graded = m_session.grade(g, AppScope::instance().clock().now());
    cardChanged();
    // Only the id and grade are passed on, so the store works out the new schedule itself rather
    // than saving the session's graded copy. The closure holds values, not `this`, as it may run
    // after the model is gone.
    enqueue([id, g]() { return SavedWordActions::instance().grade(id, g); });
    // Box 6 is where vocabMasteryOf() begins to say mastered; the two must change together. The
    // message comes with each grade that lands there, also for a word that was mastered before.
    if (graded && graded->box >= 6) {
        const QString text = AppLocalizations::of().text(L10n::settingsFlashcardMasteredToast, QVariant(graded->word));
        if (AppNotices *notices = AppScope::instance().find<AppNotices>()) {
            // Takes down the notice on show first, so quick grades do not leave the user waiting
            // through older ones.
            notices->hideCurrent();
            notices->showText(text, 3000);
        }
        // Emitted whether or not the app has a notices object.
        emit mastered(text);
    }
}

void FlashcardReviewModel::undo()
{
    const std::optional<SavedWordItem> restored = m_session.undo();
    if (!restored)
        return;
    cardChanged();
    // A mastered message may no longer be true once the grade is taken back.
    if (AppNotices *notices = AppScope::instance().find<AppNotices>())
        notices->hideCurrent();
    const SavedWordItem item = *restored;
    // Goes through the same queue as the grade, so it runs after that grade's write. Run side by
    // side, the grade could land last and undo the restoring.
    enqueue([item]() { return SavedWordActions::instance().restoreSrs(item); });
}

void FlashcardReviewModel::setSwipeMode(bool swipe)
{
    m_swipe = swipe;
    m_revealed = false;
    m_contextShown = false;
    AppScope::instance().prefs().setString(QString::fromLatin1(kModeKey), swipe ? QStringLiteral("swipe") : QStringLiteral("classic"));
    // Placed after m_swipe is set and before the signal, so a single update shows both the new
    // mode and its hint.
    checkHint();
    emit changed();
}

void FlashcardReviewModel::checkHint()
{
    // The stored flag is read at most once per model, and only when swipe mode is first on.
    // Switching modes back and forth therefore does not bring back a dismissed hint.
    if (!m_swipe || m_hintAsked)
        return;
    m_hintAsked = true;
    m_hintVisible = !AppScope::instance().prefs().getBool(QString::fromLatin1(kHintSeenKey)).value_or(false);
}

void FlashcardReviewModel::dismissHint()
{
    m_hintVisible = false;
    AppScope::instance().prefs().setBool(QString::fromLatin1(kHintSeenKey), true);
    emit changed();
}

void FlashcardReviewModel::drag(double dx, double dy, double width, double height)
{
    m_gesture.drag(dx, dy);
    // Computed after the gesture has the new offsets, as it is derived from them.
    m_dragProgress = m_gesture.progress(width, height);
    emit dragChanged();
}

int FlashcardReviewModel::dragGrade() const
{
    const std::optional<SwipeDir> dir = m_gesture.direction();
    // A preview of the grade the drag leans to, with -1 for no direction; it neither grades nor
    // ends the drag.
    return dir ? int(gradeOfSwipe(*dir)) : -1;
}

int FlashcardReviewModel::decide(double vx, double vy, double width, double height)
{
    // Ends the drag and says what it meant, with -1 when the card snaps back. The session is
    // untouched, so the caller has to pass the result to grade(), as release() does.
    const std::optional<FlashcardGrade> g = m_gesture.release(vx, vy, width, height);
    m_dragProgress = 0;
    // Sent after the gesture and the progress are both cleared, so the view reads a card at rest.
    emit dragChanged();
    return g ? int(*g) : -1;
}

int FlashcardReviewModel::release(double vx, double vy, double width, double height)
{
    const int g = decide(vx, vy, width, height);
    if (g >= 0)
        grade(g);
    return g;
}

QPointF FlashcardReviewModel::throwTarget(int grade, double x, double y, double width, double height) const
{
    // A -1 from decide() would be clamped to 0 and treated as a real grade, so this is for decided
    // swipes only.
    return swipeThrowTarget(FlashcardGrade(std::clamp(grade, 0, 2)), QPointF(x, y), QSizeF(width, height));
}

void FlashcardReviewModel::enqueue(std::function<QCoro::Task<>()> write)
{
    m_writes->pending.push_back(std::move(write));
    // A running drain picks the new write up by itself. Starting a second one would let two writes
    // overlap and lose their order.
    if (!m_writes->writing) {
        auto draining = drain(m_writes);
        Q_UNUSED(draining);
    }
}

QCoro::Task<> FlashcardReviewModel::drain(std::shared_ptr<WriteQueue> queue)
{
    // Set before the first wait, because enqueue() may be called again while a write is suspended.
    queue->writing = true;
    while (!queue->pending.empty()) {
        // Moved out and popped before the wait, since the list can grow meanwhile. The local copy
        // keeps the closure and its captured values alive until the write has finished.
        std::function<QCoro::Task<>()> write = std::move(queue->pending.front());
        queue->pending.pop_front();
        try {
            auto task = write();
            co_await task;
        } catch (...) {
            // A failed write is logged and the loop goes on. If the exception left the loop,
            // `writing` would stay true and no later write would ever start.
            logLine(QStringLiteral("Flashcards"), QStringLiteral("write failed: ") + describeException(std::current_exception()));
        }
    }
    queue->writing = false;
}
