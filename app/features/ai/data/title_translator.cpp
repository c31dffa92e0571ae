/*
 * Translates chapter titles and a novel's title and synopsis, asking the AI only for what the
 * cache lacks. Both paths read the cache first, look up glossary terms for the texts still to do,
 * ask the service, parse the reply and store what came back. Entries go in and out with a hash of
 * the source text. A failed request is logged and leaves its texts out of the result, so callers
 * get a partial answer rather than an exception from it.
 */
#include "features/ai/data/title_translator.h"

#include "core/logging/log.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/library/domain/translated_titles.h"

#include <algorithm>

namespace {

const QString kTitles = QStringLiteral("TitleTranslator");
const QString kMetadata = QStringLiteral("NovelMetadataTranslator");
// These two name the cache entries for reading and for writing; a changed value would no longer
// match entries stored under the old one.
const QString kNovelTitle = QStringLiteral("novel_title");
const QString kNovelSynopsis = QStringLiteral("novel_synopsis");

// One batch: line number (from 1) → translated title; empty after a failure (logged).
QCoro::Task<QHash<int, QString>> translateBatch(AiConfig config, QString lang, QString novelKey, AiService *service,
                                                QStringList titles)
{
    // Caught here so that one failed batch costs only its own titles: ensureTitles gets an empty
    // answer and goes on with the next batch.
    try {
        auto looking = ChunkGlossarySource::instance().lookupTerms(novelKey, lang, titles.join(u'\n'));
        const QList<GlossaryTerm> terms = co_await looking;
        auto asking = service->generate(config.withTask(AiTask::chapterTitles), chapterTitlesPrompt(titles, terms, lang));
        const QString reply = co_await asking;
        const QHash<int, QString> parsed = parseTranslatedTitles(reply, int(titles.size()));
        if (parsed.size() < titles.size())
            logLine(kTitles, QString::number(parsed.size()) + QLatin1Char('/') + QString::number(titles.size())
                                 + QStringLiteral(" titles came back parseable — the rest stay in the source language"));
        co_return parsed;
    } catch (const std::exception &e) {
        logLine(kTitles, QStringLiteral("batch failed: ") + QString::fromUtf8(e.what()));
    }
    co_return QHash<int, QString>();
}

} // namespace

QCoro::Task<QHash<int, QString>> TitleTranslator::ensureTitles(AiConfig config, AiCancelled isCancelled, QString lang,
                                                               QString novelKey, AiService *service,
                                                               QHash<int, QString> titles)
{
    if (titles.isEmpty())
        co_return QHash<int, QString>();
    // The hash covers the title as given, untrimmed, and the same value is used for the lookup and
    // for storing.
    QHash<int, QString> hashes;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it)
        hashes.insert(it.key(), aiSourceHash(it.value()));
    AiCacheService &cache = AiCacheService::instance();
    auto reading = cache.getChapterTitles(novelKey, titles.keys(), lang, hashes);
    QHash<int, QString> result = co_await reading;
    QList<int> missing;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it)
        if (!result.contains(it.key()) && !it.value().trimmed().isEmpty())
            missing << it.key();
    // QHash has no fixed order; sorting makes the batches run in chapter order, with neighbouring
    // titles together in a prompt.
    std::sort(missing.begin(), missing.end());
    for (qsizetype start = 0; start < missing.size(); start += kBatch) {
        // Checked before a batch is sent, so an answer already on its way is still stored and
        // returned.
        if (isCancelled && isCancelled())
            break;
        const QList<int> batch = missing.mid(start, kBatch);
        QStringList sources;
        for (int idx : batch)
            sources << titles.value(idx);
        auto translating = translateBatch(config, lang, novelKey, service, sources);
        const QHash<int, QString> answer = co_await translating;
        for (qsizetype j = 0; j < batch.size(); ++j) {
            const auto found = answer.constFind(int(j) + 1);
            if (found == answer.cend())
                continue;
            const int idx = batch.at(j);
            result.insert(idx, *found);
            auto storing = cache.putChapterTitle(novelKey, idx, lang, config.model, hashes.value(idx), *found);
            co_await storing;
        }
    }
    co_return result;
}

QCoro::Task<TranslatedNovelText> NovelMetadataTranslator::cached(QString lang, QString novelKey, QString synopsis,
                                                                 QString title)
{
    AiCacheService &cache = AiCacheService::instance();
    TranslatedNovelText out;
    // Trimmed before hashing, as in ensureNovelText; the two must agree or a stored text would not
    // be found again.
    const QString t = title.trimmed();
    const QString s = synopsis.trimmed();
    if (!t.isEmpty()) {
        auto reading = cache.getNovelText(novelKey, kNovelTitle, lang, aiSourceHash(t));
        out.title = co_await reading;
    }
    if (!s.isEmpty()) {
        auto reading = cache.getNovelText(novelKey, kNovelSynopsis, lang, aiSourceHash(s));
        out.synopsis = co_await reading;
    }
    co_return out;
}

QCoro::Task<TranslatedNovelText> NovelMetadataTranslator::ensureNovelText(AiConfig config, AiCancelled isCancelled,
                                                                          QString lang, QString novelKey,
                                                                          AiService *service, QString synopsis,
                                                                          QString title)
{
    auto reading = cached(lang, novelKey, synopsis, title);
    TranslatedNovelText out = co_await reading;
    const QString t = title.trimmed();
    const QString s = synopsis.trimmed();
    const bool needTitle = !t.isEmpty() && !out.title;
    const bool needSynopsis = !s.isEmpty() && !out.synopsis;
    if ((!needTitle && !needSynopsis) || (isCancelled && isCancelled()))
        co_return out;
    NovelMetadataReply reply;
    try {
        // A part that is already cached goes out empty, so its text is not sent again.
        const QString askedTitle = needTitle ? t : QString();
        const QString askedSynopsis = needSynopsis ? s : QString();
        auto looking = ChunkGlossarySource::instance().lookupTerms(novelKey, lang, askedTitle + u'\n' + askedSynopsis);
        const QList<GlossaryTerm> terms = co_await looking;
        auto asking = service->generate(config.withTask(AiTask::novelMetadata),
                                        novelMetadataPrompt(terms, askedSynopsis, lang, askedTitle));
        reply = parseNovelMetadata(co_await asking);
    } catch (const std::exception &e) {
        logLine(kMetadata, QStringLiteral("request failed: ") + QString::fromUtf8(e.what()));
        co_return out;
    }
    // Unlike in ensureTitles, a cancel during the request discards the reply, so nothing from it
    // is stored.
    if (isCancelled && isCancelled())
        co_return out;
    AiCacheService &cache = AiCacheService::instance();
    // needTitle is checked as well, so a title the reply holds unasked cannot replace the cached
    // one.
    if (needTitle && reply.title) {
        auto storing = cache.putNovelText(novelKey, kNovelTitle, lang, config.model, aiSourceHash(t), *reply.title);
        co_await storing;
        out.title = reply.title;
    }
    if (needSynopsis && reply.synopsis) {
        auto storing = cache.putNovelText(novelKey, kNovelSynopsis, lang, config.model, aiSourceHash(s), *reply.synopsis);
        co_await storing;
        out.synopsis = reply.synopsis;
    }
    // A part that was cached or blank is not reported, only one that was asked for and did not
    // come back.
    if ((needTitle && !out.title) || (needSynopsis && !out.synopsis))
        logLine(kMetadata, QStringLiteral("reply missing a section — that part stays in the source language"));
    co_return out;
}
