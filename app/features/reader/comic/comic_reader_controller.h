#pragma once

#include "comic_spreads.h"
#include "features/books/data/comic/comic_manifest.h"
#include "features/auth/data/progress_flusher.h"
#include "features/books/data/comic/comic_repository.h"
#include "features/reader/surfaces/curl/page_curl.h"
#include "features/reader/surfaces/input/page_input.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ShortcutBindings;

// The comic reader's state: the session, the current page and sheet, turns by keys, taps, wheel and slider,
// chapters, the reading mode, the bars, zoom, reading time and the delayed save of the page. The views bind to
// it and forward input; every rule lives here.
class ComicReaderController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool pagesMissing READ pagesMissing NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(QString mode READ modeId NOTIFY changed)
    Q_PROPERTY(bool rtl READ rtl NOTIFY changed)
    Q_PROPERTY(bool vertical READ vertical NOTIFY changed)
    Q_PROPERTY(bool spreads READ spreads NOTIFY changed)
    Q_PROPERTY(int sheetCount READ sheetCount NOTIFY changed)
    Q_PROPERTY(int sheetIndex READ sheetIndex NOTIFY changed)
    Q_PROPERTY(int shownFirst READ shownFirst NOTIFY changed)
    Q_PROPERTY(int shownSecond READ shownSecond NOTIFY changed)
    Q_PROPERTY(bool chromeShown READ chromeShown NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY changed)
    Q_PROPERTY(QVariantList chapters READ chapters NOTIFY chaptersChanged)
    // Steps jump and the curl is not used on e-ink or with animations turned off.
    Q_PROPERTY(bool instant READ instant NOTIFY changed)
    Q_PROPERTY(bool eink READ eink WRITE setEink NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(bool screenReader READ screenReader WRITE setScreenReader NOTIFY changed)
    // The paged modes turn with the page curl (the "curl" turn style, animations on, no screen reader).
    Q_PROPERTY(bool curlStyle READ curlStyle NOTIFY changed)
    Q_PROPERTY(PageCurl *curl READ curl CONSTANT)
    // Raised whenever the sheets or their places change, so that views laid out by layoutFor/sheetRect follow.
    Q_PROPERTY(int layoutRevision READ layoutRevision NOTIFY layoutChanged)
public:
    // Writes the page as the book's place; a write that fails leaves the page pending, written again after the
    // place-write retry delay and by the next save.
    using Saver = std::function<QCoro::Task<>(QString bookKey, int page, int count)>;
    static constexpr int kSaveDelayMs = 1500;

    explicit ComicReaderController(QObject *parent = nullptr);
    ~ComicReaderController() override;

    // Tests: the repository, the save and the key bindings in place of the application's.
    void setRepository(ComicRepository *repository) { m_repo = repository; }
    void setSaver(Saver saver) { m_saver = std::move(saver); }
    void setBindings(std::shared_ptr<const ShortcutBindings> bindings) { m_bindings = std::move(bindings); }
    // Tests: the reader settings' spread mode and turn style in place of the application's.
    void setSpreadMode(const QString &mode);
    void setPageTurnStyle(const QString &style);
    // Takes a session directly (the views get theirs through open()).
    void takeSession(const QString &bookKey, std::optional<ComicSession> session);

    // The route's arguments: "bookKey" and "index" (a page, −1 for the saved one).
    Q_INVOKABLE void open(const QVariantMap &args);
    Q_INVOKABLE void close();

    bool ready() const { return m_session.has_value(); }
    bool pagesMissing() const { return m_pagesMissing; }
    QString title() const { return m_session ? m_session->title : QString(); }
    int count() const { return int(m_manifest.pages.size()); }
    int page() const { return m_page; }
    ComicReadingMode mode() const { return m_mode; }
    QString modeId() const { return comicReadingModeId(m_mode); }
    bool rtl() const { return m_mode == ComicReadingMode::rightToLeft; }
    bool vertical() const { return m_mode == ComicReadingMode::vertical; }
    bool spreads() const { return m_spreads; }
    int sheetCount() const { return int(m_sheets.size()); }
    int sheetIndex() const { return m_sheetIndex; }
    int shownFirst() const;
    int shownSecond() const;
    bool chromeShown() const { return m_chromeShown; }
    bool zoomed() const { return m_zoomed; }
    QString chapterTitle() const;
    QVariantList chapters() const;
    bool instant() const { return m_eink || m_reduceMotion; }
    bool eink() const { return m_eink; }
    void setEink(bool on);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    bool screenReader() const { return m_screenReader; }
    void setScreenReader(bool on);
    bool curlStyle() const;
    PageCurl *curl() const { return m_curl; }
    int layoutRevision() const { return m_layoutRevision; }
    const QList<ComicSheet> &sheets() const { return m_sheets; }

    // The paged surface's size: sets the sheets (spreads on a wide surface).
    Q_INVOKABLE void setSurfaceSize(double width, double height);
    // {first, second (−1 for none)} of a sheet.
    Q_INVOKABLE QVariantMap sheetAt(int index) const;
    // Where the pages of a sheet go on an area of w × h: [{page, leaf, x, y, w, h}]; `mirror` puts the first
    // page of a pair on the right and the cover on the left (right-to-left reading).
    Q_INVOKABLE QVariantList layoutFor(int sheetIndex, double width, double height, bool mirror = false) const;
    // The sheet's rectangle on the paged surface, in left-to-right coordinates: the open book with spreads, else
    // the first page fitted inside the surface.
    Q_INVOKABLE QRectF sheetRect(int sheetIndex) const;
    Q_INVOKABLE double aspectOf(int page) const { return m_manifest.aspectOf(page); }
    // The page's file as a URL ("" when the manifest's path leads outside the book).
    Q_INVOKABLE QString pageSource(int page) const;
    // True when the page's header reports more pixels than may be decoded.
    Q_INVOKABLE bool pageTooLarge(int page) const;
    // The width a page is decoded at when shown `width` logical pixels wide (× 2.5 when hiRes).
    Q_INVOKABLE int decodeWidth(int page, double width, double devicePixelRatio, bool hiRes = false) const;
    // Whether a page view `width` × `height` needs mipmaps: only when its picture, decoded at decodeWidth and
    // fitted inside, is drawn smaller than it was decoded (by more than a pixel): decoded for the zoom, a box of
    // another shape than the page (a single page on a wide surface), or a page the manifest has no size for.
    Q_INVOKABLE bool pageMipmapped(int page, double width, double height, double devicePixelRatio,
                                   bool hiRes = false) const;
    Q_INVOKABLE QString pageLabel(int page) const;
    // The strip of pages `stripWidth` wide: the top of a page, and the scroll position's page (the last page whose
    // top is not below a quarter of the viewport under the top edge), reported as the current page.
    Q_INVOKABLE double stripOffsetOf(int page, double stripWidth) const;
    Q_INVOKABLE int stripPageAt(double scrollY, double viewportHeight, double stripWidth) const;
    Q_INVOKABLE void onStripScroll(double scrollY, double viewportHeight, double stripWidth);
    // The strip's list view (its contentY, originY, height, and its own pageWidth and jumpPending): every scroll
    // is followed here, with no script run per frame.
    Q_INVOKABLE void followStrip(QObject *list);

    // Surfaces report the sheet (paged) or the page (strip) that became current.
    Q_INVOKABLE void onSheet(int index);
    Q_INVOKABLE void onPage(int page);
    Q_INVOKABLE void jumpTo(int page);
    Q_INVOKABLE void step(int delta);
    Q_INVOKABLE void stepChapter(int delta);
    Q_INVOKABLE void toggleChrome();
    Q_INVOKABLE void setMode(const QString &modeId);
    Q_INVOKABLE void setZoomed(bool zoomed);
    Q_INVOKABLE void flushSave();
    // A key press (or repeat): true when it was consumed.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat);
    Q_INVOKABLE void tap(double x, double y, double width, double height);
    // A wheel event: true when it was claimed.
    Q_INVOKABLE bool wheel(double dx, double dy, qint64 timestampMs);
    // "resumed", "inactive", "hidden" or "paused".
    Q_INVOKABLE void setAppState(const QString &state);
    Q_INVOKABLE void leave();

    // The curl stage's horizontal drags, in the stage's coordinates (mirrored for right-to-left reading, so a
    // forward turn always drags leftwards). `velocityX` in logical pixels per second, 0 when unknown.
    Q_INVOKABLE void curlDragStart(double x, double y);
    Q_INVOKABLE void curlDragUpdate(double x, double y);
    Q_INVOKABLE void curlDragEnd(double velocityX);
    Q_INVOKABLE void curlDragCancel();
    // The sheet a turn in this direction would turn: the current one forward, the previous one back; −1 when
    // there is none (the first sheet going back, the last going forward).
    Q_INVOKABLE int turningSheet(bool forward) const;

    static int decodeWidthFor(double width, double devicePixelRatio, double aspect);
    static double comicZoomScale() { return 2.5; }

signals:
    void changed();
    // Only when the sheets or their rectangles change, so that sheet views are not laid out again on every turn.
    void layoutChanged();
    void chaptersChanged();
    // The pager should show this sheet (at once or animated).
    void pagerTo(int sheet, bool animate);
    // The strip should scroll by this many viewports (at once or animated), or show this page's top.
    void stripBy(double viewports, bool animate);
    void stripToPage(int page);
    void chaptersRequested();
    void leaveRequested();

private slots:
    void stripScrolled();

private:
    // Moves to the page without notifying; true when it moved.
    bool movePage(int page);
    struct Leaf
    {
        QSizeF size;
        double left = 0;
    };
    // Lays the sheets out for the surface: rebuilt when the spread decision changes (or there are none yet).
    void relayout(bool force = false);
    void rebuildSheets();
    void bumpLayout();
    const QList<double> &stripOffsets(double stripWidth) const;
    Leaf leafOf(const QSizeF &sheetSize) const;
    void curlStep(bool forward);
    void onCurlSettled(int sheet);
    void resetDrag();
    void prefsChanged();
    QString pageTurnStyle() const;
    void scheduleSave();
    void setActive(bool active);
    void flushReadingTime();
    const ShortcutBindings &bindings() const;
    QString spreadMode() const;

    ComicRepository *m_repo = nullptr;
    Saver m_saver;
    std::shared_ptr<const ShortcutBindings> m_bindings;
    std::optional<QString> m_spreadModeOverride;
    std::optional<QString> m_turnStyleOverride;
    QString m_bookKey;
    std::optional<ComicSession> m_session;
    bool m_pagesMissing = false;
    ComicManifest m_manifest;
    ComicReadingMode m_mode = ComicReadingMode::leftToRight;
    int m_page = 0;
    QList<ComicSheet> m_sheets;
    bool m_spreads = false;
    int m_sheetIndex = 0;
    double m_trimAspect = kComicUnknownAspect;
    QSizeF m_surface;
    bool m_chromeShown = true;
    bool m_zoomed = false;
    bool m_jumping = false;
    bool m_dirty = false;
    bool m_eink = false;
    bool m_reduceMotion = false;
    bool m_screenReader = false;
    bool m_lastCurlStyle = false;
    int m_layoutRevision = 0;
    PageCurl *m_curl = nullptr;
    std::optional<QPointF> m_dragStart;
    std::optional<bool> m_dragForward;
    bool m_dragRefused = false;
    double m_dragGain = 1;
    QRectF m_dragRect;
    mutable QList<double> m_stripOffsets;  // the top of each page and the end, for m_stripOffsetsWidth
    mutable double m_stripOffsetsWidth = -1;
    // Each page's file as a URL, checked once per page (when first asked).
    mutable QList<std::optional<QString>> m_pageSources;
    QPointer<QObject> m_strip;
    QMetaProperty m_stripY, m_stripOriginY, m_stripHeight, m_stripWidth, m_stripJumping;
    QMetaObject::Connection m_stripConnection;
    bool m_active = false;
    bool m_closed = false;
    QTimer m_saveTimer;
    PlaceWriteRetry m_saveRetry;
    quint64 m_pageSerial = 0;  // moves with every page change, so a late failure leaves a newer page alone
    WheelPageTurner m_wheel;
    QElapsedTimer m_readingSince;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
