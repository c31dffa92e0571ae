// The reader screen and speech: reading the shown chapter aloud, following speech to its chapter, the spoken
// word for the surfaces, the chapter texts and moves speech asks for, and its notices.
#include "features/reader/screen/reader_screen_controller.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "features/reader/layout/paragraph_slice.h"
#include "features/tts/domain/word_timing.h"
#include "l10n/gen/keys/tts.h"

#include <QPointer>

void ReaderScreenController::onSpeechChanged(const ReaderSpeechState &previous, const ReaderSpeechState &next)
{
    if (!mounted())
        return;
    // Speech of this novel keeps the screen awake for as long as it plays.
    syncBusy();
    syncSpeechPosition();
    if (previous.chapterIdx != next.chapterIdx || previous.idle() != next.idle())
        syncChapterNavigators();
    // The speech side's notices, each once when it appears or changes.
    if (!next.heavyVoiceNotice.isEmpty() && next.heavyVoiceNotice != previous.heavyVoiceNotice)
        emit heavyVoiceNoticeShown(L10n::ttsHeavyVoiceNotice(next.heavyVoiceNotice));
    if (!next.languageNotice.isEmpty() && next.languageNotice != previous.languageNotice)
        emit languageNoticeShown(L10n::ttsLanguageNoVoice(m_speech->displayNameOf(next.languageNotice)),
                                 L10n::ttsLanguageNoVoiceAction(), next.languageNotice);
    if (next.idle() || next.novelKey != familyKey())
        return;
    if (previous.chapterIdx == next.chapterIdx && !previous.idle())
        return;
    // Speech went on to the next chapter: the one it finished counts as listened.
    if (!previous.idle() && previous.novelKey == next.novelKey && next.chapterIdx == previous.chapterIdx + 1)
        m_session->noteChapterListened(previous.chapterIdx);
    const ReaderChapterState *s = currentState();
    // The continuous reader follows speech by itself, except under a translation view (it appends nothing).
    if (s && s->chapterIdx != next.chapterIdx
        && (m_prefs.scrollMode == QLatin1String("paginated") || showingTranslation()))
        m_session->goToChapter(next.chapterIdx);
}

void ReaderScreenController::speak()
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_speech)
        return;
    const ReaderSpeechState &speech = m_speech->state();
    if (speech.novelKey == familyKey() && speech.playingOrPreparing() && speech.chapterIdx == s->chapterIdx) {
        m_speech->stop();
        return;
    }
    // Speech reads what is shown: the translation under a translation view (alone in the bilingual one).
    QString text = s->content;
    if (m_displayed && m_displayed->showingTranslation)
        text = m_displayed->bilingual && m_displayed->translation ? *m_displayed->translation : m_displayed->viewed.content;
    m_speech->startChapter(speechRequest(*s, text, chapterTitle()));
}

void ReaderScreenController::readFromParagraph(int paragraphIdx)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_speech || paragraphIdx < 0)
        return;
    m_speech->startChapter(speechRequest(*s, s->content, s->chapterTitle, paragraphIdx));
}

void ReaderScreenController::readFromSurfaceParagraph(int chapterIdx, int paragraphIdx)
{
    const ReaderChapterState *s = currentState();
    // The surfaces count the paragraphs they show; speech reads the source text, where a bilingual pair is one.
    if (s && s->chapterIdx == chapterIdx)
        readFromParagraph(m_displayed ? m_displayed->paragraphMap.toMono(paragraphIdx) : paragraphIdx);
}

void ReaderScreenController::syncSpeechPosition()
{
    if (!m_speech)
        return;
    const ReaderSpeechState &s = m_speech->state();
    const bool ours = !s.idle() && s.novelKey == familyKey();
    // Speech counts source paragraphs; a bilingual view shows two reader paragraphs for each.
    const ParagraphIndexMap map = m_displayed ? m_displayed->paragraphMap : ParagraphIndexMap();
    const int paragraph = ours ? DisplayedTextPipeline::readerParagraphIdx(s.paragraphIdx, map) : -1;
    int wordStart = -1;
    int wordEnd = -1;
    if (ours && m_displayed && s.spokenWordIndex >= 0 && !s.spokenWords.isEmpty()) {
        if (const std::optional<std::pair<int, int>> word = spokenWordRange(paragraph, s.spokenWords, s.spokenWordIndex)) {
            wordStart = word->first;
            wordEnd = word->second;
        }
    }
    m_speechPosition->set(ours, ours ? s.chapterIdx : -1, paragraph, wordStart, wordEnd);
    // Speech went into the chapter its own Previous or Next opened: the surface shows the spoken paragraph
    // there, in place of the chapter's saved place.
    if (ours && m_seekSpokenIn == s.chapterIdx && s.playingOrPreparing()) {
        m_seekSpokenIn.reset();
        m_speechPosition->raiseRecenter();
    }
}

std::optional<std::pair<int, int>> ReaderScreenController::spokenWordRange(int paragraph, const QStringList &spoken, int index)
{
    // The voice's words are matched with the shown paragraph's once per paragraph and word list.
    const QString &content = m_displayed->displayedContent;
    if (!m_spokenWords || m_spokenWords->paragraph != paragraph || m_spokenWords->spoken != spoken
        || m_spokenWords->content != content) {
        SpokenWordMatch match{paragraph, spoken, content, 0, {}, std::nullopt};
        const QList<ParagraphSlice> slices = sliceParagraphs(content);
        if (paragraph >= 0 && paragraph < slices.size()) {
            match.sliceStart = slices[paragraph].start;
            match.shown = tokenizeWords(slices[paragraph].text);
            match.map = alignWords(spoken, wordTexts(match.shown));
        }
        m_spokenWords = std::move(match);
    }
    const SpokenWordMatch &match = *m_spokenWords;
    if (!match.map || index >= match.map->size())
        return std::nullopt;
    const int shown = match.map->at(index);
    if (shown < 0 || shown >= match.shown.size())
        return std::nullopt;
    return std::pair{match.sliceStart + match.shown[shown].start, match.sliceStart + match.shown[shown].end};
}

void ReaderScreenController::syncChapterNavigators()
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_speech || !m_session)
        return;
    // Speech and the reader move from one place: the chapter read aloud, which in scroll mode may lie below the
    // chapter at the top of the screen; without speech of this work, the chapter shown.
    const ReaderSpeechState &speech = m_speech->state();
    const bool ours = !speech.idle() && speech.novelKey == familyKey() && speech.chapterIdx >= 0;
    const int i = ours ? speech.chapterIdx : s->chapterIdx;
    const int n = s->chapterCount;
    // A move speech asks for takes speech along into the chapter, paused or playing.
    QPointer<ReaderScreenController> self(this);
    const auto moveFor = [self](int target) {
        return std::function<void()>([self, target] {
            if (!self || !self->m_session)
                return;
            self->m_speechMove = target;
            self->m_session->goToChapter(target);
        });
    };
    m_speech->previousChapter = i >= 1 ? moveFor(i - 1) : std::function<void()>();
    m_speech->nextChapter = i < n - 1 ? moveFor(i + 1) : std::function<void()>();
    m_speech->chapterText = [self](int k) { return speechChapterText(self, k); };
}

QCoro::Task<std::optional<ReaderSpeech::ChapterText>>
ReaderScreenController::speechChapterText(QPointer<ReaderScreenController> self, int k)
{
    if (!self || !self->mounted())
        co_return std::nullopt;
    const ReaderChapterState *s = self->currentState();
    const int count = s ? s->chapterCount : 0;
    if (k < 0 || k >= count)
        co_return std::nullopt;
    std::shared_ptr<ReaderScreenSession> session = self->m_session;
    auto peek = session->peekChapter(k);
    const std::optional<CachedChapter> stored = co_await std::move(peek);
    if (stored)
        co_return ReaderSpeech::ChapterText{stored->content, stored->title};
    if (!self || self->m_appBackgrounded) {
        logLine(QStringLiteral("ReaderScreen"),
                QStringLiteral("TTS loader: chapter %1 not cached and app backgrounded \u2014 deferring resolve to foreground")
                    .arg(k));
        co_return std::nullopt;
    }
    // Opened on screen; the text is the one that arrives for that chapter, none when another one came first.
    session->goToChapter(k);
    auto arrived = [self, k]() -> std::optional<ReaderSpeech::ChapterText> {
        const ReaderChapterState *now = self ? self->currentState() : nullptr;
        if (now && now->chapterIdx == k && self->m_session->status() == ReaderScreenSession::Status::data)
            return ReaderSpeech::ChapterText{now->content, now->chapterTitle};
        return std::nullopt;
    };
    if (std::optional<ReaderSpeech::ChapterText> now = arrived())
        co_return now;
    while (self && session->status() == ReaderScreenSession::Status::loading) {
        auto next = nextSignal(session.get(), &ReaderScreenSession::changed);
        co_await next;
    }
    co_return arrived();
}

std::pair<QString, QString> ReaderScreenController::headerInfo(const ReaderChapterState &state) const
{
    if (!isBook())
        return m_novelHeader.value_or(std::pair<QString, QString>{});
    const QString cover = state.coverUri.value_or(QString());
    const QString title = state.bookTitle && !state.bookTitle->isEmpty() ? *state.bookTitle : state.chapterTitle;
    return {cover, title};
}

ReaderSpeech::StartRequest ReaderScreenController::speechRequest(const ReaderChapterState &state, QString text,
                                                                 QString title, int paragraphIdx) const
{
    ReaderSpeech::StartRequest r;
    r.familyKey = familyKey();
    r.chapterIdx = state.chapterIdx;
    r.content = std::move(text);
    r.title = std::move(title);
    r.paragraphIdx = paragraphIdx;
    const auto [cover, workTitle] = headerInfo(state);
    r.coverUri = cover;
    r.workTitle = workTitle;
    return r;
}

void ReaderScreenController::dismissHeavyVoiceNotice()
{
    if (m_speech)
        m_speech->dismissHeavyVoiceNotice();
}

void ReaderScreenController::openVoiceDownloads(const QString &languageCode)
{
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true},
                                           {QStringLiteral("focusId"), QVariant()},
                                           {QStringLiteral("castOnly"), false},
                                           {QStringLiteral("language"), languageCode}});
}
