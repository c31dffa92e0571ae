#include "features/library_updates/bookmark_transfer_sources.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "features/library_updates/alternates_service.h"
#include "features/library_updates/bookmark_transfer.h"
#include "features/marks/presentation/marks_qml.h"

#include "shared/components/qml_opener.h"

#include <QPointer>
#include <QTimer>
#include "core/platform/signal_wait.h"

namespace {

// Carries the alternates' answer to a waiter that gives up after a while.
class NamesArrival : public QObject
{
    Q_OBJECT
signals:
    void arrived();
};

} // namespace

BookmarkTransferSources &BookmarkTransferSources::instance()
{
    static BookmarkTransferSources sources;
    return sources;
}

void BookmarkTransferSources::install()
{
    BookmarkTransferSeam &seam = BookmarkTransferSeam::instance();
    seam.sources = [](const QString &key) { return instance().sources(key); };
    seam.open = &BookmarkTransferSources::openPage;
}

QVariantList BookmarkTransferSources::sources(const QString &targetKey)
{
    if (!isSyncableNovelKey(targetKey))
        return {};
    load(targetKey);
    return m_known.value(targetKey);
}

void BookmarkTransferSources::watchChanges()
{
    // A bookmark or a novel changed anywhere may add or take away a source: every list known is asked for again
    // at its next read (a sheet opened again never offers a list from before the change).
    AppDatabase *db = &DatabaseService::instance().db();
    if (m_watched == db)
        return;
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = db;
    connect(db, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        if (tables.contains(QStringLiteral("bookmarks")) || tables.contains(QStringLiteral("novels"))) {
            ++m_changes;
            m_knownAtMs.clear();
        }
    });
}

void BookmarkTransferSources::load(const QString &targetKey)
{
    watchChanges();
    // The sheet reads the list at each change of its own lists: ask again only once the answer is a minute old
    // or a bookmark or novel changed since.
    const auto known = m_knownAtMs.constFind(targetKey);
    if (m_loading.contains(targetKey)
        || (known != m_knownAtMs.constEnd() && AppScope::instance().clock().monotonicMs() - *known < 60000))
        return;
    m_loading.insert(targetKey);
    [](QPointer<BookmarkTransferSources> self, QString key, quint64 changes) -> QCoro::Task<> {
        // The alternates name the sources; without them in 3 s the titles alone decide.
        auto names = std::make_shared<QHash<QString, QString>>();
        auto arrival = std::make_shared<NamesArrival>();
        auto done = std::make_shared<bool>(false);
        [](QString key, std::shared_ptr<QHash<QString, QString>> names, std::shared_ptr<NamesArrival> arrival,
           std::shared_ptr<bool> done) -> QCoro::Task<> {
            try {
                auto fetching = AlternatesService::instance().fetch(key);
                const NovelAlternates answer = co_await fetching;
                for (const NovelAlternate &alternate : answer.alternates)
                    names->insert(alternate.novelKey, alternate.label());
            } catch (...) {
                names->clear();
            }
            *done = true;
            emit arrival->arrived();
        }(key, names, arrival, done);
        if (!*done) {
            auto arriving = signalWithin(arrival.get(), &NamesArrival::arrived, std::chrono::milliseconds(3000));
            co_await arriving;
        }
        QVariantList list;
        try {
            BookmarkTransferService service;
            auto finding = service.sources(key, *done ? *names : QHash<QString, QString>());
            for (const TransferSource &source : co_await finding)
                list.append(QVariantMap{{QStringLiteral("novelKey"), source.novelKey},
                                        {QStringLiteral("label"), source.label},
                                        {QStringLiteral("bookmarkCount"), source.bookmarkCount}});
        } catch (...) {
            logLine(QStringLiteral("BookmarkTransfer"), QStringLiteral("sources failed — ") + describeException(std::current_exception()));
        }
        if (!self)
            co_return;
        self->m_loading.remove(key);
        // A change during the read may not be in this answer: the next read asks again.
        if (self->m_changes == changes)
            self->m_knownAtMs.insert(key, AppScope::instance().clock().monotonicMs());
        if (self->m_known.value(key) == list && self->m_known.contains(key))
            co_return;
        self->m_known.insert(key, list);
        emit BookmarkTransferSeam::instance().sourcesChanged(key);
    }(QPointer<BookmarkTransferSources>(this), targetKey, m_changes);
}

void BookmarkTransferSources::openPage(QObject *context, const QString &targetKey, const QVariantList &sources)
{
    if (sources.isEmpty())
        return;
    const QVariantMap args{{QStringLiteral("controller"), QVariant::fromValue(context)},
                           {QStringLiteral("targetKey"), targetKey},
                           {QStringLiteral("sources"), sources}};
    callQmlOpener(args, "velmoraBookmarkTransferOpener",
                  QByteArrayLiteral("import QtQml\nimport Velmora.LibraryUpdates\nQtObject {\n"
                                    "  function open(host, a) { BookmarkTransferPages.open(host, a.targetKey, a.sources) }\n}\n"),
                  "open", QStringLiteral("BookmarkTransfer"));
}

#include "bookmark_transfer_sources.moc"
