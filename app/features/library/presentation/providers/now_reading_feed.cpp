#include "features/library/presentation/providers/now_reading_feed.h"

#include "features/library/data/translated_titles_watch.h"
#include "features/library/domain/current_read.h"
#include "features/library/presentation/providers/current_read_watch.h"
#include "features/library/presentation/providers/pending_novel_removals.h"

#include "core/database/database_service.h"
#include "features/reader/data/chapter_service.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "shared/components/now_playing.h"

NowReadingFeed::NowReadingFeed(AppDatabase &db, PendingNovelRemovals &pending, NowPlayingHub &hub,
                               ChapterService *chapters, QObject *parent)
    : QObject(parent), m_hub(hub), m_current(std::make_unique<CurrentReadWatch>(db, pending)),
      m_titles(std::make_unique<TranslatedNovelTitles>(db))
{
    if (chapters) {
        // The store is made before the feed, so it outlives it; the feed takes the check away when it goes.
        m_hasLocalCheck = true;
        m_hub.setLocalContentCheck([chapters](QString novelKey, int index) {
            return chapters->hasLocalContent(std::move(novelKey), index);
        });
    }
    connect(m_current.get(), &CurrentReadWatch::changed, this, &NowReadingFeed::publishRead);
    connect(m_titles.get(), &TranslatedNovelTitles::changed, this, &NowReadingFeed::publishTitles);
}

NowReadingFeed::~NowReadingFeed()
{
    if (m_hasLocalCheck)
        m_hub.setLocalContentCheck({});
}

NowReadingFeed &NowReadingFeed::instance()
{
    return AppScope::instance().get<NowReadingFeed>();
}

std::unique_ptr<NowReadingFeed> NowReadingFeed::create(AppScope &scope)
{
    return std::make_unique<NowReadingFeed>(DatabaseService::instance().db(), scope.get<PendingNovelRemovals>(),
                                            scope.get<NowPlayingHub>(), &scope.get<ChapterService>());
}

void NowReadingFeed::publishRead()
{
    // A failed query keeps what the pill showed last; the watch starts again when the pending removals change.
    if (!m_current->error().isEmpty())
        return;
    const std::optional<CurrentRead> &read = m_current->value();
    m_hub.setCurrentRead(read ? std::optional<CurrentReadInfo>(nowReadingInfo(*read)) : std::nullopt);
}

void NowReadingFeed::publishTitles()
{
    // While the query fails the last map stays (the titles watch keeps it).
    m_hub.setTranslatedTitles(m_titles->titles());
}

namespace {

// A book's cover as the books' own views show it, their first candidate: a file (the custom picture, the cover
// stored with a local book, a file inside the data folder) or a web address. The row's cover is a file path for
// an imported book; handed to the view as an address it would be read among the program's own resources.
void showBookCover(CurrentReadInfo &info, const CurrentRead &read)
{
    QString dataRoot;
    try {
        dataRoot = AppPaths::documentsPath();
    } catch (...) {
    }
    const bool local = read.source == QLatin1String("local");
    const QList<BookCoverSource> covers = bookCoverSources(
        read.coverUrl, local ? std::optional<QString>(read.key) : std::nullopt, read.customCoverPath, dataRoot);
    info.coverUrl.clear();
    info.bookCustomCoverPath.clear();
    if (covers.isEmpty())
        return;
    if (covers.first().kind == BookCoverSource::Network)
        info.coverUrl = covers.first().location;
    else
        info.bookCustomCoverPath = covers.first().location;
}

} // namespace

CurrentReadInfo nowReadingInfo(const CurrentRead &read)
{
    CurrentReadInfo info;
    info.isBook = read.isBook;
    info.key = read.key;
    info.title = read.title;
    info.author = read.author;
    info.overallFraction = read.fraction;
    info.chapterProgress = read.scroll;
    info.position = read.position;
    info.total = read.total;
    info.coverUrl = read.coverUrl.value_or(QString());
    info.cdnCoverUrl = read.cdnCoverUrl.value_or(QString());
    info.novelCustomCoverPath = read.customCoverAbsPath.value_or(QString());
    info.bookFormat = read.format;
    info.bookSource = read.source;
    info.bookCustomCoverPath = read.customCoverPath.value_or(QString());
    info.isComic = read.isComic();
    if (read.isBook)
        showBookCover(info, read);
    return info;
}
