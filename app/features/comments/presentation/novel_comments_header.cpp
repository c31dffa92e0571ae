#include "features/comments/presentation/novel_comments_header.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_error.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "features/library/data/distinct_watch.h"
#include "shared/utils/novel_utils.h"

NovelCommentsHeader::NovelCommentsHeader(QObject *parent) : QObject(parent) {}

NovelCommentsHeader::~NovelCommentsHeader() = default;

void NovelCommentsHeader::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    m_facts = {};
    m_watch.reset();
    emit changed();
    if (key.isEmpty())
        return;
    AppDatabase *db = nullptr;
    try {
        db = &DatabaseService::instance().db();
    } catch (const DatabaseError &) {
        return;
    }
    auto watcher = db->watch<Facts>({QStringLiteral("novels")}, [key](SqlConnection &conn) {
        const QList<NovelLocal> rows =
            conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM novels WHERE novel_key = ?"), {key});
        Facts facts;
        if (rows.isEmpty())
            return facts;
        facts.known = true;
        facts.title = NovelDisplay::displayTitle(rows.first());
        facts.chapterCount = int(std::max<qint64>(0, rows.first().chapterCount));
        return facts;
    });
    auto *watch = new DistinctWatch<Facts>(std::move(watcher));
    m_watch.reset(watch);
    connect(watch, &DistinctWatchBase::changed, this, [this, watch] {
        m_facts = watch->value();
        emit changed();
    });
}
