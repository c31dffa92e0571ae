/*
 * Turns what the user does around the page into signals for sheets and dialogs, hook actions and
 * calls on the host. A tapped book link either stays in the book, as a footnote peek or a jump, or
 * is classified by its address and text and then ignored, opened or put to the user;
 * confirmBookLink carries on after a yes. Text of a section that is not shown is read
 * asynchronously from the store. Work that finishes later checks that this object still exists and
 * the screen is still open before it acts.
 */
#include "features/reader/screen/sheets/reader_screen_sheets.h"

#include "features/reader/screen/reader_screen_controller_internal.h"
#include "features/reader/screen/reader_screen_rules.h"

#include "core/deep_links/deep_link_service.h"
#include "core/logging/log.h"
#include "core/state/novel_key.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "l10n/gen/keys/reader.h"

#include "shared/navigation/navigation_requests.h"

#include <QPointer>

using namespace ReaderScreenRules;
using ReaderScreenControllerInternal::peekStoredChapterText;

ReaderScreenSheets::ReaderScreenSheets(Host host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

// ---- the chapter list, the settings and chapter actions ----

void ReaderScreenSheets::openChapters()
{
    // The bars come first, so a listener to the signal finds them already asked for.
    m_host.showBars();
    emit chaptersRequested();
}

void ReaderScreenSheets::openDisplaySettings()
{
    emit displaySettingsRequested();
}

// Returns false without running anything when no chapter is shown or the index is negative;
// otherwise the result is the action's own. The context carries both the chapter acted on and the
// one being read, as they can differ.
bool ReaderScreenSheets::openChapterActions(int chapterIdx, const QString &title, bool read, const QVariant &anchor)
{
    const ReaderChapterState *s = m_host.state();
    if (!s || chapterIdx < 0)
        return false;
    QVariantMap context{{QStringLiteral("familyKey"), m_host.familyKey()},
                              {QStringLiteral("chapterIdx"), chapterIdx},
                              {QStringLiteral("chapterTitle"), title},
                              {QStringLiteral("read"), read},
                              {QStringLiteral("readingIdx"), s->chapterIdx},
                              {QStringLiteral("chapterCount"), s->chapterCount},
                              {QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_host.screen())}};
    // A point is a rectangle of no size: only its place counts.
    if (anchor.metaType() == QMetaType::fromType<QRectF>() || anchor.metaType() == QMetaType::fromType<QRect>())
        context.insert(QStringLiteral("anchor"), anchor.toRectF());
    return ReaderScreenHooks::instance().runAction(QStringLiteral("chapterActions"), context);
}

void ReaderScreenSheets::reloadChapter()
{
    // The local shared pointer keeps the session alive until the call returns.
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    const ReaderChapterState *s = m_host.state();
    if (session && s && !m_host.isBook())
        session->reloadChapterFromServer(s->chapterIdx);
}

// Needs no shown chapter: the index comes from the caller, so an offer made for chapter 5 still
// reloads chapter 5 after the reader has moved to 6.
void ReaderScreenSheets::reloadChapterAt(int chapterIdx)
{
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    if (session && m_host.mounted() && chapterIdx >= 0)
        session->reloadChapterFromServer(chapterIdx);
}

void ReaderScreenSheets::offerFlatReload(const ReaderChapterState &state)
{
    // The offer leads to a reload from the server, so books and local novels are left out. The
    // look at the content comes last and is skipped when a cheaper test already says no.
    if (m_host.isBook() || isLocalNovel(m_host.familyKey()) || !chapterLooksFlat(state.content))
        return;
    if (m_flatReloadOffered.contains(state.chapterIdx))
        return; // once per chapter and screen
    m_flatReloadOffered.insert(state.chapterIdx);
    emit reloadOffered(state.chapterIdx, L10n::readerChapterLooksFlat(), L10n::readerReloadChapter());
}

void ReaderScreenSheets::offerLastTime(const ReaderChapterState &state, bool paginated)
{
    // Only the latest chapter offered is remembered: after offers for chapters 5 and 6, going back
    // to 5 can offer again.
    if (!state.showRecap || m_lastTimeOfferedIdx == state.chapterIdx)
        return;
    // At the top of a chapter the scrolling reader shows the card above it; the chapter stays eligible.
    if (!paginated && state.savedScrollPercent < 0.03)
        return;
    // Marked after the scroll test, so a scrolling reader at 0.02 returns unmarked and can still
    // be offered the card at 0.03. Marked before the question is asked, so further calls for this
    // chapter while the answer is pending do not ask twice.
    m_lastTimeOfferedIdx = state.chapterIdx;
    const auto &hasCard = ReaderScreenHooks::instance().lastTimeHasCard;
    if (!hasCard)
        return;
    // Copies the values now, since the state passed by reference may have changed or gone by the
    // time the answer comes.
    const QVariantMap key{{QStringLiteral("familyKey"), state.familyKey},
                          {QStringLiteral("chapterIdx"), state.chapterIdx},
                          {QStringLiteral("content"), state.content},
                          {QStringLiteral("scrollShare"), state.savedScrollPercent}};
    // The coroutine holds its own share of the alive flag, so the flag can be read even after this
    // object is gone. That is why it must be tested before self is touched.
    [](ReaderScreenSheets *self, std::shared_ptr<bool> alive, QCoro::Task<bool> asking, QVariantMap key) -> QCoro::Task<> {
        bool shows = false;
        try {
            shows = co_await std::move(asking);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("last time: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        if (*alive && shows && self->m_host.mounted())
            emit self->lastTimeCardRequested(key);
    }(this, m_alive, hasCard(state.familyKey, state.chapterIdx, state.content, state.savedScrollPercent), key);
}

// ---- links and the footnote peek ----

void ReaderScreenSheets::openInBrowser(const QString &address)
{
    // Over the reader: closing the browser comes back to the page the link was on.
    const bool opened = browserOpener ? browserOpener(address) : openInAppBrowser(address, true);
    if (!opened)
        m_host.snack(L10n::readerCouldNotOpenUrl(address));
}

bool ReaderScreenSheets::openOriginal(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    // Only a web address with a host goes on; a file: or mailto: address, or one without a scheme,
    // ends in the message and false.
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_host.snack(L10n::readerCouldNotOpenUrl(url));
        return false;
    }
    return openOutside(parsed, L10n::readerNoBrowserAvailable(url));
}

// An empty address means a target inside the book, given by section and offset. Otherwise start
// and end mark the link's text within section inSection, where a negative number stands for the
// shown section.
void ReaderScreenSheets::openBookLink(const QString &address, int start, int end, int section, int offset,
                                      bool footnote, int inSection)
{
    const ReaderChapterState *s = m_host.state();
    if (!s || !m_host.mounted())
        return;
    if (address.isEmpty()) {
        if (footnote)
            peekFootnote(section, offset);
        else
            m_host.jumpInBook(section, offset);
        return;
    }
    // Positions that do not fit the text give an empty string instead of a shortened one: in 10
    // characters, 4 to 8 yields four characters, but 4 to 12 yields none.
    const auto textOf = [start, end](const QString &content) {
        return content.size() >= end && start >= 0 && start <= end ? content.mid(start, end - start) : QString();
    };
    if (inSection < 0 || inSection == s->chapterIdx) {
        openOutsideBookLink(address, textOf(s->content));
        return;
    }
    // A link in another section the reader shows: its text is that section's stored text.
    withStoredSectionText(inSection, QStringLiteral("link"), [this, address, textOf](const std::optional<QString> &text) {
        openOutsideBookLink(address, text ? textOf(*text) : QString());
    });
}

// Calls `then` at most once, with no value when the read threw, and not at all when this object is
// gone or the screen has closed. Callers may therefore capture `this` in it. The session is held
// weakly, so a slow read does not by itself keep it alive.
void ReaderScreenSheets::withStoredSectionText(int section, const QString &what,
                                               std::function<void(const std::optional<QString> &)> then)
{
    [](QPointer<ReaderScreenSheets> self, std::weak_ptr<ReaderScreenSession> session, int section, QString what,
       std::function<void(const std::optional<QString> &)> then) -> QCoro::Task<> {
        std::optional<QString> text;
        try {
            auto peeking = peekStoredChapterText(session, section);
            text = co_await peeking;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("%1 section %2: %3").arg(what).arg(section).arg(QString::fromUtf8(e.what())));
        }
        if (self && self->m_host.mounted())
            then(text);
    }(QPointer<ReaderScreenSheets>(this), m_host.session(), section, what, std::move(then));
}

void ReaderScreenSheets::openOutsideBookLink(const QString &address, const QString &text)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    switch (classifyBookLink(address, text)) {
    case BookLinkAction::ignore:
        return;
    case BookLinkAction::mailto:
        // No mail program: said, not silent.
        openOutside(url, L10n::readerCouldNotOpenUrl(address));
        return;
    case BookLinkAction::open:
        openInBrowser(address);
        return;
    // Nothing is opened yet: both kinds wait for the user's answer, and confirmBookLink tells them
    // apart again.
    case BookLinkAction::appLink:
    case BookLinkAction::confirmOpen:
        emit bookLinkConfirmRequested(address, url.host());
        return;
    }
}

void ReaderScreenSheets::openWebLink(const QString &url, bool needsConfirmation)
{
    if (!m_host.mounted())
        return;
    // The caller decides whether to ask; the question uses the same signal as links in books.
    if (needsConfirmation)
        emit bookLinkConfirmRequested(url, QUrl(url).host());
    else
        openInBrowser(url);
}

void ReaderScreenSheets::peekFootnote(int section, int offset)
{
    const ReaderChapterState *s = m_host.state();
    // The shown chapter answers before this call returns, another section only later. Section and
    // offset travel with the signal, so the listener knows which note an answer belongs to.
    if (s && s->chapterIdx == section) {
        emit footnotePeekRequested(footnoteTextAt(s->content, offset), section, offset);
        return;
    }
    // A note in another section is read from its stored text; one that cannot be read shows as missing.
    withStoredSectionText(section, QStringLiteral("footnote"), [this, section, offset](const std::optional<QString> &text) {
        emit footnotePeekRequested(text ? footnoteTextAt(*text, offset) : QString(), section, offset);
    });
}

void ReaderScreenSheets::confirmBookLink(const QString &address)
{
    if (!m_host.mounted())
        return;
    // Classified again from the address alone, without the link's text. An address that was put to
    // the user can therefore come out as plain `open`, also because openWebLink asks on its
    // caller's word, so `open` is accepted beside `confirmOpen`. The remaining kinds do nothing
    // here.
    const BookLinkAction action = classifyBookLink(address, QString());
    if (action == BookLinkAction::appLink) {
        auto handle = DeepLinkService::instance().handleUri(address.trimmed());
        Q_UNUSED(handle);
    } else if (action == BookLinkAction::confirmOpen || action == BookLinkAction::open) {
        openInBrowser(address);
    }
}
