// The shown chapter's links from the imported book's navigation (the sheets open them), and what keeps the
// screen awake (auto-scroll lives in reader_auto_scroll).
#include "features/reader/screen/reader_screen_controller.h"

#include "core/logging/log.h"
#include "core/storage/book_storage.h"

#include <QPointer>
#include <algorithm>

// ---- the book's links ----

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

namespace {

QList<BookLinkScope::Link> scopeLinks(const QList<BookLink> &links)
{
    QList<BookLinkScope::Link> runs;
    runs.reserve(links.size());
    for (int i = 0; i < links.size(); ++i)
        runs.append({links[i].start, links[i].end, i});
    return runs;
}

// The links of a section shown with the text rules applied. The rules never change the number of lines: a link
// on a line they left as it was moves with the lengths of the lines above it; one on a line they changed is
// left out (its words may be gone or moved).
QList<BookLinkScope::Link> shownLinks(const QList<BookLink> &links, const QString &stored, const QString &shown)
{
    if (stored == shown)
        return scopeLinks(links);
    const QStringList before = stored.split(QLatin1Char('\n'));
    const QStringList after = shown.split(QLatin1Char('\n'));
    if (before.size() != after.size())
        return {};
    QList<int> startBefore;
    QList<int> startAfter;
    int a = 0;
    int b = 0;
    for (int line = 0; line < before.size(); ++line) {
        startBefore.append(a);
        startAfter.append(b);
        a += int(before[line].size()) + 1;
        b += int(after[line].size()) + 1;
    }
    QList<BookLinkScope::Link> runs;
    for (int i = 0; i < links.size(); ++i) {
        const int line = int(std::upper_bound(startBefore.begin(), startBefore.end(), links[i].start) - startBefore.begin()) - 1;
        if (line < 0 || links[i].end > startBefore[line] + before[line].size() || before[line] != after[line])
            continue;
        const int shift = startAfter[line] - startBefore[line];
        runs.append({links[i].start + shift, links[i].end + shift, i});
    }
    return runs;
}

} // namespace

// The links' offsets point into the stored section text: a translation shows none, and on the shown chapter's
// text changed by the rules only the links of the lines they left as they were stay. The other sections' links
// are there for the continuous reader, which shows the chapters around the shown one in their stored text (and
// leaves out any the rules change).
void ReaderScreenController::syncBookLinks()
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_bookNav || !m_displayed || m_displayed->showingTranslation || m_displayed->bilingual) {
        m_bookLinks->setLinks(-1, {});
        return;
    }
    QHash<int, QList<BookLinkScope::Link>> others;
    for (auto it = m_bookNav->links.cbegin(); it != m_bookNav->links.cend(); ++it)
        if (it.key() != s->chapterIdx)
            others.insert(it.key(), scopeLinks(it.value()));
    m_bookLinks->setLinks(s->chapterIdx,
                          m_displayed->viewed.content == s->content
                              ? shownLinks(m_bookNav->linksIn(s->chapterIdx), s->content, m_displayed->displayedContent)
                              : QList<BookLinkScope::Link>(),
                          std::move(others));
}

void ReaderScreenController::openScopedBookLink(int chapterIdx, int id)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_bookNav || chapterIdx < 0)
        return;
    const QList<BookLink> links = m_bookNav->linksIn(chapterIdx);
    if (id < 0 || id >= links.size())
        return;
    const BookLink &link = links.at(id);
    m_sheets->openBookLink(link.url.value_or(QString()), link.start, link.end, link.section.value_or(0),
                           link.offset.value_or(0), link.isNote, chapterIdx == s->chapterIdx ? -1 : chapterIdx);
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
        m_autoScroll->halt();
        m_bars->cancelHide();
        m_bars->setVisible(false);
    }
}
