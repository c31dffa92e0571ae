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
