#include "features/comments/presentation/novel_comments_header.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_error.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "features/add_novel/data/resolve_service.h"
#include "features/library/data/distinct_watch.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/utils/source_url.h"
#include "shared/utils/novel_utils.h"

#include <QPointer>
#include <QUrl>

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

void CommentNovelSource::open()
{
    if (m_busy || m_key.isEmpty())
        return;
    m_busy = true;
    emit changed();
    [](QPointer<CommentNovelSource> self, QString key) -> QCoro::Task<> {
        QString address;
        try {
            auto resolving = ResolveService::instance().resolveByKey(key);
            const NovelPreview preview = co_await resolving;
            address = novelIndexUrlFrom(preview.sourceUrl());
        } catch (...) {
            address.clear();
        }
        if (!self)
            co_return;
        self->m_busy = false;
        emit self->changed();
        if (address.isEmpty()) {
            emit self->failed();
            co_return;
        }
        NavigationRequests::instance().pushOnRoot(QStringLiteral("/discover/browser?url=") +
                                                  QString::fromLatin1(QUrl::toPercentEncoding(address)));
    }(this, m_key);
}
