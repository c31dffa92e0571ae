#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The word toolkit both engines, the controller and the reading surfaces share: cutting a text into words,
// estimating when each word is spoken, and matching an engine's words with the displayed ones.

struct WordToken {
    int start = 0; // first UTF-16 code unit
    int end = 0;   // after the last one
    QString text;  // lower-cased, U+2019 as an apostrophe
    QString toString() const;
    bool operator==(const WordToken &) const = default;
};

// A word is one Han, Hiragana or Katakana character, or a run of letters, marks and digits of any other script
// but Thai, Lao, Khmer and Myanmar (which never form words); runs joined by one apostrophe are one word.
QList<WordToken> tokenizeWords(const QString &text);
QStringList wordTexts(const QList<WordToken> &tokens);
// The sum of the words' lengths, plus 4 after a word followed by a sentence pause, else 2 after a clause pause.
double speechWeight(const QString &text, const QList<WordToken> &tokens);
// Start seconds of each word, speech of `seconds` shared out by weight from `offset` on.
QList<double> estimateWordStarts(const QString &text, const QList<WordToken> &tokens, double seconds, double offset);
// The last word starting at or before `t`; 0 before the first or for no words.
int wordIndexAtTime(const QList<double> &starts, double t);
// For each spoken word, the displayed word it stands for (−1 where none); none when the match is too poor.
std::optional<QList<int>> alignWords(const QStringList &spoken, const QStringList &displayed);
