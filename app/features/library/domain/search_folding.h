#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Search folding shared by the library search and the in-book search: case, Latin/Greek/Cyrillic diacritics,
// full-width forms, typographic quotes and spaces fold to their plain forms.

// A folded text and, per folded UTF-16 unit, the source code point's start and end offsets (UTF-16 units).
struct FoldedText
{
    QString text;
    QList<int> starts;
    QList<int> ends;
};

// Runs of line breaks become one space, then the text is trimmed.
QString normalizeSearchQuery(const QString &text);
// Not empty, and either holds a letter of a script written without spaces (Thai, Lao, Myanmar, Khmer, kana,
// Han) or has at least two code points.
bool isSearchableQuery(const QString &text);
FoldedText foldForSearch(QStringView text);
// The folded text alone (no offsets), for folding many texts fast.
QString foldTextOnly(QStringView text);

// True when the text holds a character of a script written without spaces between words.
bool queryLacksWordBreaks(const QString &text);
// A Unicode letter, number or mark, or the underscore.
bool isSearchWordChar(char32_t cp);

// How a query matches: folded anywhere, folded as a whole word, or exactly as typed.
enum class SearchMatchMode { anyCase, wholeWord, exact };
// The stored form of a mode; an unknown key reads as anyCase.
QString searchMatchModeKey(SearchMatchMode mode);
SearchMatchMode searchMatchModeFromKey(const QString &key);

// A query prepared once per search: normalised, its mode (whole words become anyCase in scripts without word
// breaks) and what is looked for (the query itself when exact, else its fold).
struct PreparedQuery
{
    PreparedQuery(const QString &raw, SearchMatchMode requested);
    QString query;
    SearchMatchMode mode = SearchMatchMode::anyCase;
    QString needle;
    bool checkStart = false; // the first code point is a word character
    bool checkEnd = false;
    bool isEmpty() const { return needle.isEmpty(); }
};
