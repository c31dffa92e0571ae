#pragma once

#include "features/novel/page/data/novel_quick_links.h"

#include "core/database/tables/generated/novels_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class ChapterListingService;
#include "features/novel/meta/presentation/novel_metadata_translation.h"
class NovelUpdateChecker;
class QueryWatcherBase;
class ReadingProgressWatch;
class ByoWebviewKeepAlive;

// The state of one novel page. It watches the novel's row and reading position and answers what the page shows.
// Once per state: the had-new-chapters decision (from the first row), the warm-up. After the page's first frame
// (`pageShown`): the warm-up, the new-chapter badge cleared and the metadata translation asked, none waiting for
// another. On every later row (also another novel's when the page is reused for another key): the web-view hold
// follows the row, the badge is cleared, and a changed title or synopsis asks the translation again.
class NovelDetailState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    // "loading", "error", "missing" or "shown".
    Q_PROPERTY(QString phase READ phase NOTIFY rowChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY rowChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY rowChanged)
    Q_PROPERTY(QString displayAuthor READ displayAuthor NOTIFY rowChanged)
    Q_PROPERTY(QString displaySynopsis READ displaySynopsis NOTIFY rowChanged)
    Q_PROPERTY(QString displayStatus READ displayStatus NOTIFY rowChanged)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY rowChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY rowChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY rowChanged)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY rowChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY rowChanged)
    Q_PROPERTY(QString cdnCoverUrl READ cdnCoverUrl NOTIFY rowChanged)
    Q_PROPERTY(QString customCoverFile READ customCoverFile NOTIFY rowChanged)
    // The custom cover's absolute path when the file is in the cover store, else empty.
    Q_PROPERTY(QString customCoverPath READ customCoverPath NOTIFY rowChanged)
    Q_PROPERTY(QString sourceUrl READ sourceUrl NOTIFY rowChanged)
    Q_PROPERTY(bool isByoHtml READ isByoHtml NOTIFY rowChanged)
    Q_PROPERTY(QString readingStatus READ readingStatus NOTIFY rowChanged)
    Q_PROPERTY(bool isLocal READ isLocal NOTIFY rowChanged)
    Q_PROPERTY(bool hasSourceVariants READ hasSourceVariants NOTIFY rowChanged)
    Q_PROPERTY(QStringList offeredVariants READ offeredVariants NOTIFY rowChanged)
    Q_PROPERTY(QString currentVariant READ currentVariant NOTIFY rowChanged)
    Q_PROPERTY(bool aiUnavailable READ aiUnavailable NOTIFY rowChanged)
    Q_PROPERTY(QString variantNoteKey READ variantNoteKey NOTIFY rowChanged)
    // The reading position: -1 while loading or when there is none.
    Q_PROPERTY(int lastReadIndex READ lastReadIndexOrMinus NOTIFY positionChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY positionChanged)
    Q_PROPERTY(int primaryChapter READ primaryChapter NOTIFY positionChanged)
    Q_PROPERTY(QString capsuleSubtitle READ capsuleSubtitle NOTIFY positionChanged)
    Q_PROPERTY(bool showsStoryButton READ showsStoryButton NOTIFY positionChanged)
    Q_PROPERTY(bool hadNewChapters READ hadNewChapters NOTIFY rowChanged)
    Q_PROPERTY(bool holdsWebView READ holdsWebView NOTIFY rowChanged)
    // The library's show-status-ribbons switch; it follows a change made while the page is open.
    Q_PROPERTY(bool showRibbons READ showRibbons NOTIFY showRibbonsChanged)
    Q_PROPERTY(NovelMetadataTranslation *translation READ translation NOTIFY translationChanged)
    // The quick links: the discussion's badge ("" for none) and the alternate sources (no chip at 0).
    Q_PROPERTY(QString commentBadge READ commentBadge NOTIFY quickLinksChanged)
    Q_PROPERTY(int alternateCount READ alternateCount NOTIFY quickLinksChanged)
    Q_PROPERTY(bool alternatesHighlighted READ alternatesHighlighted NOTIFY quickLinksChanged)
public:
    explicit NovelDetailState(QObject *parent = nullptr);
    // Tests hand in their own services; null ones are the application's.
    NovelDetailState(AppDatabase *db, ChapterListingService *listing, NovelUpdateChecker *checker,
                     ByoWebviewKeepAlive *keepAlive, QObject *parent = nullptr);
    ~NovelDetailState() override;

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);

    QString phase() const;
    QString errorText() const { return m_error; }
    const std::optional<NovelLocal> &row() const { return m_row; }
    QString displayTitle() const;
    QString displayAuthor() const;
    QString displaySynopsis() const;
    QString displayStatus() const;
    QString statusWord() const;
    QString statusTone() const;
    QStringList tags() const;
    int chapterCount() const { return m_row ? int(m_row->chapterCount) : 0; }
    QString coverUrl() const { return m_row ? m_row->coverUrl : QString(); }
    QString cdnCoverUrl() const { return m_row ? m_row->cdnCoverUrl.value_or(QString()) : QString(); }
    QString customCoverFile() const { return m_row ? m_row->customCoverPath.value_or(QString()) : QString(); }
    QString customCoverPath() const;
    QString sourceUrl() const { return m_row ? m_row->sourceUrl : QString(); }
    bool isByoHtml() const { return m_row && m_row->isByoHtml; }
    QString readingStatus() const { return m_row ? m_row->readingStatus.value_or(QString()) : QString(); }
    bool isLocal() const;
    bool hasSourceVariants() const { return m_row && m_row->sourceVariants.has_value(); }
    QStringList offeredVariants() const;
    QString currentVariant() const;
    bool aiUnavailable() const;
    QString variantNoteKey() const;

    std::optional<int> lastReadIndex() const { return m_lastReadIndex; }
    int lastReadIndexOrMinus() const { return m_lastReadIndex.value_or(-1); }
    QString primaryLabel() const;
    int primaryChapter() const;
    QString capsuleSubtitle() const;
    bool showsStoryButton() const;
    bool hadNewChapters() const { return m_hadNewChapters; }
    bool holdsWebView() const { return bool(m_release); }
    bool showRibbons() const;
    bool warmUpStarted() const { return m_warmUpStarted; }
    NovelMetadataTranslation *translation() const { return m_translation.get(); }
    QString commentBadge() const;
    int alternateCount() const { return int(m_alternates.size()); }
    bool alternatesHighlighted() const;

    // After the page's first frame: the warm-up, the badge, the translation; none waits for another.
    Q_INVOKABLE void pageShown();
    // Tests: the row as it is now and the reading position, without a database watch.
    void setRowForTests(std::optional<NovelLocal> row);
    void setReadingIndexForTests(std::optional<int> index);

    // The layout of the page.
    Q_INVOKABLE static bool twoPanes(double paneWidth, double windowWidth, double windowHeight);
    Q_INVOKABLE static double leftPaneWidth(double paneWidth);

    // The actions menu's entries ({id, labelKey, icon, checked, destructive}; {} for a divider).
    Q_INVOKABLE QVariantList menuEntries() const;
    // The address the in-app browser may open, empty when the address is not http or https with a host.
    Q_INVOKABLE static QString openableSourceUrl(const QString &address);
    // Puts the title, author and source address on the clipboard.
    // Recommends the novel (title, author, source) the way the app recommends itself; false without a row.
    Q_INVOKABLE bool share() const;
    // Copies the display title (never a translation).
    Q_INVOKABLE bool copyTitle() const;
    // Switches the chapter text variant; clears this novel's fallback marks and cached listings.
    Q_INVOKABLE void selectVariant(const QString &token);
    QCoro::Task<> switchVariant(QString token);
    // Opens the wtr-lab sign-in page in the visible browser (offered while the AI translation is chosen).
    Q_INVOKABLE void openWtrLabLogin() const;
    // The reading status (an id, or empty to clear); the same status again does nothing.
    Q_INVOKABLE void setReadingStatus(const QString &status);
    // Puts back the status the last change replaced (the snack bar's Undo); once per change.
    Q_INVOKABLE void undoReadingStatus();
    Q_INVOKABLE void markAllRead();
    // Removal with undo through the library's pending removals; the page closes (signal closeRequested).
    Q_INVOKABLE void removeWithUndo();
    // The translate-title-and-chapter-list switch; turning it on without a usable AI asks for the AI settings.
    Q_INVOKABLE void setMetadataTranslation(bool on);
    QCoro::Task<> switchMetadataTranslation(bool on);
    // Pushes the reader at a chapter (zero-based), or the novel's comment thread, on top of the page.
    Q_INVOKABLE void openReader(int chapterIdx) const;
    Q_INVOKABLE void openComments() const;
    // The alternate sources sheet with the row's count, the reading index, the source's name and title.
    Q_INVOKABLE void openAlternateSources();
    // Reads the downloaded range for the EPUB export sheet, then epubExportReady.
    Q_INVOKABLE void requestEpubExport();

signals:
    void novelKeyChanged();
    void rowChanged();
    void positionChanged();
    void translationChanged();
    void quickLinksChanged();
    void closeRequested();
    void showRibbonsChanged();
    void aiSettingsNeeded();
    // A reading status was set; `undo` hands the previous one back.
    void statusChanged(const QString &message);
    // The chapter list should be reloaded (a capture stored chapters).
    void chaptersReloaded();
    // {novelKey, title, downloadedCount, chapterCount, firstDownloaded, lastDownloaded}
    void epubExportReady(const QVariantMap &args);

private:
    void watch();
    void onRow(std::optional<NovelLocal> row);
    void followKeepAlive();
    void releaseKeepAlive();
    void clearNewBadge();
    void syncMetadataTranslation();
    void startWarmUp();
    void loadQuickLinks();

    AppDatabase &db() const;

    AppDatabase *m_db = nullptr;
    ChapterListingService *m_listing = nullptr;
    NovelUpdateChecker *m_checker = nullptr;
    ByoWebviewKeepAlive *m_keepAlive = nullptr;
    QString m_key;
    std::optional<NovelLocal> m_row;
    bool m_loaded = false;
    QString m_error;
    std::optional<int> m_lastReadIndex;
    bool m_created = false;
    bool m_shown = false;
    bool m_hadNewChapters = false;
    bool m_warmUpStarted = false;
    std::function<void()> m_release;
    std::unique_ptr<QueryWatcherBase> m_rowWatcher;
    std::unique_ptr<ReadingProgressWatch> m_progress;
    std::shared_ptr<NovelMetadataTranslation> m_translation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QHash<QString, std::optional<QString>> m_statusUndo;
    NovelCommentCount m_comments;
    QList<NovelAlternate> m_alternates;
    int m_quickLinksGeneration = 0;
};
