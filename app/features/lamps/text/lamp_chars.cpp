/*
 * Steps through Qt's grapheme boundaries to count characters or find where a cut may fall.
 */
#include "features/lamps/text/lamp_chars.h"

#include <QTextBoundaryFinder>

int lampCharCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

int lampCharCut(const QString &text, int max)
{
    if (max <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at = 0;
    // For "e", a combining accent and "b", a max of 1 cuts at 2.
    while ((at = finder.toNextBoundary()) > 0)
        if (++count == max)
            return int(at);
    return int(text.size());
}
