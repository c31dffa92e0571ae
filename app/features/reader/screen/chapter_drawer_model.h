#pragma once

#include "core/state/pref_notifier.h"
#include "features/books/domain/book_nav.h"
#include "features/reader/data/chapter_service.h"

#include <QAbstractListModel>
#include <QMap>
#include <QSet>
#include <functional>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class ReaderTranslationView;

// The order of chapter lists ("chapter_sort_desc": newest first when true; absent means oldest first), shared
// by the reader's chapter drawer and the novel page.
class ChapterSortDescNotifier : public QObject, public PrefNotifier<ChapterSortDescNotifier, BoolPrefCodec>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool descending READ state NOTIFY stateChanged)
public:
    static constexpr const char *kKey = "chapter_sort_desc";
    using PrefNotifier::create;

    bool state() const { return value(); }
    void setDescending(bool descending) { set(descending); }
    Q_INVOKABLE void toggle() { set(!value()); }

signals:
    void stateChanged();

public:
    static QString prefKey() { return QString::fromLatin1(kKey); }
    static bool prefDefault() { return false; }
    static auto changedSignal() { return &ChapterSortDescNotifier::stateChanged; }

private:
    friend class PrefNotifier<ChapterSortDescNotifier, BoolPrefCodec>;
    ChapterSortDescNotifier() = default;
};

// The rows of the reader's chapter drawer: the chapters in collapsible groups of 100 (one header row per group,
// the rows of expanded groups only), placeholder rows while the list loads, or an imported book's table of
// contents. The group holding the current chapter starts expanded.
class ChapterDrawerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyKey READ familyKey WRITE setFamilyKey NOTIFY inputsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY inputsChanged)
    Q_PROPERTY(QString downloadKey READ downloadKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterCount READ chapterCount WRITE setChapterCount NOTIFY inputsChanged)
    Q_PROPERTY(QString status READ status NOTIFY rowsRebuilt)
    Q_PROPERTY(bool descending READ descending NOTIFY rowsRebuilt)
    Q_PROPERTY(bool bookContents READ bookContents NOTIFY rowsRebuilt)
    Q_PROPERTY(int total READ total NOTIFY rowsRebuilt)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY rowsRebuilt)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY rowsRebuilt)
    // The list exactly as the chapter list gives it: one row per listed chapter in the list's order, with its
    // own title, and no groups, placeholders, sort order or numbers the list does not name (the speech
    // player's chapter sheet).
    Q_PROPERTY(bool plainList READ plainList WRITE setPlainList NOTIFY inputsChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "header", "chapter", "placeholder", "entry"
        TitleRole,
        ChapterIdxRole,
        GroupRole,
        ExpandedRole,
        ReadRole,
        CurrentRole,
        DownloadedRole,
        DepthRole,
        OffsetRole,
        NotedRole, // the chapter (or a section's start) has a chapter note
    };
    Q_ENUM(Role)

    explicit ChapterDrawerModel(QObject *parent = nullptr);

    QString familyKey() const { return m_familyKey; }
    void setFamilyKey(const QString &key);
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int idx);
    int chapterCount() const { return m_count; }
    void setChapterCount(int count);
    bool plainList() const { return m_plain; }
    void setPlainList(bool plain);

    // "loading", "error", "fetching" (an empty list of unknown length) or "data".
    QString status() const;
    bool descending() const;
    bool bookContents() const { return m_nav && !m_nav->toc.isEmpty(); }
    int total() const;
    int groupCount() const;
    // The row of the current chapter (or book entry), -1 when it is not built.
    int currentRow() const;

    // Loads the chapter list (and a book's contents); the view calls it when the drawer opens.
    Q_INVOKABLE void load();
    // Reads the list again after a chapter's download or deletion and updates only the downloaded marks (the
    // rows, their order and the scroll position stay).
    Q_INVOKABLE void refreshDownloads();
    // The key a row's download button acts on: the novel key; "" for an imported book, which has none.
    QString downloadKey() const { return m_familyKey.startsWith(QLatin1String("book:")) ? QString() : m_familyKey; }
    Q_INVOKABLE void toggleGroup(int group);
    Q_INVOKABLE void toggleSort();
    // Where the list first jumps so the current chapter sits near the middle (header 56 px, row 48 px); -1 when
    // it needs no jump (the current chapter is in the first group shown).
    Q_INVOKABLE double initialOffset(double viewportHeight, double maxExtent) const;
    Q_INVOKABLE QVariantMap rowAt(int row) const;

    // Where load() takes the chapter list from; unset: the chapter service.
    using ListSource = std::function<QCoro::Task<QList<ChapterInfo>>(QString familyKey)>;
    static ListSource &listSource();

    // Direct inputs (tests, and the load's results).
    void setChapters(QList<ChapterInfo> chapters);
    void setLoadFailed();
    void setBookNav(std::optional<BookNav> nav);
    void setReadOverrides(QMap<int, bool> overrides);
    void setNoteIndexes(QSet<int> indexes);
    void updateDownloaded(const QList<ChapterInfo> &chapters);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void inputsChanged();
    void rowsRebuilt();

private:
    struct Row {
        enum class Kind { header, chapter, placeholder, entry } kind = Kind::chapter;
        int chapterIdx = -1;
        int group = -1;
        int depth = 0;
        int offset = 0;
        QString title;
    };
    void rebuild();
    QCoro::Task<> runLoad();
    QCoro::Task<> runRefreshDownloads();
    QCoro::Task<> runLoadNotes();
    bool isRead(int idx) const;
    QString titleOf(int idx) const;
    // The chapter rows' titles again, in place, after the translated titles changed.
    void retitle();

    QString m_familyKey;
    int m_current = 0;
    int m_count = 0;
    bool m_plain = false;
    enum class ListState { loading, error, data } m_state = ListState::loading;
    QList<ChapterInfo> m_chapters;
    QList<QString> m_titles;              // by chapter index; null: no title of its own
    QHash<int, QString> m_sparseTitles;
    // The open reader's translation view of this novel: its translated titles are the ones listed.
    std::shared_ptr<ReaderTranslationView> m_translation;
    QSet<int> m_downloaded;
    QMap<int, bool> m_readOverrides;
    std::unique_ptr<QObject> m_readWatch;
    QSet<int> m_noted;
    std::optional<BookNav> m_nav;
    int m_bookCurrentEntry = -1;
    QSet<int> m_expanded;
    QSet<int> m_touchedGroups; // groups the user opened or closed; the current group's default stops there
    QList<Row> m_rows;
    quint64 m_loadSerial = 0;
    QMetaObject::Connection m_sortConnection;
};
