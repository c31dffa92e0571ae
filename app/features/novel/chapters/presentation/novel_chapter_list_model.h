#pragma once

#include "features/novel/chapters/domain/chapter_list_rules.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <memory>
#include <optional>

class AppDatabase;
class ChapterReadOverrides;
class ChapterSyncService;
class ChapterWordCounts;
class NovelUpdateChecker;
class QueryWatcherBase;
class ReadingProgressWatch;
struct NovelLocal;

// What the chapter list needs of one stored chapter row.
struct ChapterListItem {
    int idx = 0;
    QString title;
    std::optional<QString> customTitle;
    bool isDownloaded = false;
    QString contentPath;
    QDateTime cachedAt;
    bool operator==(const ChapterListItem &) const = default;
};

// The novel page's chapter list: the chapters header (row 0), then the chapters in groups of 100 that open and
// close, each chapter with its number, title, read mark, current mark, download state and reading time. It
// watches the novel row, its chapter rows, its read marks, its reading index and the shared order flag, and it
// starts the chapter sync of its novel. The group of the reading index opens on the first build after the
// reading index has loaded; afterwards only toggles change which groups are open.
//
// `titleSource`: any object with an invokable `QString chapterTitleFor(int idx, QString title)` that answers
// a translated title (empty for none); null shows the source titles. When it also has an invokable
// `ensureChapterTitles(QVariantMap)` (index as text -> source title), open groups ask it for their titles
// while its `aiReady` property (when it has one) is true; a `chapterTitlesChanged()`, `changed()` or
// `stateChanged()` signal refreshes the titles shown.
class NovelChapterListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(QObject *titleSource READ titleSource WRITE setTitleSource NOTIFY titleSourceChanged)
    Q_PROPERTY(int adPosition READ adPosition WRITE setAdPosition NOTIFY adPositionChanged)
    Q_PROPERTY(bool syncChapters READ syncChapters WRITE setSyncChapters NOTIFY syncChaptersChanged)
    // Header.
    Q_PROPERTY(bool novelLoaded READ novelLoaded NOTIFY headerChanged)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY headerChanged)
    Q_PROPERTY(bool showSortButton READ showSortButton NOTIFY headerChanged)
    Q_PROPERTY(bool showCheckButton READ showCheckButton NOTIFY headerChanged)
    Q_PROPERTY(bool descending READ descending NOTIFY headerChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY headerChanged)
    Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY headerChanged)
    Q_PROPERTY(bool statusStale READ statusStale NOTIFY headerChanged)
    Q_PROPERTY(bool statusTappable READ statusTappable NOTIFY headerChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // List.
    Q_PROPERTY(bool listReady READ listReady NOTIFY layoutRebuilt)
    Q_PROPERTY(int readingIndex READ readingIndexOrMinus NOTIFY layoutRebuilt)
    Q_PROPERTY(int wordsPerMinute READ wordsPerMinute NOTIFY wordsPerMinuteChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "top", "group", "chapter", "ad"
        RowKeyRole,
        GroupRole,
        ExpandedRole,
        RangeFirstRole,
        RangeLastRole,
        ChapterIdxRole,
        NumberRole,
        TitleRole,
        ReadRole,
        CurrentRole,
        DownloadedRole,
        ReadMinutesRole,
    };
    Q_ENUM(Role)

    // Null: the application's services.
    explicit NovelChapterListModel(AppDatabase *db = nullptr, ChapterSyncService *sync = nullptr,
                                   ChapterWordCounts *counts = nullptr, QObject *parent = nullptr);
    ~NovelChapterListModel() override;

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    QObject *titleSource() const { return m_titleSource; }
    void setTitleSource(QObject *source);
    int adPosition() const { return m_adPosition; }
    void setAdPosition(int position);
    bool syncChapters() const { return m_syncChapters; }
    void setSyncChapters(bool sync);

    bool novelLoaded() const { return m_novel != nullptr; }
    int chapterCount() const;
    bool showSortButton() const { return chapterCount() > 1; }
    bool showCheckButton() const;
    bool descending() const;
    QString statusText() const;
    QString statusIcon() const;
    bool statusStale() const;
    bool statusTappable() const;
    bool checking() const { return m_checking; }
    bool listReady() const { return m_initialised; }
    std::optional<int> readingIndex() const { return m_readingIndex; }
    int readingIndexOrMinus() const { return m_readingIndex.value_or(-1); }
    int wordsPerMinute() const { return m_wpm; }
    const QMap<int, bool> &overrides() const { return m_overrides; }

    Q_INVOKABLE void toggleGroup(int group);
    Q_INVOKABLE void toggleSort();
    // The manual check for new chapters; the outcome arrives as `checkFinished`.
    Q_INVOKABLE void checkForUpdates();
    // The row of a chapter, -1 when its group is closed.
    Q_INVOKABLE int rowOfChapter(int idx) const;
    // Everything the chapter actions need of one chapter, as shown now.
    Q_INVOKABLE QVariantMap actionContext(int idx) const;
    Q_INVOKABLE QString readerLocation(int idx) const;
    // The title shown for a chapter (custom, translated, source, or "Chapter n").
    Q_INVOKABLE QString titleShown(int idx) const;

    // Direct inputs (tests, previews and the benchmark).
    void setNovelForTests(const NovelLocal &novel);
    void setWordsPerMinute(int wpm);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void novelKeyChanged();
    void titleSourceChanged();
    void adPositionChanged();
    void syncChaptersChanged();
    void headerChanged();
    void checkingChanged();
    void layoutRebuilt();
    void wordsPerMinuteChanged();
    // The chapter rows' contents changed (titles, marks, reading index, downloads).
    void chaptersUpdated();
    // The outcome of checkForUpdates as the snack bar shows it.
    void checkFinished(const QString &message, int durationMs);

private slots:
    void refreshTitlesFromSource();

private:
    void requestOpenGroupTitles();
    // The source's `aiReady` property, true when it has none.
    bool sourceAiReady() const;
    struct Row {
        ChapterListRow row;
        bool top = false;
    };
    AppDatabase &db();
    void attach();
    void detach();
    void onNovel();
    void onChapters();
    void onReadingIndex();
    void onOverrides();
    void onCountsAdded(const QStringList &keys);
    void maybeInitialise();
    void rebuild();
    void refreshChapterRows();
    void requestTitles(int from, int to);
    void connectTitleSource();
    bool isRead(int idx) const;
    int readMinutes(int idx) const;
    QVariant chapterData(int idx, int role) const;

    AppDatabase *m_db;
    QPointer<ChapterSyncService> m_sync;
    QPointer<ChapterWordCounts> m_counts;
    QString m_key;
    QPointer<QObject> m_titleSource;
    QList<QMetaObject::Connection> m_titleConnections;
    int m_adPosition = -1;
    bool m_syncChapters = true;

    std::unique_ptr<NovelLocal> m_novel;
    std::unique_ptr<QueryWatcherBase> m_novelWatcher;
    std::unique_ptr<QueryWatcherBase> m_chapterWatcher;
    std::unique_ptr<ReadingProgressWatch> m_progress;
    std::unique_ptr<ChapterReadOverrides> m_overridesWatch;
    QHash<int, ChapterListItem> m_chapters;
    QMap<int, bool> m_overrides;
    std::optional<int> m_readingIndex;
    bool m_progressLoaded = false;
    bool m_initialised = false;
    bool m_checking = false;
    int m_wpm = 220;
    bool m_wpmSet = false;
    bool m_sourceWasReady = false;
    QSet<int> m_expanded;
    QList<Row> m_rows;
    QHash<int, int> m_rowOfChapter;
    mutable QHash<QString, int> m_countKeyChapter;
    QMetaObject::Connection m_sortConnection;
    quint64 m_generation = 0;
};
