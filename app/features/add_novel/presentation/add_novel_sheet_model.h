#pragma once

#include "core/database/query_watcher.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// What follows a novel joining the library from the sheet, filled by the first-time-use area: the one-time
// first-novel reward (answers whether it paid). Its errors are logged and never fail the add.
struct AddNovelSheetHooks {
    std::function<QCoro::Task<bool>(QString novelKey)> afterAdded;
    // The site of a novel just added shows up among the Discover sources (started, not awaited).
    std::function<QCoro::Task<>(QString sourceUrl)> coverNovelSite;
    // The library's door to one novel's category sheet (an item with `novelKey` and `open()`); empty: the added
    // view offers no "Add to category".
    QUrl categoryDoor;
    static AddNovelSheetHooks &instance();
};

// What the add-novel sheet shows, read from ResolveNotifier: its state, the preview's fields, the chapter
// count (the learnt count first) and whether the novel was just added. The cover grace: when the preview card's
// cover shows no picture 3 s after its address was set, the client is asked to fetch the cover, once per
// address for as long as the card is shown.
class AddNovelSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString novelKey READ novelKey NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString author READ author NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(QString cdnCoverUrl READ cdnCoverUrl NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The novel's own page on its site, as the service resolved it.
    Q_PROPERTY(QString sourceUrl READ sourceUrl NOTIFY changed)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY changed)
    Q_PROPERTY(bool chaptersLoading READ chaptersLoading NOTIFY changed)
    Q_PROPERTY(bool coverUploading READ coverUploading NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(bool added READ added NOTIFY changed)
    Q_PROPERTY(bool rewarded READ rewarded NOTIFY changed)
    Q_PROPERTY(QString missingParts READ missingParts NOTIFY changed)
    Q_PROPERTY(QString errorTip READ errorTip NOTIFY changed)
    // The added view's "Add to category": the library's door, offered while the library has a category.
    Q_PROPERTY(QUrl categoryDoor READ categoryDoor CONSTANT)
    Q_PROPERTY(bool hasCategories READ hasCategories NOTIFY changed)
public:
    explicit AddNovelSheetModel(QObject *parent = nullptr);

    static constexpr int kCoverGraceMs = 3000;
    // Tests shorten the grace.
    void setCoverGraceMs(int ms) { m_coverGrace.setInterval(ms); }
    bool coverGraceRunning() const { return m_coverGrace.isActive(); }

    QString state() const;
    QString errorMessage() const;
    QString novelKey() const { return m_shown.key; }
    QString title() const { return m_shown.title; }
    QString author() const { return m_shown.author; }
    QString coverUrl() const { return m_shown.cover; }
    QString cdnCoverUrl() const { return m_shown.cdnCover; }
    QString status() const { return m_shown.status; }
    QString sourceUrl() const { return m_shown.page; }
    int chapterCount() const;
    bool chaptersLoading() const;
    bool coverUploading() const;
    bool adding() const { return m_adding; }
    // Just added here, or the previewed novel is in the library already (followed: a removal elsewhere offers
    // the add again).
    bool added() const;
    // The add just shown earned the first-novel reward (the added view shows its chip).
    bool rewarded() const { return m_rewarded; }
    // What the service could not read of the preview: "title", "chapter list" (a count of 0 once chapters
    // stopped loading), both joined with " and ", or empty for a complete preview.
    QString missingParts() const;
    // The tip under a failed resolve: "chapterUrl" when the address looks like a chapter's, else "wrongPage"
    // when the browser handed over the page it shows, else empty.
    QString errorTip() const;
    QUrl categoryDoor() const { return AddNovelSheetHooks::instance().categoryDoor; }
    // The library holds at least one category (none while its list has not been read or failed).
    bool hasCategories() const;

    // Starts a resolve of the typed or pasted address (trimmed; empty does nothing).
    Q_INVOKABLE void resolve(const QString &address);
    // An address handed over by the sheet's opener: resolved as it was given (the resolve itself trims it and
    // logs it as given); a blank one does nothing.
    Q_INVOKABLE void resolveGiven(const QString &address);
    // The error view's retry: the address that failed, resolved again.
    Q_INVOKABLE void retry() { resolve(m_address); }
    // Starts a resolve of a page the browser has open: with its captured HTML when there is some, and the
    // NovelUpdates chapter list captured with it.
    void resolveCaptured(const QString &address, const std::optional<QString> &html,
                         const std::optional<QString> &chapterListHtml = std::nullopt);
    Q_INVOKABLE void addToLibrary();
    // Back to the idle view (the sheet calls it when it opens).
    Q_INVOKABLE void reset();
    // The preview card's cover picture is on screen: the grace ends without asking the client to fetch it.
    Q_INVOKABLE void coverAppeared();
    // Opens the page of the novel just resolved or added; `closeScreenBelow` first closes the screen the sheet
    // was opened over (the source browser), when there is one to go back from.
    Q_INVOKABLE void openNovel(bool closeScreenBelow = false);
    // Opens the in-app source browser.
    Q_INVOKABLE void openBrowser(const QString &address = QString());
    // Opens the search across sources.
    Q_INVOKABLE void openSearch();
    // The clipboard's text as it is ("" without one); the view puts it in the field and resolves it.
    Q_INVOKABLE QString clipboardText() const;
    // Whether the field's text reads as one chapter's address rather than the novel's page.
    Q_INVOKABLE bool looksLikeChapterAddress(const QString &text) const;
    // The feedback sheet about the novel shown: an incomplete preview, or the address that failed to resolve.
    Q_INVOKABLE void reportIncomplete();
    Q_INVOKABLE void reportResolveError();

signals:
    void changed();
    void addFailed(const QString &message);

private:
    struct Shown {
        QString key, title, author, cover, cdnCover, status, page;
        int count = 0;
    };
    void sync();
    // The preview card's cover address was set (a new preview, or the same one with new covers): a new address
    // starts the grace again. The card going away ends it.
    void armCoverGrace();
    void dropCoverGrace();

    Shown m_shown;
    bool m_adding = false;
    bool m_added = false;
    bool m_rewarded = false;
    bool m_fromBrowser = false; // the browser handed over a page since the sheet opened
    QString m_address; // the address last asked to resolve, trimmed
    QTimer m_coverGrace;
    // The cover address the grace was last started for while the card is shown, and whether its picture showed.
    std::optional<QString> m_graceArmedFor;
    bool m_coverLoaded = false;
    std::unique_ptr<QueryWatcher<bool>> m_categories;
};
