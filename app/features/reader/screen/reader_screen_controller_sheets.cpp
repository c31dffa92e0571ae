// What the reader screen opens over the reading: links and the footnote peek, the chapter list, the display
// settings and the chapter actions, and what keeps the screen awake (auto-scroll lives in reader_auto_scroll).
#include "features/reader/screen/reader_screen_controller.h"

#include "features/reader/screen/reader_screen_controller_internal.h"

#include "core/logging/log.h"
#include "core/storage/book_storage.h"
#include "core/deep_links/deep_link_service.h"
#include "l10n/gen/keys/reader.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

using namespace ReaderScreenRules;
using ReaderScreenControllerInternal::peekStoredChapterText;

// ---- links and the footnote peek ----

bool ReaderScreenController::openOriginal(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit snackRequested(L10n::readerCouldNotOpenUrl(url));
        return false;
    }
    const bool opened = urlOpener ? urlOpener(parsed) : QDesktopServices::openUrl(parsed);
    if (!opened) {
        emit snackRequested(L10n::readerNoBrowserAvailable(url));
        return false;
    }
    return true;
}

void ReaderScreenController::openBookLink(const QString &address, int start, int end, int section, int offset,
                                          bool footnote)
{
    const ReaderChapterState *s = currentState();
    if (!s || !mounted())
        return;
    if (address.isEmpty()) {
        if (footnote)
            peekFootnote(section, offset);
        else
            m_navigation->jumpInBook(section, offset);
        return;
    }
    const QString text = s->content.size() >= end && start >= 0 && start <= end ? s->content.mid(start, end - start)
                                                                               : QString();
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    switch (classifyBookLink(address, text)) {
    case BookLinkAction::ignore:
        return;
    case BookLinkAction::mailto:
        if (urlOpener)
            urlOpener(url);
        else
            QDesktopServices::openUrl(url);
        return;
    case BookLinkAction::open:
        openOriginal(address);
        return;
    case BookLinkAction::appLink:
    case BookLinkAction::confirmOpen:
        emit bookLinkConfirmRequested(address, url.host());
        return;
    }
}

void ReaderScreenController::loadBookNav()
{
    if (!isBook())
        return;
    [](QPointer<ReaderScreenController> self, QString bookKey) -> QCoro::Task<> {
        std::optional<QJsonObject> json;
        try {
            auto reading = BookStorage::readNav(bookKey);
            json = co_await reading;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("book navigation: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!self || !json)
            co_return;
        self->m_bookNav = BookNav::fromJson(*json);
        self->syncBookLinks();
    }(QPointer<ReaderScreenController>(this), m_bookKey);
}

// The links' offsets point into the stored section text: a translation, or text the rules changed, shows none.
void ReaderScreenController::syncBookLinks()
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_bookNav || !m_displayed || m_displayed->showingTranslation || m_displayed->bilingual
        || m_displayed->viewed.content != s->content || m_displayed->displayedContent != s->content) {
        m_bookLinks->setLinks(-1, {});
        return;
    }
    const QList<BookLink> links = m_bookNav->linksIn(s->chapterIdx);
    QList<BookLinkScope::Link> runs;
    runs.reserve(links.size());
    for (int i = 0; i < links.size(); ++i)
        runs.append({links[i].start, links[i].end, i});
    m_bookLinks->setLinks(s->chapterIdx, std::move(runs));
}

void ReaderScreenController::openScopedBookLink(int id)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_bookNav || s->chapterIdx != m_bookLinks->chapterIdx())
        return;
    const QList<BookLink> links = m_bookNav->linksIn(s->chapterIdx);
    if (id < 0 || id >= links.size())
        return;
    const BookLink &link = links.at(id);
    openBookLink(link.url.value_or(QString()), link.start, link.end, link.section.value_or(0), link.offset.value_or(0),
                 link.isNote);
}

void ReaderScreenController::peekFootnote(int section, int offset)
{
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == section) {
        emit footnotePeekRequested(footnoteTextAt(s->content, offset), section, offset);
        return;
    }
    // A note in another section is read from its stored text; one that cannot be read shows as missing.
    [](QPointer<ReaderScreenController> self, std::weak_ptr<ReaderScreenSession> session, int section,
       int offset) -> QCoro::Task<> {
        std::optional<QString> text;
        try {
            auto peeking = peekStoredChapterText(session, section);
            text = co_await peeking;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("footnote section %1: %2").arg(section).arg(QString::fromUtf8(e.what())));
        }
        if (self && self->mounted())
            emit self->footnotePeekRequested(text ? footnoteTextAt(*text, offset) : QString(), section, offset);
    }(QPointer<ReaderScreenController>(this), m_session, section, offset);
}

void ReaderScreenController::confirmBookLink(const QString &address)
{
    if (!mounted())
        return;
    const BookLinkAction action = classifyBookLink(address, QString());
    if (action == BookLinkAction::appLink) {
        auto handle = DeepLinkService::instance().handleUri(address.trimmed());
        Q_UNUSED(handle);
    } else if (action == BookLinkAction::confirmOpen || action == BookLinkAction::open) {
        openOriginal(address);
    }
}

// ---- the chapter list, the settings and chapter actions ----

void ReaderScreenController::openChapters()
{
    m_bars->show();
    emit chaptersRequested();
}

void ReaderScreenController::openDisplaySettings()
{
    emit displaySettingsRequested();
}

bool ReaderScreenController::openChapterActions(int chapterIdx, const QString &title, bool read)
{
    const ReaderChapterState *s = currentState();
    if (!s || chapterIdx < 0)
        return false;
    const QVariantMap context{{QStringLiteral("familyKey"), familyKey()},
                              {QStringLiteral("chapterIdx"), chapterIdx},
                              {QStringLiteral("chapterTitle"), title},
                              {QStringLiteral("read"), read},
                              {QStringLiteral("readingIdx"), s->chapterIdx},
                              {QStringLiteral("chapterCount"), s->chapterCount},
                              {QStringLiteral("controller"), QVariant::fromValue<QObject *>(this)}};
    return ReaderScreenHooks::instance().runAction(QStringLiteral("chapterActions"), context);
}

void ReaderScreenController::reloadChapter()
{
    const ReaderChapterState *s = currentState();
    if (m_session && s && !isBook())
        m_session->reloadChapterFromServer(s->chapterIdx);
}

// ---- keep-awake and speed reading ----

void ReaderScreenController::syncBusy()
{
    const bool speaking = m_speech && m_speech->state().status == ReaderSpeechState::Status::playing
                          && m_speech->state().novelKey == familyKey();
    m_readingClock->setBusy(speaking || m_autoScroll->running() || m_speedReadingPlaying);
}

void ReaderScreenController::setSpeedReadingPlaying(bool playing)
{
    if (playing == m_speedReadingPlaying)
        return;
    m_speedReadingPlaying = playing;
    syncBusy();
}

void ReaderScreenController::setSpeedReadingCloser(std::function<void()> close)
{
    const bool opening = close && !m_closeSpeedReading;
    m_closeSpeedReading = std::move(close);
    if (opening) {
        m_bars->cancelHide();
        m_bars->setVisible(false);
    }
}
