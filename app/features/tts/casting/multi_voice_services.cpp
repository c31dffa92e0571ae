/*
 * Turns a chapter's paragraphs into a plan of which stretch of text is spoken in which voice. The
 * planner segments the chapter, reads a cached speaker map, credits each quote to a character,
 * stores the characters found and casts them from the engine's voices. It does not ask the AI
 * service itself: it hands the chapter to the runner, whose queue works one job at a time and
 * caches the reply for a later plan. Both sides look the map up by novel, chapter, primary
 * language and a hash of the paragraphs, so a map made for other text is not used.
 */
#include "features/tts/casting/multi_voice_services.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/within_limit.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/library/domain/translated_titles.h"
#include "features/tts/data/offline/offline_tts_engine.h"
#include "features/tts/domain/multi_voice/dialogue_segmenter.h"
#include "features/tts/domain/speech_text.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/presentation/voice_library.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString kTag = QStringLiteral("MultiVoice");
const QString kTagsKey = QStringLiteral("tts.voice_gender_tags");

QString describeError(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Runs a write the caller does not wait for; a failure is logged with its label.
QCoro::Task<> detached(QCoro::Task<> task, QString label)
{
    // The task and its label were taken by value, so this coroutine's frame keeps both after the
    // caller has gone on.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        logLine(kTag, label + describeError(e));
    }
}

// Counts letters of any script but no digits, spaces or punctuation: "Oh!" gives 2 and "Yes."
// gives 3. The planner asks for at least 3 before an unattributed quote may have a voice of its
// own.
int letterCount(QStringView text)
{
    int n = 0;
    for (QChar c : text)
        if (c.isLetter())
            ++n;
    return n;
}

QList<NewCastRecord> recordsOf(const QList<AiCastMember> &members)
{
    QList<NewCastRecord> out;
    for (const AiCastMember &m : members)
        out << NewCastRecord{m.id, m.name, m.aliases, m.gender, m.age};
    return out;
}

// Names a job in the runner's queue, as in "abc:12:en". The text is not part of the key, so a
// second request for the same chapter and language counts as a duplicate while the first is
// pending.
QString castKey(const QString &novelKey, int chapterIdx, const QString &language)
{
    return novelKey + u':' + QString::number(chapterIdx) + u':' + language;
}

} // namespace

VoiceGenderTags::VoiceGenderTags(PreferenceStore &prefs, QObject *parent) : QObject(parent), m_prefs(prefs) {}

// Runs once, on first use. The flag is set before reading, so a stored value that cannot be parsed
// is logged once and not tried again.
void VoiceGenderTags::load()
{
    if (std::exchange(m_loaded, true))
        return;
    const std::optional<QString> stored = m_prefs.getString(kTagsKey);
    if (!stored)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject()) {
        logLine(QStringLiteral("VoiceGenderTags"), QStringLiteral("load failed: not a JSON object"));
        return;
    }
    // Stored tags go in first and those in memory second, so memory wins for a voice found in
    // both.
    QHash<QString, QString> merged;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        merged.insert(it.key(), it.value().toVariant().toString());
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it)
        merged.insert(it.key(), it.value());
    m_tags = merged;
}

const QHash<QString, QString> &VoiceGenderTags::tags()
{
    load();
    return m_tags;
}

// The whole table is written each time, so the stored tags must be loaded first or this write
// would drop them. The revision rises even if the gender is the same as before. When saving fails
// the tag still holds in memory.
void VoiceGenderTags::set(const QString &voiceId, const QString &gender)
{
    load();
    m_tags.insert(voiceId, gender);
    ++m_revision;
    QJsonObject o;
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it)
        o.insert(it.key(), it.value());
    try {
        m_prefs.setString(kTagsKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("VoiceGenderTags"), QStringLiteral("save failed: ") + describeError(e));
    }
    emit changed();
}

// The remote flag can only switch the feature off: the reader's own preference must be on in any
// case, and a missing callback counts as a flag that is on.
bool multiVoiceEnabled(const ReaderPrefs &prefs, const std::function<bool(const QString &)> &remoteFlag)
{
    return prefs.ttsMultiVoice && (!remoteFlag || remoteFlag(QStringLiteral("tts_multi_voice_enabled")));
}

// Blank lines are dropped and the rest trimmed, so " A\n\nB " gives "A" and "B". Blank lines and
// outer spaces in the source therefore do not change the hash taken over this list.
QStringList splitTtsParagraphs(const QString &text)
{
    QStringList out;
    for (const QString &piece : text.split(u'\n')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// Any change to a paragraph or to their order gives another hash, which is how a speaker map
// cached for older text stops being found.
QString castingSourceHash(const QStringList &paragraphs)
{
    return aiSourceHash(paragraphs.join(u'\n'));
}

// ---- Runner ----

SpeakerAttributionRunner::SpeakerAttributionRunner(CastingDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
}

SpeakerAttributionRunner::~SpeakerAttributionRunner()
{
    *m_alive = false;
}

// Queues this chapter if it has no map yet, and in any case the next one: chapter 7 without a map
// queues 7 and then 8, with a map only 8. A next chapter that is already cached costs little, as
// attribute() stops at the cache.
void SpeakerAttributionRunner::scheduleAround(int chapterIdx, bool mapCached, QString language, QString novelKey,
                                              QStringList paragraphs)
{
    if (!m_deps.prefs || !m_deps.prefs().ttsMultiVoiceAi)
        return;
    if (!mapCached) {
        enqueue(Job{castKey(novelKey, chapterIdx, language), novelKey, chapterIdx, language,
                    [paragraphs]() -> QCoro::Task<std::optional<QStringList>> { co_return paragraphs; }, true});
    }
    const int next = chapterIdx + 1;
    auto load = m_deps.chapterText;
    // The last value of the job is false, so the characters of a chapter prepared ahead are not
    // yet added to the cast. planFor() adds them from the cached map when that chapter is planned.
    enqueue(Job{castKey(novelKey, next, language), novelKey, next, language,
                [load, novelKey, next]() -> QCoro::Task<std::optional<QStringList>> {
                    if (!load)
                        co_return std::nullopt;
                    // A next chapter that does not exist or cannot be fetched now (offline) is no failure of the
                    // attribution: the job ends without a word and the chapter is asked again when planned.
                    std::optional<QString> text;
                    try {
                        auto reading = load(novelKey, next);
                        text = co_await reading;
                    } catch (const std::exception &) {
                        co_return std::nullopt;
                    }
                    if (!text)
                        co_return std::nullopt;
                    co_return splitTtsParagraphs(*text);
                },
                false});
}

// A key stays in m_pending until its job has ended, so duplicates are dropped both while it waits
// and while it runs. A pump already at work takes the new job from the queue, which keeps the jobs
// one at a time.
void SpeakerAttributionRunner::enqueue(Job job)
{
    if (m_pending.contains(job.key))
        return;
    m_pending.insert(job.key);
    m_queue.append(std::move(job));
    if (!m_running) {
        auto pumping = pump();
        Q_UNUSED(pumping);
    }
}

QCoro::Task<> SpeakerAttributionRunner::pump()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the first wait, so that enqueue() calls made meanwhile do not start a second
    // pump.
    m_running = true;
    while (*alive && !m_queue.isEmpty()) {
        Job job = m_queue.takeFirst();
        // Copied out because the job is moved away on the next step, while its key is needed
        // afterwards to release it.
        const QString key = job.key;
        auto running = runJob(std::move(job));
        co_await running;
        if (!*alive)
            co_return;
        // Reached after a failed job as well, since runJob() catches its exceptions. The chapter
        // can then be asked for again.
        m_pending.remove(key);
    }
    m_running = false;
    emit idle();
}

// The job is held by value, so the loader and what it captured live until the coroutine ends.
// Errors stop here, and one failed chapter does not end the pump.
QCoro::Task<> SpeakerAttributionRunner::runJob(Job job)
{
    try {
        auto loading = job.loader();
        const std::optional<QStringList> paragraphs = co_await loading;
        if (!paragraphs || paragraphs->isEmpty())
            co_return;
        auto attributing = attribute(job.addCast, job.chapterIdx, job.language, job.novelKey, *paragraphs);
        co_await attributing;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("AI attribution failed: ") + describeError(e) + u'\n');
    }
}

QCoro::Task<std::optional<SpeakerMap>> SpeakerAttributionRunner::attribute(bool addCast, int chapterIdx,
                                                                           QString language, QString novelKey,
                                                                           QStringList paragraphs)
{
    // The checks go from cheap to costly: services, AI settings, cache, quotes, and only then the
    // prompts. An empty result means that no new map was made, which includes the case where one
    // was already cached.
    if (!m_deps.ai || !m_deps.cache || !m_deps.repository)
        co_return std::nullopt;
    auto resolving = m_deps.ai();
    const std::optional<std::pair<AiConfig, AiService *>> ai = co_await resolving;
    if (!ai || !ai->second)
        co_return std::nullopt;
    const QString hash = castingSourceHash(paragraphs);
    auto cachedRead = m_deps.cache->getSpeakerMap(novelKey, chapterIdx, language, hash);
    if (const std::optional<QString> cached = co_await cachedRead)
        co_return std::nullopt;
    const SegmentedChapter chapter = segmentChapter(paragraphs, isSpeechImageLine);
    if (chapter.quoteCount == 0)
        co_return std::nullopt;
    auto reading = m_deps.repository->cast(novelKey);
    QList<CastEntry> cast;
    for (const NovelCastMemberLocal &row : co_await reading)
        cast << castEntryOf(row);
    const AiConfig config = ai->first.withTask(AiTask::speakerAttribution);
    const ReaderPrefs prefs = m_deps.prefs ? m_deps.prefs() : ReaderPrefs{};
    const bool cinematic = prefs.ttsCinematic && (!m_deps.remoteFlag || m_deps.remoteFlag(QStringLiteral("tts_cinematic_enabled")));
    SpeakerMap merged;
    // Chunks are asked in order, and characters found in earlier replies join the known cast of
    // the next prompt, so a newcomer in chunk 1 can be recognised in chunk 2. A failure at any
    // chunk throws out to runJob(), and nothing has been stored by then.
    for (const SpeakerChunk &chunk : speakerChunks(paragraphs, chapter)) {
        QList<CastEntry> known = cast;
        for (const AiCastMember &m : std::as_const(merged.cast))
            known << CastEntry{m.id, m.name, m.aliases, m.gender};
        const QString prompt = speakerAttributionPrompt(known, chapter, chunk, paragraphs, cinematic);
        auto asking = ai->second->generate(config, prompt, 0.2);
        const QString reply = co_await asking;
        merged = merged.merge(parseSpeakerReply(reply, chunk, known));
    }
    // Stored even if no line was labelled, so the same text is not sent to the AI service again.
    auto storing = m_deps.cache->putSpeakerMap(novelKey, chapterIdx, language, config.model, hash, merged.encode());
    co_await storing;
    if (addCast) {
        const QList<AiCastMember> speaking = merged.speakingCast();
        if (!speaking.isEmpty()) {
            auto adding = m_deps.repository->upsertCharacters(novelKey, recordsOf(speaking));
            co_await adding;
        }
    }
    if (m_deps.logEvent)
        m_deps.logEvent(QStringLiteral("tts_multi_voice_ai"),
                        {{QStringLiteral("quotes"), chapter.quoteCount},
                         {QStringLiteral("labelled"), int(merged.lines.size())},
                         {QStringLiteral("new_cast"), int(merged.cast.size())}});
    co_return merged;
}

// ---- Planner ----

MultiVoicePlanner::MultiVoicePlanner(CastingDeps deps, SpeakerAttributionRunner *runner)
    : m_deps(std::move(deps)), m_runner(runner)
{
}

// Returns a null plan when the feature is off, the input is empty, the chapter has no quotes or no
// voice came out of the casting. Characters are stored before the cast is read or read again,
// because the casting below works on the stored rows.
QCoro::Task<std::shared_ptr<const ChapterVoicePlan>> MultiVoicePlanner::planFor(
    int chapterIdx, std::function<bool(const QString &)> skipLine, QString language, QString novelKey,
    QStringList paragraphs, TtsService *engine)
{
    // The engine may be dropped or rebuilt while the cast is read (a failed voice, a new choice): the pool is
    // then asked of none, never of the engine that went.
    const QPointer<TtsService> engineGuard(engine);
    const ReaderPrefs prefs = m_deps.prefs ? m_deps.prefs() : ReaderPrefs{};
    if (!multiVoiceEnabled(prefs, m_deps.remoteFlag) || novelKey.isEmpty() || paragraphs.isEmpty() || !m_deps.repository)
        co_return std::shared_ptr<const ChapterVoicePlan>();
    const SegmentedChapter chapter = segmentChapter(paragraphs, skipLine);
    if (chapter.quoteCount == 0)
        co_return std::shared_ptr<const ChapterVoicePlan>();
    NovelCastRepository &repo = *m_deps.repository;
    const QString hash = castingSourceHash(paragraphs);
    // Maps are cached by primary subtag, so en-US and en-GB share one. The same value must go to
    // the runner at the end, or its maps would not be found here. The voice pool is still asked
    // for the full language.
    const QString cacheLanguage = ttsPrimarySubtag(language);
    SpeakerMap map;
    if (m_deps.cache) {
        auto cachedRead = m_deps.cache->getSpeakerMap(novelKey, chapterIdx, cacheLanguage, hash);
        if (const std::optional<QString> cached = co_await cachedRead)
            map = SpeakerMap::decode(*cached);
    }
    // Here the characters of a chapter that the runner prepared ahead join the cast. It comes
    // before the cast is read, so their rows are included.
    if (const QList<AiCastMember> speaking = map.speakingCast(); !speaking.isEmpty()) {
        auto adding = repo.upsertCharacters(novelKey, recordsOf(speaking));
        co_await adding;
    }
    auto castRead = repo.cast(novelKey);
    QList<NovelCastMemberLocal> rows = co_await castRead;
    // A cached map may name a character who has since been merged into another. Such ids are
    // translated below, and an id without a redirect is kept.
    const QHash<QString, QString> redirects = mergedIdRedirects(rows);
    auto overridesRead = repo.overrides(novelKey, chapterIdx, hash);
    const QMap<int, QString> overrides = co_await overridesRead;

    QMap<int, LineAttribution> aiLines;
    for (auto it = map.lines.cbegin(); it != map.lines.cend(); ++it)
        aiLines.insert(it.key(), LineAttribution{redirects.value(it->speaker, it->speaker), it->emotion, QStringLiteral("ai")});
    // The row for unknown speakers is left out, so that it is not matched as if it were a person.
    QList<CastEntry> known;
    for (const NovelCastMemberLocal &row : std::as_const(rows))
        if (row.characterId != NovelCastRepository::kUnknown)
            known << castEntryOf(row);
    const ChapterAttribution attribution = attributeChapter(aiLines, known, chapter, overrides, paragraphs);
    if (!attribution.newCast.isEmpty()) {
        QList<NewCastRecord> records;
        for (const CastEntry &e : attribution.newCast)
            records << NewCastRecord{e.id, e.name, e.aliases, e.gender, QString()};
        auto adding = repo.upsertCharacters(novelKey, records);
        co_await adding;
        // The rows are read again because the new characters need rows of their own to take part
        // in the casting.
        auto again = repo.cast(novelKey);
        rows = co_await again;
    }

    // Quotes nobody was found for, that hold enough letters to be a line of their own.
    auto quoteText = [&paragraphs](int p, const DialogueSegment &s) {
        return p < paragraphs.size() ? QStringView(paragraphs[p]).mid(s.start, s.end - s.start) : QStringView();
    };
    // Counts quotes with no attribution at all as well as those credited to the unknown speaker.
    int unknownLines = 0;
    for (int p = 0; p < chapter.paragraphs.size(); ++p) {
        for (const DialogueSegment &s : chapter.paragraphs[p]) {
            if (s.kind != SegmentKind::quote)
                continue;
            const auto line = attribution.lines.constFind(s.qid);
            if ((line == attribution.lines.cend() || line->speaker == NovelCastRepository::kUnknown)
                && letterCount(quoteText(p, s)) >= 3)
                ++unknownLines;
        }
    }
    const bool hasUnknownRow = std::any_of(rows.cbegin(), rows.cend(), [](const NovelCastMemberLocal &r) {
        return r.characterId == NovelCastRepository::kUnknown;
    });
    // The row is made only when such a quote exists and none is stored yet. With it, the unknown
    // speaker takes part in the casting like any character.
    if (unknownLines > 0 && !hasUnknownRow) {
        auto adding = repo.upsertCharacters(novelKey, {NewCastRecord{NovelCastRepository::kUnknown, QString(), {}, QStringLiteral("u"), QString()}});
        co_await adding;
        auto again = repo.cast(novelKey);
        rows = co_await again;
    }
    // A copy, because attribution.lineCounts is still needed unchanged for the cast slots below.
    QHash<QString, int> counts = attribution.lineCounts;
    if (unknownLines > 0)
        counts.insert(NovelCastRepository::kUnknown, unknownLines);
    // The plan does not wait for this write. The slots below add this chapter's lines themselves
    // and do not rely on it.
    auto countsTask = detached(repo.addLineCounts(novelKey, chapterIdx, counts), QStringLiteral("counts: "));
    Q_UNUSED(countsTask);

    VoicePool pool;
    if (m_deps.voicePool) {
        auto pooling = m_deps.voicePool(engineGuard.data(), language);
        pool = co_await pooling;
    }
    QSet<QString> hidden;
    QList<CastSlot> castSlots;
    // A CastChoice supplies the voice and the pitch used below, while the rate comes from the row,
    // with 1.0 where none is set.
    QHash<QString, double> rates;
    for (const NovelCastMemberLocal &row : std::as_const(rows)) {
        rates.insert(row.characterId, row.rate.value_or(1.0));
        // Hidden characters get no slot, so no voice is spent on them; their quotes go to the
        // narrator further down.
        if (row.hidden) {
            hidden.insert(row.characterId);
            continue;
        }
        // The rows were read before this plan's counts were written, so the chapter's lines are
        // added here: a stored 40 and 5 in this chapter give 45. The voice id is the one for the
        // kind of engine in use.
        castSlots << CastSlot{row.characterId, row.gender, row.lineCount + attribution.lineCounts.value(row.characterId),
                              pool.offline ? row.voiceId : row.deviceVoice, row.pitch, row.locked};
    }
    const QHash<QString, CastChoice> choices = autoCast(castSlots, pool.narratorId, pool.voices);
    // Saved in the background; this plan uses the choices in memory, so a failed save is logged
    // and does not hold it up.
    auto saving = detached(repo.saveAutoCast(novelKey, choices, pool.offline), QStringLiteral("cast save: "));
    Q_UNUSED(saving);
    const std::optional<CastableVoice> forUnknown = unknownSpeakerVoice(choices, pool.narratorId, pool.voices);

    // Gives nothing for a speaker without a choice or whose chosen voice is not in the pool. The
    // pool says which voice to use, the choice gives the pitch and the row the rate.
    auto voiceOf = [&](const QString &id) -> std::optional<TtsVoiceOverride> {
        const auto choice = choices.constFind(id);
        if (choice == choices.cend())
            return std::nullopt;
        const CastableVoice *v = pool.find(choice->voiceId);
        if (!v)
            return std::nullopt;
        TtsVoiceOverride o;
        o.speakerIndex = v->override.speakerIndex;
        o.deviceVoice = v->override.deviceVoice;
        o.pitch = choice->pitch;
        o.rate = rates.value(id, 1.0);
        return o;
    };

    auto plan = std::make_shared<ChapterVoicePlan>();
    plan->scenes = map.scenes;
    plan->cues = map.cues;
    plan->sourceHash = hash;
    for (int p = 0; p < chapter.paragraphs.size(); ++p) {
        QList<VoicedSegment> voiced;
        for (const DialogueSegment &s : chapter.paragraphs[p]) {
            // Every segment starts as the narrator's with no override, and only quotes are changed
            // below. Text outside quotes thus keeps the narrator's voice.
            VoicedSegment v{s.start, s.end, s.kind, s.qid, NovelCastRepository::kNarrator, std::nullopt};
            if (s.kind == SegmentKind::quote) {
                const auto line = attribution.lines.constFind(s.qid);
                QString speaker = line == attribution.lines.cend() ? NovelCastRepository::kUnknown : line->speaker;
                const std::optional<QString> emotion = line == attribution.lines.cend() ? std::nullopt : line->emotion;
                std::optional<TtsVoiceOverride> voice;
                if (speaker == NovelCastRepository::kNarrator || hidden.contains(speaker)) {
                    speaker = NovelCastRepository::kNarrator;
                } else if (speaker == NovelCastRepository::kUnknown) {
                    // A short unattributed quote such as "Oh!", with 2 letters, stays with the
                    // narrator. A longer one tries the unknown speaker's own voice first and then
                    // the fallback worked out above.
                    if (letterCount(quoteText(p, s)) >= 3) {
                        voice = voiceOf(speaker);
                        if (!voice && forUnknown)
                            voice = forUnknown->override;
                    }
                } else {
                    voice = voiceOf(speaker);
                }
                if (voice)
                    voice = withEmotion(*voice, emotion);
                // An unknown quote that found no voice is credited to the narrator, who will speak
                // it. A known character without a voice keeps its id, so the plan still says who
                // is speaking.
                if (speaker == NovelCastRepository::kUnknown && !voice)
                    speaker = NovelCastRepository::kNarrator;
                v.speakerId = speaker;
                v.voice = voice;
            }
            voiced << v;
        }
        plan->paragraphs << voiced;
    }
    for (const NovelCastMemberLocal &row : std::as_const(rows)) {
        // Hidden characters keep their name in the plan but get no portrait.
        plan->names.insert(row.characterId, row.name);
        if (!row.hidden)
            if (const std::optional<QString> portrait = safePortraitName(row.portraitPath))
                plan->portraits.insert(row.characterId, *portrait);
    }
    if (m_deps.logEvent)
        m_deps.logEvent(QStringLiteral("tts_multi_voice_plan"),
                        {{QStringLiteral("quotes"), chapter.quoteCount},
                         {QStringLiteral("attributed"), int(attribution.lines.size())},
                         {QStringLiteral("ai"), !map.lines.isEmpty()},
                         {QStringLiteral("voices"), int(pool.voices.size())},
                         {QStringLiteral("engine"), pool.offline ? QStringLiteral("offline") : QStringLiteral("device")}});
    // Placed before the check for voices, so attribution is prepared even when this plan comes out
    // empty. A map without lines counts as not cached; attribute() then finds the stored one and
    // stops.
    if (m_runner)
        m_runner->scheduleAround(chapterIdx, !map.lines.isEmpty(), cacheLanguage, novelKey, paragraphs);
    if (!plan->hasVoices())
        co_return std::shared_ptr<const ChapterVoicePlan>();
    co_return plan;
}

// Casts again from the stored rows alone, without reading a chapter. The save is awaited, so a
// caller can refresh the plan knowing the new cast is written, and errors reach that caller.
QCoro::Task<> recastNovel(NovelCastRepository &repository, QString novelKey, VoicePool pool)
{
    auto reading = repository.cast(novelKey);
    const QList<NovelCastMemberLocal> rows = co_await reading;
    QList<CastSlot> castSlots;
    for (const NovelCastMemberLocal &row : rows)
        if (!row.hidden)
            castSlots << CastSlot{row.characterId, row.gender, row.lineCount, pool.offline ? row.voiceId : row.deviceVoice,
                                  row.pitch, row.locked};
    auto saving = repository.saveAutoCast(novelKey, autoCast(castSlots, pool.narratorId, pool.voices), pool.offline);
    co_await saving;
}

// A missing engine, or one that is neither offline nor a device engine, gives an empty pool.
QCoro::Task<VoicePool> voicePoolFor(TtsService *engine, QString language, VoiceGenderTags &tags,
                                    std::optional<QString> currentSystemVoice)
{
    if (!engine)
        co_return VoicePool{};
    if (auto *offline = qobject_cast<OfflineTtsEngine *>(engine)) {
        const InstalledModel model = offline->model();
        const std::optional<QStringList> kokoro = offline->kokoroSpeakerOrder();
        QList<CatalogModel> catalogue;
        // The catalogue is read only if the engine has no speaker order of its own and the model
        // is not a matcha one.
        if (!kokoro && model.engine != TtsModelEngine::matcha) {
            try {
                auto reading = withinLimit(&AppScope::instance().clock(), std::chrono::milliseconds(1500),
                                           VoiceLibrary::instance().cachedCatalog());
                const std::optional<QList<CatalogModel>> got = co_await reading;
                // A timeout is turned into an exception so that it ends like a failed read: one
                // log line, an empty catalogue, and a pool that is still made.
                if (!got)
                    throw std::runtime_error("timed out");
                catalogue = *got;
            } catch (const std::exception &e) {
                logLine(kTag, QStringLiteral("catalog unavailable for casting: ") + describeError(e));
            }
        }
        const QPointer<OfflineTtsEngine> guard(offline);
        co_return offlineVoicePool(model, kokoro, catalogue, [guard](const QString &voiceId) -> std::optional<int> {
            return guard ? guard->speakerIdForVoiceId(voiceId) : std::nullopt;
        });
    }
    if (engine->kind() == TtsService::Kind::device) {
        auto listing = engine->getVoices();
        const QList<QVariantMap> voices = co_await listing;
        // The tags are fetched after the voice list has arrived, so a tag set during that wait is
        // included.
        co_return systemVoicePool(voices, language, tags.tags(), currentSystemVoice);
    }
    co_return VoicePool{};
}
