#pragma once

#include "features/tts/domain/word_timing.h"
#include "features/tts/views/tts_playback.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <limits>
#include <optional>

class Clock;


// The player's paragraphs: the window of the chapter built at a time (all up to 300, else 300 moving by 100),
// each split into sentences with the novel's text rules applied; the spoken word as a sentence and a range in
// it (the engine's words aligned with the words shown); and when the list should follow the spoken paragraph
// (never within 4 s of the user touching it, at once after a tap on a paragraph).
class SpokenParagraphsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TtsPlayback *playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // Whether the spoken word is looked up (word highlight or word follow is on).
    Q_PROPERTY(bool wordsWanted READ wordsWanted WRITE setWordsWanted NOTIFY wordChanged)
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(int windowFirst READ windowFirst NOTIFY windowChanged)
    // The spoken word in the current paragraph: its sentence (−1 none) and range in that sentence.
    Q_PROPERTY(int wordSentence READ wordSentence NOTIFY wordChanged)
    Q_PROPERTY(int wordStart READ wordStart NOTIFY wordChanged)
    Q_PROPERTY(int wordEnd READ wordEnd NOTIFY wordChanged)
public:
    enum Role { IndexRole = Qt::UserRole + 1, SentencesRole, SpokenRole };

    explicit SpokenParagraphsModel(QObject *parent = nullptr);
    ~SpokenParagraphsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    TtsPlayback *playback() const { return m_playback; }
    void setPlayback(TtsPlayback *playback);
    bool wordsWanted() const { return m_wordsWanted; }
    void setWordsWanted(bool on);
    int current() const { return m_current; }
    int windowFirst() const { return m_window.first; }
    int wordSentence() const { return m_word ? m_word->sentence : -1; }
    int wordStart() const { return m_word ? m_word->start : -1; }
    int wordEnd() const { return m_word ? m_word->end : -1; }
    // The clock of the 4-second pause (the application's by default).
    void setClock(Clock *clock) { m_clock = clock; }

    // A pointer went down on the list: following waits 4 s from now.
    Q_INVOKABLE void touched();
    // A tap on a paragraph (by its chapter index): following comes back at once and speech goes there.
    Q_INVOKABLE void tapped(int paragraphIndex);
    // Whether a spoken word may scroll the list now (not within 4 s of a touch).
    Q_INVOKABLE bool followPaused() const;
    // Row of a paragraph in the window, −1 outside it.
    Q_INVOKABLE int rowOf(int paragraphIndex) const { return paragraphIndex >= m_window.first && paragraphIndex <= m_window.last ? paragraphIndex - m_window.first : -1; }

    // The sentences of every paragraph as shown (text rules applied), for tests.
    QList<QStringList> sentences() const { return m_sentences; }

signals:
    void playbackChanged();
    void currentChanged();
    void windowChanged();
    void wordChanged();
    // Bring the spoken paragraph into place: `jump` without animation (a new chapter or window).
    void followRequested(bool jump);

private:
    void sync();
    void rebuild();
    void updateWord();
    qint64 nowMs() const;

    QPointer<TtsPlayback> m_playback;
    Clock *m_clock = nullptr;
    bool m_wordsWanted = true;
    QString m_novelKey;
    int m_chapterIdx = -2;
    QStringList m_paragraphs;
    QList<QStringList> m_sentences;
    struct Window {
        int first = 0;
        int last = -1;
    } m_window;
    int m_current = 0;
    qint64 m_lastTouchMs = std::numeric_limits<qint64>::min() / 2;
    struct Word {
        int sentence = -1;
        int start = -1;
        int end = -1;
        bool operator==(const Word &) const = default;
    };
    std::optional<Word> m_word;
    // The alignment of the spoken words with the shown ones of one paragraph, kept while both stay the same.
    int m_alignedParagraph = -1;
    QStringList m_alignedSpoken;
    QList<std::pair<int, WordToken>> m_displayWords;
    std::optional<QList<int>> m_alignment;
};
