#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class AppDatabase;

// Copying bookmarks from another source of the same work onto the novel being read (the "target"). The
// source's bookmarks are never changed; highlights, notes and progress are not copied.

struct TransferSource {
    QString novelKey;
    QString label;
    int bookmarkCount = 0;
    bool operator==(const TransferSource &) const = default;
};

struct TransferChapter {
    int idx = 0;
    QString title;
};

struct TransferBookmark {
    qint64 id = 0;
    int chapterIdx = 0;
    double scrollPercent = 0;
    QString label;
    QString chapterTitle; // the source chapter's title, "" when the source has no such row
};

// How a row's target was found: the same chapter number in both titles, moved by the typical offset of the
// numbered matches, or the same index when nothing was numbered.
enum class TransferMatch { number, shifted, position };

struct TransferRow {
    TransferBookmark bookmark;
    int target = 0;
    TransferMatch match = TransferMatch::position;
    TransferRow withTarget(int index) const
    {
        TransferRow copy = *this;
        copy.target = index;
        return copy;
    }
};

struct TransferPlan {
    QList<TransferRow> rows;
    // Target chapter index -> the title shown and written into labels (custom title when set).
    QMap<int, QString> targetTitles;
    int maxIdx() const { return targetTitles.isEmpty() ? 0 : targetTitles.lastKey(); }
};

// The chapter number written in a title ("Chapter 12: The Storm" 12, "第12章" 12, "42 - A New Day" 42), or
// none ("Prologue", "Chapter One", a number too long for 64 bits). Titles are read at most 512 characters in.
std::optional<qint64> chapterNumberOf(const QString &title);
// Where each bookmark lands: the nearest target chapter with the same number, else the source index moved by
// the median offset of the numbered ones (kept within the target). `chapters` ascending, at least one.
QList<TransferRow> planBookmarkTransfer(const QList<TransferBookmark> &bookmarks, const QList<TransferChapter> &chapters);
// The copy's label: the reader's own label stays; a blank one, or the default "<title> – <n>%" whose
// percentage is the bookmark's, becomes the target chapter's title with the percentage.
QString transferredLabel(const TransferBookmark &bookmark, const QString &targetTitle);

class BookmarkTransferService
{
public:
    // Null: the application's database.
    explicit BookmarkTransferService(AppDatabase *db = nullptr) : m_db(db) {}

    // Library novels holding bookmarks that are named as alternates (`names`: label by key) or whose title
    // matches the target's once case, blanks and punctuation are ignored; most bookmarks first.
    QCoro::Task<QList<TransferSource>> sources(QString targetKey, QHash<QString, QString> names);
    // None while the target has no chapter rows.
    QCoro::Task<std::optional<TransferPlan>> plan(QString sourceKey, QString targetKey);
    // All rows in one transaction (or none); a row landing within 0.01 of a bookmark already there is skipped.
    // The number written.
    QCoro::Task<int> copy(QList<TransferRow> rows, QMap<int, QString> targetTitles, QString targetKey);

private:
    AppDatabase &db();
    AppDatabase *m_db;
};
