/*
 * Keeps a stack of look-ups and turns the top one into the values the sheet binds to. Opening,
 * pushing or changing the language alters the stack, calls start for the word and then
 * currentChanged, which rebuilds the view, re-aims the saved watcher and signals. Outcomes live in
 * a hash keyed by language and word, apart from the stack, so revisits and base-word previews
 * share finished look-ups. The coroutine in start writes its outcome there when the service
 * answers.
 */
#include "features/dictionary/presentation/dictionary_sheet_model.h"

#include "core/database/query_watcher.h"
#include "shared/components/ui_switches.h"
#include "core/logging/log.h"
#include "core/state/owner_guard.h"
#include "features/dictionary/data/dictionary_service.h"
#include "features/dictionary/data/saved_words.h"
#include "features/dictionary/presentation/dictionary_view.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_rules.h"

#include <QPointer>

namespace {

const QString kTag = QStringLiteral("Dictionary");

// Callers drop the returned task and the coroutine runs on, so the task and label are taken by
// value to live in its frame, and a failure ends in the log instead of being lost.
QCoro::Task<> logged(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        logLine(kTag, what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

DictionarySheetModel::DictionarySheetModel(QObject *parent)
    : DictionarySheetModel(&DictionaryService::instance(), &SavedWordActions::instance(), parent)
{
}

DictionarySheetModel::DictionarySheetModel(DictionaryService *service, SavedWordActions *actions, QObject *parent)
    : QObject(parent), m_service(service), m_actions(actions), m_tappable(!UiSwitches::instance().screenReader())
{
}

// Defaulted here because the header only forward-declares QueryWatcher, and destroying the
// unique_ptr needs the complete type.
DictionarySheetModel::~DictionarySheetModel() = default;

QString DictionarySheetModel::word() const
{
    return current() ? current()->word : QString();
}

QString DictionarySheetModel::lang() const
{
    return current() ? current()->lang : QString();
}

// The answer points into m_outcomes, so use it before anything adds to that hash.
const DictionarySheetModel::Outcome *DictionarySheetModel::currentOutcome() const
{
    const Lookup *c = current();
    if (!c)
        return nullptr;
    const auto it = m_outcomes.constFind(keyOf(c->word, c->lang));
    return it == m_outcomes.constEnd() ? nullptr : &*it;
}

QString DictionarySheetModel::status() const
{
    const Outcome *o = currentOutcome();
    // A look-up with no outcome yet also counts as loading. During a retry failed is still set, so
    // the state falls through to the next test.
    if (!o || (o->loading && !o->failed && !o->done))
        return QStringLiteral("loading");
    if (o->failed)
        return QStringLiteral("failed");
    if (!o->value || o->value->isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("found");
}

QString DictionarySheetModel::sourceLabel() const
{
    const Outcome *o = currentOutcome();
    return o && o->value ? o->value->sourceLabel : QString();
}

QString DictionarySheetModel::licenseName() const
{
    const Outcome *o = currentOutcome();
    return o && o->value ? o->value->licenseName : QString();
}

bool DictionarySheetModel::canSave() const
{
    const Outcome *o = currentOutcome();
    return o && !o->failed && o->value && !o->value->isEmpty();
}

bool DictionarySheetModel::saved() const
{
    // Reads as not saved until the watcher has delivered its first value.
    return m_saved && m_saved->hasValue() && m_saved->value();
}

void DictionarySheetModel::setSearching(bool on)
{
    // An unchanged value sends no signal. open and push reset the flag directly, since
    // currentChanged signals for them.
    if (m_searching == on)
        return;
    m_searching = on;
    emit changed();
}

void DictionarySheetModel::open(const QString &word, const QString &novelKey, int chapterIdx,
                                const QString &contextSentence, const QString &lang)
{
    m_novelKey = novelKey;
    m_chapterIdx = chapterIdx;
    m_contextSentence = contextSentence;
    QString first = normalizeHeadword(word);
    if (first.isEmpty())
        first = word.trimmed();
    QString language = lang;
    if (language.isEmpty())
        language = ReaderPrefsNotifier::instance().state().dictLookupLang;
    if (language.isEmpty())
        language = QStringLiteral("en");
    // Opening again discards the old stack but keeps m_outcomes, so words already looked up are
    // found at once.
    m_stack = {Lookup{first, language, true, 0}};
    m_searching = false;
    start(first, language);
    currentChanged();
}

bool DictionarySheetModel::push(const QString &word, const QString &lang, bool baseWord, qreal scrollOffset)
{
    const QString key = formOfLookupKey(word);
    if (key.isEmpty() || !isDictionaryLookupCandidate(key) || m_stack.isEmpty())
        return false;
    Lookup &top = m_stack.last();
    // Only the top is compared: following A, then B, then A again is allowed and gives depth 3.
    if (key == top.word && lang == top.lang)
        return false;
    top.scrollOffset = scrollOffset;
    // Reader context passes down an unbroken chain of base words. A searched word starts without
    // it, and so do the base words followed from there.
    m_stack.append(Lookup{key, lang, baseWord && top.fromReader, 0});
    m_searching = false;
    start(key, lang);
    currentChanged();
    return true;
}

qreal DictionarySheetModel::pop()
{
    if (m_stack.size() < 2)
        return -1;
    m_stack.removeLast();
    currentChanged();
    return m_stack.last().scrollOffset;
}

void DictionarySheetModel::retry()
{
    const Lookup *c = current();
    if (!c)
        return;
    // start skips a finished look-up that did not fail, so clearing done also lets an empty answer
    // be asked for again.
    Outcome &o = m_outcomes[keyOf(c->word, c->lang)];
    if (o.loading)
        return;
    o.done = false; // the failure stays shown until the new attempt ends
    start(c->word, c->lang);
}

bool DictionarySheetModel::submitSearch(const QString &text, qreal scrollOffset)
{
    if (formOfLookupKey(text).isEmpty() || !current())
        return false;
    return push(text, current()->lang, false, scrollOffset);
}

void DictionarySheetModel::changeLanguage(const QString &code)
{
    if (m_stack.isEmpty() || code.isEmpty() || code == m_stack.last().lang)
        return;
    Lookup &top = m_stack.last();
    // The entry is changed in place, so the depth and the reader context stay; the old scroll
    // offset means nothing in the new entry.
    top.lang = code;
    top.scrollOffset = 0;
    start(top.word, code);
    currentChanged();
    ReaderPrefsNotifier::instance().update({{QStringLiteral("dictLookupLang"), code}});
}

void DictionarySheetModel::toggleSave()
{
    const Lookup *c = current();
    const Outcome *o = currentOutcome();
    if (!c || !canSave())
        return;
    // Neither branch sets the saved flag itself; it changes when m_saved reports the new state.
    if (saved()) {
        logged(m_actions->removeByWord(c->word, c->lang), QStringLiteral("remove"));
        return;
    }
    // Only words reached from the reader carry the novel, chapter and sentence; a negative chapter
    // index is saved as none.
    if (c->fromReader)
        logged(m_actions->save(c->lang, *o->value, c->word, m_novelKey,
                               m_chapterIdx >= 0 ? std::optional<int>(m_chapterIdx) : std::nullopt, m_contextSentence),
               QStringLiteral("save"));
    else
        logged(m_actions->save(c->lang, *o->value, c->word), QStringLiteral("save"));
}

std::function<QCoro::Task<>(const QString &, const QString &)> &DictionarySheetModel::pronouncer()
{
    // One function shared by all sheets, empty until the application assigns it. canSpeak is a
    // constant property, so it must be installed before a sheet reads it.
    static std::function<QCoro::Task<>(const QString &, const QString &)> say;
    return say;
}

void DictionarySheetModel::speak()
{
    const Lookup *c = current();
    if (!c || c->word.isEmpty() || m_speaking || !pronouncer())
        return;
    // Set before sayWord, which runs at once up to its first suspension: speech that ends
    // immediately clears the flag there, and setting it afterwards would leave the button stuck.
    m_speaking = true;
    emit speakingChanged();
    auto saying = sayWord(c->word, ReaderScreenRules::ttsLocaleForLang(c->lang));
    Q_UNUSED(saying);
}

QCoro::Task<> DictionarySheetModel::sayWord(QString word, QString locale)
{
    const OwnerGuard owner(this);
    try {
        auto said = pronouncer()(word, locale);
        co_await said;
    } catch (...) {
        // Nothing to tell: the button only stops showing the word being said.
    }
    // The sheet can be destroyed while the word is being said; no member may be touched then.
    if (!owner)
        co_return;
    m_speaking = false;
    emit speakingChanged();
}

QVariantMap DictionarySheetModel::baseCard(const QString &word) const
{
    const Lookup *c = current();
    if (!c)
        return {};
    // The word is used as given, so it must be in the key form that formOfTargets yields; one
    // without an outcome reads as loading.
    const auto it = m_outcomes.constFind(keyOf(word, c->lang));
    if (it == m_outcomes.constEnd() || (it->loading && !it->done))
        return {{QStringLiteral("loading"), true}};
    if (it->failed || !it->value)
        return {{QStringLiteral("senses"), QVariantList()}};
    return {{QStringLiteral("senses"), dictionaryBaseCardSenses(*it->value)}};
}

QString DictionarySheetModel::glossHtml(const QString &text, int rangeStart, int rangeEnd, const QString &prefix,
                                        const QString &suffix, const QString &accent) const
{
    return dictionaryGlossHtml(text, rangeStart, rangeEnd, prefix, suffix, accent);
}

QVariantMap DictionarySheetModel::glossHit(const QString &text, int position, int rangeStart, int rangeEnd,
                                           int prefixLength) const
{
    return dictionaryGlossHit(text, position, rangeStart, rangeEnd, prefixLength, m_tappable);
}

void DictionarySheetModel::start(const QString &word, const QString &lang)
{
    const QString key = keyOf(word, lang);
    Outcome &o = m_outcomes[key];
    // Makes repeated calls cheap: a running or successful look-up is left alone, while a failed
    // one is tried again.
    if (o.loading || (o.done && !o.failed))
        return;
    o.loading = true;
    // Everything is passed as a parameter because parameters are copied into the coroutine frame,
    // whereas captures would die with the temporary lambda at the first suspension.
    [](QPointer<DictionarySheetModel> self, DictionaryService *service, QString key, QString word,
       QString lang) -> QCoro::Task<> {
        std::optional<DictionaryResult> found;
        bool failed = false;
        try {
            auto looking = service->lookup(word, lang);
            found = co_await looking;
        } catch (const DictionaryException &e) {
            // The sheet shows one failure state whatever the message; the log keeps what happened.
            logLine(kTag, QStringLiteral("look-up failed: ") + e.message());
            failed = true;
        } catch (const DictionaryReadError &e) {
            logLine(kTag, QStringLiteral("unreadable answer: ") + QString::fromUtf8(e.what()));
            failed = true;
        }
        // The model may be gone by the time the answer arrives.
        if (!self)
            co_return;
        Outcome &done = self->m_outcomes[key];
        done.loading = false;
        done.done = true;
        done.failed = failed;
        done.value = std::move(found);
        const DictionarySheetModel::Lookup *c = self->current();
        // The user may have moved on meanwhile; then the outcome is only stored for later.
        if (c && keyOf(c->word, c->lang) == key)
            self->currentChanged();
        // Counts any look-up that ends, since baseCard reads the same hash.
        ++self->m_baseRevision;
        emit self->baseCardsChanged();
    }(QPointer<DictionarySheetModel>(this), m_service, key, word, lang);
}

void DictionarySheetModel::currentChanged()
{
    // Cleared first, so a loading, failed or empty look-up shows no rows from the previous word.
    // The view must be complete before changed is emitted, as the properties read it then.
    m_view.clear();
    if (const Outcome *o = currentOutcome(); o && !o->failed && o->value && !o->value->isEmpty()) {
        m_view.insert(QStringLiteral("pronunciations"), dictionaryPronunciationLines(*o->value));
        m_view.insert(QStringLiteral("forms"), dictionaryFormChips(*o->value));
        m_view.insert(QStringLiteral("entries"), dictionaryEntryRows(*o->value));
        startBasePreviews();
    }
    watchSaved();
    emit changed();
}

void DictionarySheetModel::startBasePreviews()
{
    const Outcome *o = currentOutcome();
    const Lookup *c = current();
    if (!o || !o->value || !c)
        return;
    // Fetched while the entry is read, so following a base word finds its look-up done.
    for (const QString &base : o->value->formOfTargets())
        start(base, c->lang);
}

void DictionarySheetModel::watchSaved()
{
    const Lookup *c = current();
    const QString key = c ? keyOf(c->word, c->lang) : QString();
    // currentChanged also runs when a look-up ends; the same key then keeps its watcher instead of
    // starting the query again.
    if (key == m_savedKey && (m_saved || !c))
        return;
    m_savedKey = key;
    if (!c || !m_actions) {
        m_saved.reset();
        emit savedChanged();
        return;
    }
    m_saved = m_actions->watchIsSaved(c->word, c->lang, nullptr);
    connect(m_saved.get(), &QueryWatcherBase::updated, this, &DictionarySheetModel::savedChanged);
    // Sent at once because the new watcher may have no value yet, and the previous word's flag
    // must not linger.
    emit savedChanged();
}
