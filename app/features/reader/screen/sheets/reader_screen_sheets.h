#pragma once

#include "features/reader/screen/reader_screen_seams.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

// What the reader screen opens over the reading: the chapter list, the display settings, a drawer row's chapter
// actions, the reload of a chapter from its source (and the offer to reload one that lost its paragraph breaks),
// and links: outside addresses in the system browser, a book's links with the confirmation some need, and the
// footnote peek. The screen lends its reader state, whether it is open, the jump within the book and its snack,
// so every rule runs in tests without a screen.
class ReaderScreenSheets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its sheets")

public:
    struct Host {
        std::function<bool()> mounted;
        // The shown chapter (none while none shows) and the reader state (none before the screen has one).
        std::function<const ReaderChapterState *()> state;
        std::function<std::shared_ptr<ReaderScreenSession>()> session;
        std::function<QString()> familyKey;
        std::function<bool()> isBook;
        // An internal link's place: a section of the book and an offset in it.
        std::function<void(int section, int offset)> jumpInBook;
        std::function<void()> showBars;
        std::function<void(const QString &text)> snack;
        // The screen's controller, handed to the chapter actions' sheet.
        std::function<QObject *()> screen;
    };
    explicit ReaderScreenSheets(Host host, QObject *parent = nullptr);
    ~ReaderScreenSheets() override { *m_alive = false; }

    // Actions of the bars.
    Q_INVOKABLE void openChapters();
    Q_INVOKABLE void openDisplaySettings();
    // A drawer row's chapter actions (the chapter-actions sheet of the novel page installs "chapterActions");
    // its context carries the row, the reading position and the screen's controller, and the sheet's reload runs
    // `reloadChapterAt`. With an anchor (a right click, in window coordinates) they open as a menu at it, without
    // one (a long press) as a sheet.
    Q_INVOKABLE bool openChapterActions(int chapterIdx, const QString &title, bool read, const QVariant &anchor = {});
    // The settings sheet's reload of the shown chapter from its source.
    Q_INVOKABLE void reloadChapter();
    // The reload offer's action for the chapter it named.
    Q_INVOKABLE void reloadChapterAt(int chapterIdx);
    // Offers to load a chapter shown anew again when it lost its paragraph breaks: once per chapter and screen,
    // for a web novel only.
    void offerFlatReload(const ReaderChapterState &state);

    // The welcome-back card of a chapter the reader resumed after a day or more (`showRecap`): once per chapter
    // in a row, and in the scrolling reader only away from the chapter's top (there the reader shows the card
    // inline); offered (`lastTimeCardRequested`) when it has something to show.
    void offerLastTime(const ReaderChapterState &state, bool paginated);
    // Opens an outside address in the system browser: http and https only; true when it was handed over.
    Q_INVOKABLE bool openOriginal(const QString &url);
    // A tapped link of a book: an internal one jumps (a footnote shows its note first, `footnotePeekRequested`);
    // an outside one opens web addresses only, in the in-app browser over the reader, asks first when its text
    // hides where it leads, hands mailto to the platform and runs a link of the application's own scheme only
    // after confirmation.
    // `inSection`: the section whose text holds the link, −1 for the shown one (another's is read from storage
    // for the link's text).
    Q_INVOKABLE void openBookLink(const QString &address, int start, int end, int section, int offset, bool footnote,
                                  int inSection = -1);
    // The user confirmed the link `bookLinkConfirmRequested` asked about.
    Q_INVOKABLE void confirmBookLink(const QString &address);
    // A web address in the text: opened in the in-app browser as a book's outside link is, or asked about first.
    void openWebLink(const QString &url, bool needsConfirmation);
    // Shows the note a footnote link leads to (read from its section), with the way to go there.
    void peekFootnote(int section, int offset);
    // Opens a web address in the in-app browser; false when it refused the address (tests replace it).
    std::function<bool(const QString &)> browserOpener;

signals:
    void chaptersRequested();
    void displaySettingsRequested();
    // Asks the user before an outside or application link runs; `host` names where it leads.
    void bookLinkConfirmRequested(const QString &address, const QString &host);
    // A footnote link's note to show in the peek sheet ("" when it could not be found), and where it is.
    void footnotePeekRequested(const QString &text, int section, int offset);
    // A chapter that lost its paragraph breaks: an 8 s snack offering to load it again.
    void reloadOffered(int chapterIdx, const QString &text, const QString &actionText);
    // Show the welcome-back card in a sheet, for { familyKey, chapterIdx, content, scrollShare }.
    void lastTimeCardRequested(const QVariantMap &key);

private:
    // A book's outside web address in the in-app browser; one it refuses is said ("Couldn't open URL").
    void openInBrowser(const QString &address);
    void openOutsideBookLink(const QString &address, const QString &linkText);
    // Reads a section's stored text (none when it cannot be read, logged with `what`) and hands it on while the
    // screen is still mounted.
    void withStoredSectionText(int section, const QString &what, std::function<void(const std::optional<QString> &)> then);

    Host m_host;
    QSet<int> m_flatReloadOffered;
    std::optional<int> m_lastTimeOfferedIdx;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
