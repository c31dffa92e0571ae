/*
 * Answers a question about a novel without going past the reader's horizon. askStory gathers the
 * digests allowed, merges their entities, derives search terms from question and quote, runs the
 * given search and reads the current chapter; from all this it builds one prompt and parses the
 * reply. askSearchFor makes that search: it pairs the downloaded chapters with their translations
 * and hands the files to a worker thread. The steps depend on each other and run strictly one
 * after another.
 */
#include "features/story/ask/story_ask.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/storage/chapter_storage.h"
#include "features/ai/domain/ai_config.h"
#include "features/library/domain/translated_titles.h"
#include "features/reader/data/downloaded_chapter_source.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A QHash has no fixed order, while mergeStoryEntities relies on ascending chapters to let the
// latest note win.
QMap<int, ChapterDigest> ordered(const QHash<int, ChapterDigest> &digests)
{
    QMap<int, ChapterDigest> out;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

QCoro::Task<QMap<int, ChapterDigest>> storyDigestsInHorizon(StoryAi &ai)
{
    const StoryHorizon h = ai.horizon();
    auto loading = ai.cache().digestsUpTo(ai.novelKey(), ai.lang(), h.chapterIdx);
    QMap<int, ChapterDigest> digests = ordered(co_await loading);
    // Only the chapter at the horizon can be half read, so the others need no check. At horizon 4
    // and half read, digests 0 to 3 stay and 4 goes on to the comparison below; a finished chapter
    // or one without a digest ends here.
    if (h.chapterIdx < 0 || h.readFraction >= 1.0 || !digests.contains(h.chapterIdx))
        co_return digests;
    auto reading = ai.chapterText(h.chapterIdx);
    const std::optional<QString> whole = co_await reading;
    // Without the chapter's text it cannot be told what the digest was made from, so it is dropped
    // rather than risk telling too much.
    if (!whole) {
        digests.remove(h.chapterIdx);
        co_return digests;
    }
    // Asks for the digest again with the hash of the whole text as it is now. If one comes back it
    // was made from the whole chapter and is removed.
    auto checking = ai.cache().digests(ai.novelKey(), {h.chapterIdx}, ai.lang(),
                                       QHash<int, QString>{{h.chapterIdx, aiSourceHash(*whole)}});
    const QHash<int, ChapterDigest> ofWhole = co_await checking;
    if (ofWhole.contains(h.chapterIdx))
        digests.remove(h.chapterIdx);
    co_return digests;
}

// The strings and the search are taken by value, but ai is a reference used after each await, so
// the caller has to keep it alive until the task ends.
QCoro::Task<StoryAnswer> askStory(StoryAi &ai, QString question, QString quote, AskSearch search)
{
    auto loading = storyDigestsInHorizon(ai);
    const QMap<int, ChapterDigest> digests = co_await loading;
    const QList<DigestEntity> entities = mergeStoryEntities(digests);
    const QStringList terms = askSearchTerms(entities, question, quote);
    QList<AskPassage> passages;
    // Without terms there is nothing to search for; the answer then rests on the current chapter
    // and the summaries.
    if (!terms.isEmpty()) {
        auto searching = search(terms);
        passages = co_await searching;
    }
    // An entity counts as named when its name or one of its aliases is among the terms, whatever
    // the case. Named entities get a line of their own in the context and bring in the chapters
    // they appear in.
    QSet<QString> lowered;
    for (const QString &t : terms)
        lowered.insert(t.toLower());
    QList<DigestEntity> named;
    for (const DigestEntity &e : entities) {
        bool hit = lowered.contains(e.name.toLower());
        for (const QString &alias : e.aliases)
            hit = hit || lowered.contains(alias.toLower());
        if (hit)
            named.append(e);
    }

    const int a = ai.horizon().chapterIdx;
    auto reading = ai.readableText(a);
    std::optional<QString> currentRead = co_await reading;
    std::optional<int> currentIdx = a;
    // If chapter index 5 has no readable text, index 4 stands in for it; index 0 has no
    // predecessor. When both fail the index is reset too, and the context leaves the section out.
    if (!currentRead && a > 0) {
        auto previous = ai.readableText(a - 1);
        currentRead = co_await previous;
        currentIdx = a - 1;
    }
    if (!currentRead)
        currentIdx.reset();

    const QString excerpts = buildAskContext(named, digests, ai.horizon(), passages, ai.recentIdxs(),
                                             askAboutChapters(digests, named), currentIdx, currentRead.value_or(QString()));
    // Indexes count from 0 but the prompt speaks of chapter numbers from 1, hence a + 1.
    const QString prompt = askPrompt(excerpts, a + 1, ai.langLabel(), question, quote);
    auto asking = ai.generate(AiTask::ask, prompt);
    const QString reply = co_await asking;
    StoryAnswer answer = parseAskAnswer(reply, ai.horizon());
    // A reply made up of nothing but citations, such as "[ch 3]", is empty after parsing and
    // counts as unreadable, so it is not stored.
    if (answer.text.isEmpty())
        throw StoryReplyUnreadable();
    co_return answer;
}

QCoro::Task<QStringList> storyRecentPeople(StoryAi &ai)
{
    const QList<int> idxs = ai.recentIdxs();
    if (idxs.isEmpty())
        co_return QStringList();
    auto loading = ai.cache().digests(ai.novelKey(), idxs, ai.lang());
    const QMap<int, ChapterDigest> digests = ordered(co_await loading);
    QMap<QString, int> counts;
    // counts gets one for each digest entry under the lowercase name, the same key the sort looks
    // up.
    QList<DigestEntity> people = mergeStoryEntities(digests, &counts);
    people.erase(std::remove_if(people.begin(), people.end(),
                                [](const DigestEntity &e) { return e.kind != QLatin1String("character"); }),
                 people.end());
    // The stable sort keeps ties in order of first appearance: with Lena in three digests and Marc
    // and Ora in two each, Lena leads and whichever of the others appeared first follows.
    std::stable_sort(people.begin(), people.end(), [&counts](const DigestEntity &x, const DigestEntity &y) {
        return counts.value(x.name.toLower()) > counts.value(y.name.toLower());
    });
    QStringList names;
    for (qsizetype i = 0; i < people.size() && i < 3; ++i)
        names.append(people.at(i).name);
    co_return names;
}

QCoro::Task<QList<AskPassage>> runAskSearch(QList<AskSearchFile> files, QStringList terms)
{
    QFuture<QList<AskPassage>> work = QtConcurrent::run([files, terms] { return findAskPassages(files, terms); });
    co_return co_await work;
}

AskSearch askSearchFor(QString familyKey, StoryHorizon horizon, QString lang)
{
    // The captures live in the function object and are read after awaits, so it must outlive the
    // search it started. askStory sees to that by holding it as a parameter while it waits.
    return [familyKey, horizon, lang](QStringList terms) -> QCoro::Task<QList<AskPassage>> {
        AppDatabase &db = DatabaseService::instance().db();
        DownloadedChapterSource source(&db);
        auto listing = source.searchableFiles(familyKey);
        const QList<DownloadedChapterSource::StoredFile> stored = co_await listing;
        auto reading = db.run([familyKey, lang, horizon](SqlConnection &conn) {
            QMap<int, QString> translated;
            const QList<SqlRow> rows = conn.select(
                QStringLiteral("SELECT chapter_idx, content_path FROM ai_chapter_artifacts WHERE novel_key = ? AND "
                               "kind = 'translation' AND lang = ? AND content_path IS NOT NULL AND content_path <> ''"),
                {sqlText(familyKey), sqlText(lang)});
            for (const SqlRow &row : rows) {
                const SqlValue idx = row.value(u"chapter_idx");
                const SqlValue path = row.value(u"content_path");
                // std::get throws on a value of another type, so a row with an unexpected column
                // type is passed over instead of ending the search.
                if (!std::holds_alternative<qint64>(idx) || !std::holds_alternative<QString>(path))
                    continue;
                const int i = int(std::get<qint64>(idx));
                if (i < 0 || i > horizon.chapterIdx)
                    continue;
                // A stored path leading outside the chapter store is never read: that chapter is searched in
                // its downloaded text instead.
                QString resolved;
                try {
                    resolved = ChapterStorage::resolve(std::get<QString>(path));
                } catch (const std::exception &) {
                    continue;
                }
                // A chapter missing from this map falls back to its downloaded path in
                // askSearchFiles.
                if (!resolved.isEmpty())
                    translated.insert(i, resolved);
            }
            return translated;
        });
        const QMap<int, QString> translated = co_await reading;
        QList<std::pair<int, QString>> downloaded;
        for (const auto &f : stored)
            downloaded.append({f.idx, f.path});
        auto searching = runAskSearch(askSearchFiles(downloaded, translated, horizon), terms);
        co_return co_await searching;
    };
}
