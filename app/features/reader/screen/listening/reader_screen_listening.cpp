#include "features/reader/screen/listening/reader_screen_listening.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "features/reader/layout/paragraph_slice.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/tts.h"

using namespace ReaderScreenRules;

ReaderScreenListening::ReaderScreenListening(Host host, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_speechPosition(new SpeechPosition(this))
{
}

bool ReaderScreenListening::showingTranslation() const
{
    const std::optional<DisplayedTextPipeline::Result> &displayed = m_host.displayed();
    return displayed && displayed->showingTranslation;
}

void ReaderScreenListening::start(bool listenOnOpen)
{
    m_autoListenPending = listenOnOpen;
    connect(m_host.speech(), &ReaderSpeech::stateChanged, this, &ReaderScreenListening::onSpeechChanged);
    syncSpeechPosition();
    emit speechActiveChanged();
}

bool ReaderScreenListening::speechActive() const
{
    const ReaderSpeech *speech = m_host.speech ? m_host.speech() : nullptr;
    return speech && !speech->state().idle();
}

void ReaderScreenListening::stop()
{
    m_autoListen.cancel();
    if (ReaderSpeech *speech = m_host.speech()) {
        disconnect(speech, nullptr, this, nullptr);
        speech->previousChapter = {};
        speech->nextChapter = {};
        speech->chapterText = {};
    }
}

void ReaderScreenListening::followChapter(const ReaderChapterState *s, ReaderScreenSession::Status status,
                                          bool newlyLoaded, bool firstLoad)
{
    ReaderSpeech *speech_ = m_host.speech();
    // A chapter speech's own Previous or Next moved to: speech goes on there, paused or playing, also when the
    // reader showed it already (in scroll mode the top of the screen may lag behind the spoken chapter).
    bool spokenHere = false;
    if (s && m_speechMove && status == ReaderScreenSession::Status::data && speech_) {
        const ReaderSpeechState speech = speech_->state();
        // Speech that has just spoken its chapter to the end (idle, its chapter kept) goes on as well: the move
        // was asked for before the end, and only a stop gives the chapter up.
        if (std::exchange(m_speechMove, std::nullopt) == s->chapterIdx && speech.novelKey == m_host.familyKey()
            && speech.chapterIdx >= 0 && speech.chapterIdx != s->chapterIdx) {
            speech_->startChapter(speechRequest(*s, s->content, s->chapterTitle));
            m_seekSpokenIn = s->chapterIdx; // the surface seeks the spoken paragraph once speech is there
            spokenHere = true;
        }
    }
    // Speech follows a newly loaded chapter, or the reader returns to the chapter being read aloud.
    if (!spokenHere && s && newlyLoaded && speech_) {
        const ReaderSpeechState speech = speech_->state();
        const QString key = m_host.familyKey();
        if (!speech.idle() && speech.novelKey == key && speech.chapterIdx != s->chapterIdx) {
            if (speech.playingOrPreparing() && (s->explicitNav || firstLoad)) {
                speech_->startChapter(speechRequest(*s, s->content, s->chapterTitle));
            } else if (speech.playingOrPreparing()) {
                logLine(QStringLiteral("ReaderScreen"),
                        QStringLiteral("reader rebuilt at chapter %1 while TTS reads %2 \u2014 leaving playback alone")
                            .arg(s->chapterIdx)
                            .arg(speech.chapterIdx));
                const int speechChapter = speech.chapterIdx;
                m_host.afterFrame([this, speechChapter, key] {
                    const ReaderSpeechState now = m_host.speech()->state();
                    const ReaderChapterState *cur = m_host.state();
                    if (now.playingOrPreparing() && now.novelKey == key && now.chapterIdx == speechChapter
                        && (!cur || cur->chapterIdx != speechChapter))
                        m_host.session()->goToChapter(speechChapter);
                });
            } else {
                logLine(QStringLiteral("ReaderScreen"),
                        QStringLiteral("reader at chapter %1, paused TTS on %2 \u2014 leaving both alone")
                            .arg(s->chapterIdx)
                            .arg(speech.chapterIdx));
            }
        }
    }

    // Listening asked for by the route starts 600 ms after the first chapter is shown.
    if (m_autoListenPending && s) {
        m_autoListenPending = false;
        m_autoListen.start(m_host.clock(), std::chrono::milliseconds(kAutoListenMs), [this] {
            if (!m_host.mounted())
                return;
            const ReaderSpeechState &speech = m_host.speech()->state();
            if (speech.status == ReaderSpeechState::Status::playing && speech.novelKey == m_host.familyKey())
                return;
            speak();
        });
    }
}

void ReaderScreenListening::onSpeechChanged(const ReaderSpeechState &previous, const ReaderSpeechState &next)
{
    if (!m_host.mounted())
        return;
    // Speech of this novel keeps the screen awake for as long as it plays.
    m_host.speechChanged();
    syncSpeechPosition();
    if (previous.idle() != next.idle())
        emit speechActiveChanged();
    if (previous.chapterIdx != next.chapterIdx || previous.idle() != next.idle())
        syncChapterNavigators();
    // The speech side's notices, each once when it appears or changes.
    if (!next.heavyVoiceNotice.isEmpty() && next.heavyVoiceNotice != previous.heavyVoiceNotice)
        emit heavyVoiceNoticeShown(L10n::ttsHeavyVoiceNotice(next.heavyVoiceNotice));
    if (!next.languageNotice.isEmpty() && next.languageNotice != previous.languageNotice)
        emit languageNoticeShown(L10n::ttsLanguageNoVoice(m_host.speech()->displayNameOf(next.languageNotice)),
                                 L10n::ttsLanguageNoVoiceAction(), next.languageNotice);
    if (next.idle() || next.novelKey != m_host.familyKey())
        return;
    if (previous.chapterIdx == next.chapterIdx && !previous.idle())
        return;
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    // Speech went on to the next chapter: the one it finished counts as listened.
    if (!previous.idle() && previous.novelKey == next.novelKey && next.chapterIdx == previous.chapterIdx + 1)
        session->noteChapterListened(previous.chapterIdx);
    const ReaderChapterState *s = m_host.state();
    // The continuous reader follows speech by itself, except under a translation view (it appends nothing).
    if (s && s->chapterIdx != next.chapterIdx
        && (m_host.prefs().scrollMode == QLatin1String("paginated") || showingTranslation()))
        session->goToChapter(next.chapterIdx);
}

void ReaderScreenListening::speak()
{
    const ReaderChapterState *s = m_host.state();
    ReaderSpeech *speech_ = m_host.speech();
    if (!s || !speech_)
        return;
    // Speech of this chapter is paused and resumed where it is, not restarted from the page.
    const ReaderSpeechState &speech = speech_->state();
    if (!speech.idle() && speech.novelKey == m_host.familyKey() && speech.chapterIdx == s->chapterIdx) {
        if (speech.status == ReaderSpeechState::Status::playing)
            speech_->pause();
        else
            speech_->resume();
        return;
    }
    // Speech reads what is shown: the translation under a translation view (alone in the bilingual one).
    const std::optional<DisplayedTextPipeline::Result> &displayed = m_host.displayed();
    QString text = s->content;
    if (displayed && displayed->showingTranslation)
        text = displayed->bilingual && displayed->translation ? *displayed->translation : displayed->viewed.content;
    // Reading starts at the first paragraph on screen.
    const int shown = m_host.shownParagraph ? std::max(0, m_host.shownParagraph()) : 0;
    const int start = displayed ? displayed->paragraphMap.toMono(shown) : shown;
    speech_->startChapter(speechRequest(*s, text, displayed ? displayed->viewed.chapterTitle : QString(), start));
    if (m_host.prefs().ttsOpenPlayerOnStart)
        emit playerWanted();
    auto hint = maybeShowTapToJumpHint(this);
    Q_UNUSED(hint);
}

QCoro::Task<> ReaderScreenListening::maybeShowTapToJumpHint(QPointer<ReaderScreenListening> self)
{
    const QString id = QStringLiteral("reader_tts_tap_to_jump");
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    if (!self || !self->m_host.prefs().ttsTapToJump || !hooks.hintPending)
        co_return;
    auto ask = hooks.hintPending(id);
    const bool pending = co_await std::move(ask);
    if (!pending || !self || !self->m_host.mounted())
        co_return;
    if (hooks.markHintShown)
        hooks.markHintShown(id, QStringLiteral("reader_screen_first_open"));
    emit self->tapToJumpHintShown(L10n::readerTtsTapToJumpHint());
}

void ReaderScreenListening::readFromParagraph(int paragraphIdx)
{
    const ReaderChapterState *s = m_host.state();
    ReaderSpeech *speech = m_host.speech();
    if (!s || !speech || paragraphIdx < 0)
        return;
    // Only a start from silence brings the player up; a paragraph picked while speech runs just moves it.
    const bool wasIdle = speech->state().idle();
    ReaderSpeech::StartRequest request = speechRequest(*s, s->content, s->chapterTitle, paragraphIdx);
    request.chosenParagraph = true;
    speech->startChapter(std::move(request));
    if (wasIdle && m_host.prefs().ttsOpenPlayerOnStart)
        emit playerWanted();
}

void ReaderScreenListening::readFromSurfaceParagraph(int chapterIdx, int paragraphIdx)
{
    const ReaderChapterState *s = m_host.state();
    const std::optional<DisplayedTextPipeline::Result> &displayed = m_host.displayed();
    // The surfaces count the paragraphs they show; speech reads the source text, where a bilingual pair is one.
    if (!s || s->chapterIdx == chapterIdx) {
        readFromParagraph(displayed ? displayed->paragraphMap.toMono(paragraphIdx) : paragraphIdx);
        return;
    }
    // Another chapter the continuous reader holds (appended below or above the one on screen; never under a
    // translation, which appends nothing): speech reads that chapter from there, its text taken from the reader.
    if (chapterIdx >= 0 && paragraphIdx >= 0) {
        auto reading = readFromHeldChapter(this, chapterIdx, paragraphIdx);
        Q_UNUSED(reading);
    }
}

QCoro::Task<> ReaderScreenListening::readFromHeldChapter(QPointer<ReaderScreenListening> self, int chapterIdx,
                                                         int paragraphIdx)
{
    const std::shared_ptr<ReaderScreenSession> session = self->m_host.session();
    if (!session)
        co_return;
    auto peek = session->peekChapter(chapterIdx);
    const std::optional<CachedChapter> chapter = co_await std::move(peek);
    if (!self || !chapter || !self->m_host.mounted())
        co_return;
    const ReaderChapterState *s = self->m_host.state();
    ReaderSpeech *speech = self->m_host.speech();
    if (!s || !speech)
        co_return;
    // Only a start from silence brings the player up, as for the chapter on screen.
    const bool wasIdle = speech->state().idle();
    ReaderSpeech::StartRequest request = self->speechRequest(*s, chapter->content, chapter->title, paragraphIdx);
    request.chapterIdx = chapterIdx;
    request.chosenParagraph = true;
    speech->startChapter(std::move(request));
    if (wasIdle && self->m_host.prefs().ttsOpenPlayerOnStart)
        emit self->playerWanted();
}

void ReaderScreenListening::syncSpeechPosition()
{
    ReaderSpeech *speech = m_host.speech();
    if (!speech)
        return;
    const ReaderSpeechState &s = speech->state();
    const bool ours = !s.idle() && s.novelKey == m_host.familyKey();
    // Speech counts source paragraphs; a bilingual view shows two reader paragraphs for each.
    const std::optional<DisplayedTextPipeline::Result> &displayed = m_host.displayed();
    const ParagraphIndexMap map = displayed ? displayed->paragraphMap : ParagraphIndexMap();
    const int paragraph = ours ? DisplayedTextPipeline::readerParagraphIdx(s.paragraphIdx, map) : -1;
    int wordStart = -1;
    int wordEnd = -1;
    if (ours && displayed && s.spokenWordIndex >= 0 && !s.spokenWords.isEmpty()) {
        if (const std::optional<std::pair<int, int>> word = spokenWordRange(paragraph, s.spokenWords, s.spokenWordIndex)) {
            wordStart = word->first;
            wordEnd = word->second;
        }
    }
    m_speechPosition->setPaused(ours && s.status == ReaderSpeechState::Status::paused);
    m_speechPosition->set(ours, ours ? s.chapterIdx : -1, paragraph, wordStart, wordEnd);
    // Speech went into the chapter its own Previous or Next opened: the surface shows the spoken paragraph
    // there, in place of the chapter's saved place.
    if (ours && m_seekSpokenIn == s.chapterIdx && s.playingOrPreparing()) {
        m_seekSpokenIn.reset();
        m_speechPosition->raiseRecenter();
    }
}

std::optional<std::pair<int, int>> ReaderScreenListening::spokenWordRange(int paragraph, const QStringList &spoken, int index)
{
    // The voice's words are matched with the shown paragraph's once per paragraph and word list.
    const QString &content = m_host.displayed()->displayedContent;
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

void ReaderScreenListening::syncChapterNavigators()
{
    const ReaderChapterState *s = m_host.state();
    ReaderSpeech *speech_ = m_host.speech();
    if (!s || !speech_ || !m_host.session())
        return;
    // Speech and the reader move from one place: the chapter read aloud, which in scroll mode may lie above or
    // below the chapter at the top of the screen, also once speech has spoken it to its end (idle, the chapter
    // kept until a stop); without speech of this work, the chapter shown.
    const ReaderSpeechState &speech = speech_->state();
    const bool ours = speech.novelKey == m_host.familyKey() && speech.chapterIdx >= 0;
    const int i = ours ? speech.chapterIdx : s->chapterIdx;
    const int n = s->chapterCount;
    // A move speech asks for takes speech along into the chapter, paused or playing.
    QPointer<ReaderScreenListening> self(this);
    const auto moveFor = [self](int target) {
        return std::function<void()>([self, target] {
            if (!self)
                return;
            const std::shared_ptr<ReaderScreenSession> session = self->m_host.session();
            if (!session)
                return;
            self->m_speechMove = target;
            session->goToChapter(target);
        });
    };
    speech_->previousChapter = i >= 1 ? moveFor(i - 1) : std::function<void()>();
    speech_->nextChapter = i < n - 1 ? moveFor(i + 1) : std::function<void()>();
    speech_->chapterText = [self](int k) { return speechChapterText(self, k); };
}

QCoro::Task<std::optional<ReaderSpeech::ChapterText>>
ReaderScreenListening::speechChapterText(QPointer<ReaderScreenListening> self, int k)
{
    if (!self || !self->m_host.mounted())
        co_return std::nullopt;
    const ReaderChapterState *s = self->m_host.state();
    const int count = s ? s->chapterCount : 0;
    if (k < 0 || k >= count)
        co_return std::nullopt;
    std::shared_ptr<ReaderScreenSession> session = self->m_host.session();
    auto peek = session->peekChapter(k);
    const std::optional<CachedChapter> stored = co_await std::move(peek);
    if (stored)
        co_return ReaderSpeech::ChapterText{stored->content, stored->title};
    if (!self || self->m_host.backgrounded()) {
        logLine(QStringLiteral("ReaderScreen"),
                QStringLiteral("TTS loader: chapter %1 not cached and app backgrounded \u2014 deferring resolve to foreground")
                    .arg(k));
        co_return std::nullopt;
    }
    // Opened on screen; the text is the one that arrives for that chapter, none when another one came first.
    session->goToChapter(k);
    auto arrived = [self, k]() -> std::optional<ReaderSpeech::ChapterText> {
        const ReaderChapterState *now = self ? self->m_host.state() : nullptr;
        if (now && now->chapterIdx == k && self->m_host.session()->status() == ReaderScreenSession::Status::data)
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

ReaderSpeech::StartRequest ReaderScreenListening::speechRequest(const ReaderChapterState &state, QString text,
                                                                QString title, int paragraphIdx) const
{
    ReaderSpeech::StartRequest r;
    r.familyKey = m_host.familyKey();
    r.chapterIdx = state.chapterIdx;
    r.content = std::move(text);
    r.title = std::move(title);
    r.paragraphIdx = paragraphIdx;
    const auto [cover, workTitle] = m_host.header(state);
    r.coverUri = cover;
    r.workTitle = workTitle;
    return r;
}

void ReaderScreenListening::refreshCoverAddress()
{
    // A novel's artwork comes from its row, known before any chapter shows; a book's from the chapter state.
    const ReaderChapterState *s = m_host.state();
    QString cover = m_host.header(s ? *s : ReaderChapterState()).first;
    if (cover == m_coverAddress)
        return;
    m_coverAddress = std::move(cover);
    emit coverAddressChanged();
}

void ReaderScreenListening::dismissHeavyVoiceNotice()
{
    if (ReaderSpeech *speech = m_host.speech())
        speech->dismissHeavyVoiceNotice();
}

void ReaderScreenListening::openVoiceDownloads(const QString &languageCode)
{
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true},
                                           {QStringLiteral("focusId"), QVariant()},
                                           {QStringLiteral("castOnly"), false},
                                           {QStringLiteral("language"), languageCode}});
}
