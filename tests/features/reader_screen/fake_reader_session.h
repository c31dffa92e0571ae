#pragma once

#include "features/reader/domain/chapter_parse.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QList>
#include <QTimer>

#include <utility>

// A reader state driven by the test: it records every command and moves only when told.
class FakeReaderSession final : public ReaderScreenSession
{
public:
    struct Move {
        int idx;
        std::optional<double> pct;
        bool jump;
    };

    Status status() const override { return m_status; }
    const std::optional<ReaderChapterState> &state() const override { return m_state; }
    int errorChapterIdx() const override { return m_errorIdx; }
    QString errorText() const override { return m_errorText; }
    std::optional<ChapterParseException> parseFailure() const override { return m_parse; }

    void goToChapter(int idx, std::optional<double> pct, bool jump) override
    {
        moves.append({idx, pct, jump});
        if (followMoves) {
            showLoading();
            const double at = pct.value_or(0);
            if (loadMs > 0)
                QTimer::singleShot(loadMs, this, [this, idx, at] { showChapter(idx, true, 250, {}, at); });
            else
                showChapter(idx, true, 250, {}, at);
        }
    }
    void jumpToScrollPercent(double fraction) override { scrollJumps.append(fraction); }
    // Like the reader state: a place in the open chapter becomes its pending offset; another chapter opens
    // with it (when moves are followed).
    void jumpToHighlight(int idx, int offset, bool jump) override
    {
        highlightJumps.append({idx, offset, jump});
        if (m_state && (m_state->chapterIdx == idx || followMoves)) {
            if (m_state->chapterIdx != idx) {
                showLoading();
                showChapter(idx, true);
            }
            m_state->pendingHighlightOffset = offset;
            emit changed();
        }
    }
    void clearPendingHighlight() override
    {
        if (!m_state || !m_state->pendingHighlightOffset)
            return;
        ++pendingCleared;
        m_state->pendingHighlightOffset.reset();
        emit changed();
    }
    void saveProgress(int chapter, double percent) override
    {
        saved = {chapter, percent};
        savedAll << std::pair{chapter, percent};
    }
    void flushProgress() override { ++flushes; }
    QCoro::Task<std::optional<RemoteReadingPosition>> checkRemoteProgress() override
    {
        ++remoteChecks;
        co_return remote;
    }
    void goToRemotePosition(RemoteReadingPosition position) override { remoteTaken.append(position.index); }
    void retry() override { ++retries; }
    void reloadChapterFromServer(int idx) override { reloads.append(idx); }
    void noteChapterListened(int idx) override { listened.append(idx); }
    QCoro::Task<QString> chapterTitleFor(int idx) override { co_return titles.value(idx); }
    QCoro::Task<std::optional<CachedChapter>> peekChapter(int idx) override
    {
        peeks.append(idx);
        if (!stored.contains(idx))
            co_return std::nullopt;
        co_return stored.value(idx);
    }
    void setActiveChapter(int idx, const CachedChapter &chapter) override
    {
        activeChapters.append({idx, chapter});
        if (echoActive && m_state) {
            seamlessAdvance = m_state->chapterIdx != idx;
            // As the reader state does: the chapter scrolled into becomes the shown one, at once.
            m_state->chapterIdx = idx;
            m_state->chapterTitle = chapter.title;
            m_state->content = chapter.content;
            m_state->savedScrollPercent = 0;
            emit changed();
        }
    }
    bool takeSeamlessAdvance() override { return std::exchange(seamlessAdvance, false); }
    void prefetchFrom(int idx) override { prefetches.append(idx); }
    void refreshCurrentHighlights() override { ++highlightRefreshes; }

    // Test controls.
    // As a rebuild of the open chapter does (a reload from the server): the state goes, then comes back.
    void dropState()
    {
        m_state.reset();
        m_status = Status::loading;
        emit changed();
    }
    void showLoading()
    {
        m_status = Status::loading;
        emit changed();
    }
    void showChapter(int idx, bool explicitNav = false, int count = 250, QString title = {}, double savedPercent = 0)
    {
        ReaderChapterState s;
        s.familyKey = QStringLiteral("n1");
        s.chapterIdx = idx;
        s.chapterCount = count;
        s.chapterTitle = title.isEmpty() ? QStringLiteral("Title %1").arg(idx) : title;
        s.content = content.isEmpty() ? QStringLiteral("Text of chapter %1").arg(idx) : content;
        s.explicitNav = explicitNav;
        s.savedScrollPercent = savedPercent;
        s.highlights = highlights;
        m_state = s;
        m_status = Status::data;
        emit changed();
    }
    void showError(int failingIdx, QString text = QStringLiteral("boom"),
                   std::optional<ChapterParseException> parse = std::nullopt)
    {
        m_status = Status::error;
        m_errorIdx = failingIdx;
        m_errorText = std::move(text);
        m_parse = std::move(parse);
        emit changed();
    }

    bool followMoves = false;
    QList<HighlightLocal> highlights; // the stored rows a chapter shown from now on comes with
    std::optional<std::pair<int, double>> saved; // the last place the screen stored
    QList<std::pair<int, double>> savedAll;      // every place it stored, in order
    bool echoActive = false; // the continuous reader's active chapter becomes the shown one
    bool seamlessAdvance = false; // set by an echoed active chapter, until taken
    int loadMs = 0; // how long a followed move takes to show its chapter (0: at once)
    QString content; // the text of every chapter shown ("Text of chapter <n>" when empty)
    int pendingCleared = 0;
    int highlightRefreshes = 0;
    QList<Move> moves;
    QList<double> scrollJumps;
    QList<std::tuple<int, int, bool>> highlightJumps;
    QList<int> remoteTaken;
    std::optional<RemoteReadingPosition> remote;
    int remoteChecks = 0;
    QHash<int, QString> titles;
    int flushes = 0;
    int retries = 0;
    // Stored chapters the continuous reader may append, and what it reported.
    QHash<int, CachedChapter> stored;
    QList<int> peeks;
    QList<QPair<int, CachedChapter>> activeChapters;
    QList<int> prefetches;
    QList<int> reloads;
    QList<int> listened;

private:
    Status m_status = Status::loading;
    std::optional<ReaderChapterState> m_state;
    int m_errorIdx = -1;
    QString m_errorText;
    std::optional<ChapterParseException> m_parse;
};
