#pragma once

#include "core/database/tables/generated/highlights_table.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppDatabase;
class QueryWatcherBase;

// One live highlight as the lists outside the reader show it.
struct HighlightItem {
    bool unanchored = false; // made in another copy of the book and not yet placed in this text
    qint64 id = 0;
    QString novelKey; // a novel key, or "book:" + a book key
    int chapterIdx = 0;
    int startOffset = 0;
    int endOffset = 0;
    QString color;
    QString note;
    QDateTime createdAt;
    std::optional<QString> chapterTitle; // none when no chapter (or section) row joined
    QString snippet;

    bool hasSnippet() const { return !snippet.isEmpty(); }
    QVariantMap toVariant() const;
    bool operator==(const HighlightItem &) const = default;
};

// A chapter's highlights as the reading surfaces take them: id, start, end, color, note and the stored text
// ("text") of each, in order.
QVariantList highlightsForSurface(const QList<HighlightLocal> &highlights);
// Those highlights as they are drawn over `shown`, the chapter as the page shows it after the text rules, from
// `stored`, the chapter before them. A highlight whose stored text stands at its offsets is drawn there. Text
// rules changed since may have moved that text: it is drawn where the text now stands nearest its place (its
// offsets carried line by line from `stored` when they hold its text there), or not at all when the text is
// nowhere in `shown` (never over words it does not hold). One without a stored text stays at its offsets. The
// stored rows are not touched.
QVariantList placeHighlightsOver(const QVariantList &highlights, const QString &shown, const QString &stored);

// The passage of [start, end) in a chapter text: start clamped to the text, end between start and the text's
// end; none for no text, an empty text or an empty range.
std::optional<QString> cutHighlightPassage(const std::optional<QString> &text, int start, int end);

// The stored text of one chapter (or, for a "book:" key, book section) through the chapter cache or the book
// store; none when there is no row, its content path is empty or the file is missing. Nothing is fetched.
QCoro::Task<std::optional<QString>> chapterContentForHighlights(AppDatabase &db, QString ownerKey, int chapterIdx);

// The live highlights of one owner key in chapter and offset order, following every change to the highlight
// rows and the joined chapter (or book section) rows.
class NovelHighlights : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList items READ itemList NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    enum class Status { loading, data, error };
    Q_ENUM(Status)

    // Null: the application's database.
    explicit NovelHighlights(QString ownerKey, AppDatabase *db = nullptr, QObject *parent = nullptr);
    ~NovelHighlights() override;

    // One instance per owner key while something holds it.
    static std::shared_ptr<NovelHighlights> acquire(const QString &ownerKey);

    Status status() const { return m_status; }
    QString error() const { return m_error; }
    const QList<HighlightItem> &items() const { return m_items; }
    QVariantList itemList() const;
    int count() const { return int(m_items.size()); }

signals:
    void changed();

private:
    QString m_key;
    Status m_status = Status::loading;
    QString m_error;
    QList<HighlightItem> m_items;
    std::unique_ptr<QueryWatcherBase> m_watcher;
};

// The edits screens outside the reader make to one highlight. Each completes after its write is stored and
// then starts the annotation push for a signed-in account (not waited for; its failure is not reported).
// Rows are addressed by id alone; a deleted row keeps every column but `deleted_at` and `client_updated_at`.
class HighlightActions
{
public:
    explicit HighlightActions(AppDatabase &db) : m_db(db) {}
    QCoro::Task<> deleteHighlight(qint64 id);
    QCoro::Task<> updateNote(qint64 id, QString note);
    QCoro::Task<> updateColor(qint64 id, QString colorKey);

private:
    QCoro::Task<> write(QString sql, QList<SqlValue> args);
    AppDatabase &m_db;
};
