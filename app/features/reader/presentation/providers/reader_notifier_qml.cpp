// The QML face of ReaderNotifier: read-only views of the shown chapter and fire-and-forget operations.
#include "core/logging/log.h"
#include "features/reader/presentation/providers/highlight_providers.h"
#include "features/reader/presentation/providers/reader_notifier.h"

#include <QVariantMap>

namespace {

// Bridges a QML call, which cannot await, to a coroutine: the operation runs on after the
// invokable returns, and a std::exception from it becomes a log line carrying the label. QML
// therefore gets no result or error from the call itself and has to watch the notifier's
// properties.
void startQmlTask(QCoro::Task<> task, QString what)
{
    // The lambda captures nothing and takes the task and label as parameters. Parameters are kept
    // in the coroutine frame, while captures would die with this temporary lambda at its first
    // suspension.
    [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderNotifier"), label + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

} // namespace

// Until a state exists, each of these getters answers with an empty or zero value, so a binding
// can read them before a chapter has loaded.
QString ReaderNotifier::chapterTitle() const { return m_state ? m_state->chapterTitle : QString(); }
QString ReaderNotifier::content() const { return m_state ? m_state->content : QString(); }
bool ReaderNotifier::fromCache() const { return m_state && m_state->fromCache; }
int ReaderNotifier::chapterCount() const { return m_state ? m_state->chapterCount : 0; }
double ReaderNotifier::savedScrollPercent() const { return m_state ? m_state->savedScrollPercent : 0; }
bool ReaderNotifier::showRecap() const { return m_state && m_state->showRecap; }
QString ReaderNotifier::bookTitle() const { return m_state ? m_state->bookTitle.value_or(QString()) : QString(); }
QString ReaderNotifier::coverUri() const { return m_state ? m_state->coverUri.value_or(QString()) : QString(); }
int ReaderNotifier::pendingHighlightOffset() const
{
    // -1 stands for no pending jump, because 0 is a usable offset at the very start of the text.
    return m_state ? m_state->pendingHighlightOffset.value_or(-1) : -1;
}
bool ReaderNotifier::explicitNav() const { return m_state && m_state->explicitNav; }
int ReaderNotifier::scrollJumpSerial() const { return m_state ? m_state->scrollJumpSerial : 0; }

QVariantList ReaderNotifier::highlightsList() const
{
    // The list is converted anew on each read, so a caller that loops over it should keep its own
    // copy.
    return m_state ? highlightsForSurface(m_state->highlights) : QVariantList();
}

void ReaderNotifier::openChapter(int idx)
{
    startQmlTask(goToChapter(idx), QStringLiteral("open chapter"));
}

void ReaderNotifier::openChapterAt(int idx, double scrollPercent)
{
    // Shares its label with openChapter, so a failure line in the log does not tell which of the
    // two was called.
    startQmlTask(goToChapter(idx, scrollPercent, std::nullopt, true), QStringLiteral("open chapter"));
}

void ReaderNotifier::openHighlight(int idx, int offset)
{
    startQmlTask(jumpToHighlight(idx, offset, true), QStringLiteral("open highlight"));
}

void ReaderNotifier::flush()
{
    startQmlTask(flushProgress(), QStringLiteral("flush"));
}

void ReaderNotifier::prefetchAfter(int idx)
{
    startQmlTask(prefetchFrom(idx), QStringLiteral("prefetch"));
}

void ReaderNotifier::highlight(int idx, int start, int end, const QString &color)
{
    startQmlTask(addHighlight(idx, start, end, color), QStringLiteral("add highlight"));
}

void ReaderNotifier::recolorHighlight(qint64 id, const QString &color)
{
    // An update carries one field, and std::nullopt marks the one not given. Clearing a note
    // through annotateHighlight sends an empty string, which is still a given value.
    startQmlTask(updateHighlight(id, color, std::nullopt), QStringLiteral("update highlight"));
}

void ReaderNotifier::annotateHighlight(qint64 id, const QString &note)
{
    startQmlTask(updateHighlight(id, std::nullopt, note), QStringLiteral("update highlight"));
}

void ReaderNotifier::deleteHighlight(qint64 id)
{
    startQmlTask(removeHighlight(id), QStringLiteral("remove highlight"));
}

void ReaderNotifier::reloadChapter(int idx)
{
    startQmlTask(reloadChapterFromServer(idx), QStringLiteral("reload chapter"));
}
