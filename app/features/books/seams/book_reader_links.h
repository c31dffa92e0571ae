#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppScope;

// Moves a book's highlights and bookmarks onto its text after the text changed; the book sync area fills this.
class BookMarkAnchors
{
public:
    virtual ~BookMarkAnchors() = default;
    static BookMarkAnchors &instance();
    static std::unique_ptr<BookMarkAnchors> create(AppScope &);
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
};
