/*
 * Mirrors the playback's paragraphs as list rows and tracks which row and which word is being
 * spoken. A changed signal runs sync, which either resets the model for a new chapter, text or
 * window, or moves the spoken mark between two rows; wordChanged only looks the word up again.
 * Sentences are kept for the whole chapter under the chapter's paragraph index, while rows count
 * from the window's first paragraph, so the two must be converted.
 */
#include "features/tts/views/spoken_paragraphs_model.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/tts/domain/speech_text.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "features/tts/views/tts_player_rules.h"
#include "features/tts/views/tts_playback.h"

namespace {
constexpr qint64 kFollowPauseMs = 4000;
}

SpokenParagraphsModel::SpokenParagraphsModel(QObject *parent) : QAbstractListModel(parent) {}
SpokenParagraphsModel::~SpokenParagraphsModel() = default;

int SpokenParagraphsModel::rowCount(const QModelIndex &parent) const
{
    // The starting window, 0 to -1, gives 0 rows; a window of 100 to 399 gives 300.
    return parent.isValid() ? 0 : std::max(0, m_window.last - m_window.first + 1);
}

QVariant SpokenParagraphsModel::data(const QModelIndex &index, int role) const
{
    // With a window starting at 100, row 5 is paragraph 105.
    const int paragraph = m_window.first + index.row();
    if (!index.isValid() || paragraph < 0 || paragraph >= m_sentences.size())
        return {};
    switch (role) {
    case IndexRole:
        return paragraph;
    case SentencesRole:
        return m_sentences.at(paragraph);
    case SpokenRole:
        return paragraph == m_current;
    default:
        return {};
    }
}

QHash<int, QByteArray> SpokenParagraphsModel::roleNames() const
{
    return {{IndexRole, "paragraphIndex"}, {SentencesRole, "sentences"}, {SpokenRole, "spoken"}};
}

void SpokenParagraphsModel::setPlayback(TtsPlayback *playback)
{
    if (playback == m_playback)
        return;
    // The former playback is cut off first, or its signals would go on driving this model.
    if (m_playback)
        disconnect(m_playback, nullptr, this, nullptr);
    m_playback = playback;
    if (playback) {
        connect(playback, &TtsPlayback::changed, this, &SpokenParagraphsModel::sync);
        connect(playback, &TtsPlayback::wordChanged, this, &SpokenParagraphsModel::updateWord);
    }
    emit playbackChanged();
    sync();
}

void SpokenParagraphsModel::setWordsWanted(bool on)
{
    if (on == m_wordsWanted)
        return;
    m_wordsWanted = on;
    // Switching off clears the word by the same path, since updateWord then looks nothing up.
    updateWord();
}

qint64 SpokenParagraphsModel::nowMs() const
{
    return m_clock ? m_clock->monotonicMs() : AppScope::instance().clock().monotonicMs();
}

void SpokenParagraphsModel::touched()
{
    m_lastTouchMs = nowMs();
}

void SpokenParagraphsModel::tapped(int paragraphIndex)
{
    // Puts the last touch far in the past, so followPaused is false at once; half the minimum
    // keeps the subtraction there from overflowing. Set before the jump, because sync may run
    // during that call.
    m_lastTouchMs = std::numeric_limits<qint64>::min() / 2;
    if (m_playback)
        m_playback->jumpToParagraph(paragraphIndex);
}

bool SpokenParagraphsModel::followPaused() const
{
    // The limit is inclusive: a touch at 10000 pauses following up to 14000, and 14001 is free
    // again.
    return nowMs() - m_lastTouchMs <= kFollowPauseMs;
}

void SpokenParagraphsModel::rebuild()
{
    // The novel's text rules, as the reader shows them; none leaves the text as spoken.
    ReaderTextRules rules;
    if (!m_novelKey.isEmpty())
        if (const auto &source = ReaderScreenHooks::instance().textRulesFor)
            rules = source(m_novelKey);
    // Every paragraph gets an entry, a picture an empty one, so that positions here stay equal to
    // the chapter's paragraph indexes.
    m_sentences.clear();
    m_sentences.reserve(m_paragraphs.size());
    // A picture's line is passed over when speaking and shows no text here.
    for (const QString &paragraph : std::as_const(m_paragraphs))
        m_sentences.append(isSpeechImageLine(paragraph) ? QStringList()
                                                        : TtsPlayerRules::splitSentences(rules.applyTo(paragraph)));
    // The kept alignment belongs to the old sentences and must not be reused, even for the same
    // paragraph index.
    m_alignedParagraph = -1;
}

void SpokenParagraphsModel::sync()
{
    if (!m_playback)
        return;
    const TtsState &s = m_playback->state();
    const int count = int(s.paragraphs.size());
    // An index out of range is pulled in: of 10 paragraphs, 10 becomes 9 and -1 becomes 0. An
    // empty chapter is handled apart because clamp needs an upper bound no lower than the lower
    // one.
    const int current = count == 0 ? 0 : std::clamp(s.paragraphIdx, 0, count - 1);
    const bool newChapter = s.chapterIdx != m_chapterIdx || s.novelKey != m_novelKey || count != m_paragraphs.size();
    // The full text is compared only when novel, chapter and count are unchanged, which catches
    // text replaced in place.
    const bool newText = !newChapter && s.paragraphs != m_paragraphs;
    const TtsPlayerRules::Window window = TtsPlayerRules::paragraphWindow(count, current);
    const bool newWindow = window.first != m_window.first || window.last != m_window.last;
    const int previous = m_current;
    if (newChapter || newText || newWindow) {
        beginResetModel();
        // Stored before rebuild, which reads the key to find the novel's text rules.
        m_novelKey = s.novelKey;
        m_chapterIdx = s.chapterIdx;
        if (newChapter || newText) {
            m_paragraphs = s.paragraphs;
            rebuild();
        }
        m_window = {window.first, window.last};
        m_current = current;
        endResetModel();
        emit windowChanged();
        emit currentChanged();
        updateWord();
        // Row numbers have a new meaning after a reset, so the jump is asked for even during the
        // pause after a touch.
        emit followRequested(true);
        return;
    }
    if (current == previous)
        return;
    m_current = current;
    // The window is unchanged here, so both rows can be worked out with it; -1 means there is no
    // row to refresh.
    const int from = rowOf(previous);
    const int to = rowOf(current);
    if (from >= 0)
        emit dataChanged(index(from), index(from), {SpokenRole});
    if (to >= 0)
        emit dataChanged(index(to), index(to), {SpokenRole});
    emit currentChanged();
    updateWord();
    if (!followPaused())
        emit followRequested(false);
}

void SpokenParagraphsModel::updateWord()
{
    // Stays empty unless every check below passes, so a late or unmatched position clears the
    // highlight instead of marking a wrong word.
    std::optional<Word> word;
    if (m_playback && m_wordsWanted) {
        const std::optional<TtsWordPosition> p = m_playback->wordPosition();
        if (p && p->novelKey == m_novelKey && p->chapterIdx == m_chapterIdx && p->paragraphIdx == m_current
            && m_current < m_sentences.size()) {
            // Runs for each spoken word, but aligns again only when the paragraph or the engine's
            // word list differs.
            if (m_alignedParagraph != m_current || m_alignedSpoken != p->words) {
                m_alignedParagraph = m_current;
                m_alignedSpoken = p->words;
                m_displayWords.clear();
                QStringList shown;
                const QStringList &sentences = m_sentences.at(m_current);
                for (int i = 0; i < sentences.size(); ++i)
                    for (const WordToken &t : tokenizeWords(sentences.at(i))) {
                        // The sentence number is kept beside each token, so a flat index leads
                        // back to its sentence: after a first sentence of four words, index 5 is
                        // the second word of sentence 1.
                        m_displayWords.append({i, t});
                        shown.append(t.text);
                    }
                m_alignment = alignWords(p->words, shown);
            }
            if (m_alignment && p->wordIndex >= 0 && p->wordIndex < m_alignment->size()) {
                const int shownIndex = m_alignment->at(p->wordIndex);
                if (shownIndex >= 0 && shownIndex < m_displayWords.size()) {
                    const auto &[sentence, token] = m_displayWords.at(shownIndex);
                    word = Word{sentence, token.start, token.end};
                }
            }
        }
    }
    if (word == m_word)
        return;
    m_word = word;
    emit wordChanged();
}
