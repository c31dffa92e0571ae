#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "features/auth/data/progress_flusher.h"

class AppScope;
class SqlConnection;

// Moves a book's highlights and bookmarks onto its text after the text changed; the book sync area fills this.
class BookMarkAnchors
{
public:
    virtual ~BookMarkAnchors() = default;
    static BookMarkAnchors &instance();
    static std::unique_ptr<BookMarkAnchors> create(AppScope &);
    // An empty key re-places the marks of every book whose text changed since they were made.
    virtual QCoro::Task<> reanchor(QString /*bookKey*/) { co_return; }
};

// Sends a book's pending reading position and shelf changes at once (on leaving the reader); the book sync area
// fills this.
class BookSyncScheduler
{
public:
    virtual ~BookSyncScheduler() = default;
    static BookSyncScheduler &instance();
    static std::unique_ptr<BookSyncScheduler> create(AppScope &);
    virtual QCoro::Task<> flush() { co_return; }
    // Whether the book shelf, its places and book marks may take part in the library sync now. No until the
    // book sync area installs its test (an account signed in).
    virtual bool syncAllowed() const { return false; }
    // The shelf changed (an import, a removal, a new title or cover): its listeners hear of it and a shelf
    // push follows a few seconds after the last change.
    virtual void shelfChanged() {}
    // A shelf push a few seconds from now, without telling the listeners (a last-read time due on the shelf).
    virtual void scheduleShelf() {}
    // A book's place moved: pushed 10 s (a new section, `urgent`) or 60 s (scrolling) after the first
    // unsent change.
    virtual void progressChanged(bool /*urgent*/) {}
};

// The book shelf's share of the account's library sync; the book sync area fills this. Until then no book
// entry or book place is applied or sent.
class BookSync
{
public:
    virtual ~BookSync() = default;
    static BookSync &instance();
    static std::unique_ptr<BookSync> create(AppScope &);
    // Applies an answer's "books" and (with `includePlaces`) "book_progress" sections on the database worker,
    // inside the library apply's transaction: a failure rolls the whole apply back. `full` tells a full pull
    // from a push answer.
    // `heldKeys` are the family keys ("book:<key>") whose places stay as they are (an open reader, the launch
    // resume).
    virtual void apply(SqlConnection & /*conn*/, const QJsonObject & /*response*/, bool /*full*/, bool /*includePlaces*/,
                       const QSet<QString> & /*heldKeys*/) {}
    // Downloads the books' remote covers that an apply left waiting; failures are logged, never thrown.
    virtual QCoro::Task<> fetchRemoteCovers() { co_return; }
    // The shelf, then (only when that went through) the book places; false when the shelf did not go through.
    virtual QCoro::Task<bool> push() { co_return true; }
    // The shelf alone.
    virtual QCoro::Task<bool> pushShelf() { co_return true; }
    // Forgets the previous account's book sync state (sign-out, deletion).
    virtual QCoro::Task<> resetForAccountChange() { co_return; }
    // Takes a book that is only on the account's shelf off it, on every device (at the next shelf push).
    virtual QCoro::Task<> forgetRemote(QString /*bookKey*/) { co_return; }
    // The server's place of a local book when it is newer than this device's and differs from it (it is then
    // stored); none otherwise. Failures other than "no place" reach the caller.
    virtual QCoro::Task<std::optional<RemoteReadingPosition>> pullProgressIfNewer(QString /*bookKey*/)
    {
        co_return std::nullopt;
    }
};

// Fetches the sections around the one being read ahead of time, for server books whose sections arrive one by
// one. The books area fills this with its repository's prefetch.
class BookSectionPrefetch
{
public:
    virtual ~BookSectionPrefetch() = default;
    static BookSectionPrefetch &instance();
    static std::unique_ptr<BookSectionPrefetch> create(AppScope &);
    virtual void prefetch(const QString &/*bookKey*/, int /*idx*/) {}
    // A section the device does not hold yet, as the book repository gets it: a server book's section fetched
    // from the service and stored. Failures (a local book without its file) reach the caller; until the books
    // area installs this there is none to give.
    struct Section {
        QString text;
        QString title;
        bool fromLocalFile = false;
    };
    virtual QCoro::Task<std::optional<Section>> sectionText(QString /*bookKey*/, int /*idx*/) { co_return std::nullopt; }
    // A book's sections in order, each with the title to show (an untitled one by its number), as the book
    // repository lists them: from the book's own meta.json, else from the book's detail (a server book's is
    // fetched). Failures reach the caller; until the books area installs this there are none.
    struct SectionEntry {
        int idx = 0;
        QString title;
    };
    virtual QCoro::Task<QList<SectionEntry>> sections(QString /*bookKey*/) { co_return {}; }
};
