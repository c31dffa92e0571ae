/*
 * Feeds a comments page with live facts about one library novel, and opens a novel's index page in
 * the in-app browser. NovelCommentsHeader swaps its database watch when the key changes and copies
 * each new row into its facts. CommentNovelSource runs one detached coroutine per lookup, guarded
 * by its busy flag.
 */
#include "features/comments/presentation/novel_comments_header.h"

#include "core/database/app_database.h"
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

// Defined here because destroying m_watch needs the complete DistinctWatchBase, which the header
// only forward-declares.
NovelCommentsHeader::~NovelCommentsHeader() = default;

void NovelCommentsHeader::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    // Facts and watch are cleared before the signal, so the old novel's title is not shown under
    // the new key.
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
    // The library's own watched row: a rename, a chapter-count change, an add or a removal shows at once.
    auto *watch = new DistinctWatch<std::optional<NovelLocal>>(db->watchNovelByKey(key));
    m_watch.reset(watch);
    // The captured raw pointer stays valid: the connection ends when m_watch destroys its sender.
    connect(watch, &DistinctWatchBase::changed, this, [this, watch] {
        const std::optional<NovelLocal> &row = watch->value();
        Facts facts;
        if (row) {
            facts.known = true;
            facts.title = NovelDisplay::displayTitle(*row);
            facts.chapterCount = int(std::max<qint64>(0, row->chapterCount));
        }
        if (facts == m_facts)
            return;
        m_facts = facts;
        emit changed();
    });
}

void CommentNovelSource::open()
{
    if (m_busy || m_key.isEmpty())
        return;
    m_busy = true;
    emit changed();
    // Pointer and key are parameters because captures would end with the temporary lambda; the
    // QPointer tells whether the object outlived the lookup.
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
        // Busy is cleared before failed is emitted, so a handler may call open() again at once.
        self->m_busy = false;
        emit self->changed();
        if (address.isEmpty()) {
            emit self->failed();
            co_return;
        }
        // Encoding keeps an & or # inside the address from cutting the url parameter short.
        NavigationRequests::instance().pushOnRoot(QStringLiteral("/discover/browser?url=") +
                                                  QString::fromLatin1(QUrl::toPercentEncoding(address)));
    }(this, m_key);
}
