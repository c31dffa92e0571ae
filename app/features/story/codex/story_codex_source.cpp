/*
 * Gathers what the codex needs from the database and the story engine, and asks the engine for
 * entry profiles. loadStoryCodex runs its steps in order, since the engine needs the horizon and
 * the glossary needs the engine's language, then hands over to storyCodexOf. storyProfile works
 * separately on an entry already built and returns the text without storing it.
 */
#include "features/story/codex/story_codex_source.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_cast_members_table.h"
#include "features/glossary/data/glossary_repository.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/data/story_horizon_source.h"
#include "features/story/notes/character_notes_repository.h"

// The engine is taken by reference and must live until the task ends; the lists are copied into
// the coroutine.
QCoro::Task<StoryCodex> storyCodexOf(StoryAi &ai, QList<CodexCastMember> cast, QList<CodexGlossaryTerm> glossary,
                                     QList<CharacterNote> notes)
{
    auto loading = storyDigestsInHorizon(ai);
    StoryCodex codex;
    codex.digests = co_await loading;
    codex.horizon = ai.horizon();
    // Notes come last because they join finished entries, and the horizon does not filter them
    // here.
    codex.entries = mergeCodexNotes(buildCodex(cast, codex.digests, glossary, codex.horizon), notes);
    co_return codex;
}

QCoro::Task<StoryCodex> loadStoryCodex(QString familyKey)
{
    AppDatabase &db = DatabaseService::instance().db();
    StoryHorizonSource source(db); // outlives its load
    auto loadingHorizon = source.load(familyKey);
    const StoryHorizon horizon = co_await loadingHorizon;
    auto making = storyAiFor(familyKey, horizon);
    const std::shared_ptr<StoryAi> ai = co_await making;

    GlossaryRepository terms(db);
    auto readingTerms = terms.active(familyKey, ai->lang());
    QList<CodexGlossaryTerm> glossary;
    // The translated term becomes the entry's name, so that it can meet the names used in the
    // digests.
    for (const GlossaryTerm &t : co_await readingTerms)
        glossary.append({t.firstChapterIdx, glossaryKindName(t.kind), t.target, t.note});

    auto readingCast = db.run([familyKey](SqlConnection &conn) {
        return conn.selectRows(NovelCastMembersTable(),
                               QStringLiteral("SELECT * FROM novel_cast_members WHERE novel_key = ? AND hidden = 0"),
                               {sqlText(familyKey)});
    });
    QList<CodexCastMember> cast;
    // The values follow the member order of CodexCastMember; reordering that struct would misplace
    // them.
    for (const NovelCastMemberLocal &m : co_await readingCast)
        cast.append({codexCastAliases(m.aliasesJson), int(m.lastSeenChapter), m.name, m.portraitPath});

    auto readingNotes = CharacterNotesRepository(&db).all(familyKey);
    const QList<CharacterNote> notes = co_await readingNotes;
    auto building = storyCodexOf(*ai, cast, glossary, notes);
    co_return co_await building;
}

QCoro::Task<QString> storyProfile(StoryAi &ai, CodexEntry entry, AskSearch search)
{
    auto loading = storyDigestsInHorizon(ai);
    const QMap<int, ChapterDigest> digests = co_await loading;
    const QList<int> chosen = codexProfileChapters(codexChaptersOf(entry, digests, ai.horizon()));
    QStringList names{entry.name};
    names += entry.aliases;
    // The main name leads the list, so at most three aliases are searched with it.
    auto searching = search(names.mid(0, 4));
    const QList<AskPassage> passages = co_await searching;
    // Presents the entry as a digest entity, the form in which buildAskContext takes its subjects.
    DigestEntity self;
    self.kind = entry.kind;
    self.name = entry.name;
    self.aliases = entry.aliases;
    self.note = entry.description;
    const QString excerpts = buildAskContext({self}, digests, ai.horizon(), passages, chosen);
    auto asking = ai.generate(AiTask::codex, codexProfilePrompt(excerpts, entry, ai.horizon().chapterIdx + 1, ai.langLabel()));
    const QString profile = (co_await asking).trimmed();
    // Checked after trimming, so a reply of mere white space also reaches the awaiting caller as
    // an exception.
    if (profile.isEmpty())
        throw StoryReplyUnreadable();
    co_return profile;
}
