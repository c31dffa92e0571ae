#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QPaintDevice;

// The text style a paragraph is laid out in, in logical pixels (the reader settings' own style record is
// ReaderTheme's ReaderTextStyle; this one is what the layout engine needs). Fonts are resolved at one fixed
// resolution (96 dots per inch) so that fractional sizes survive and the same text breaks into the same lines
// wherever it is measured or painted.
struct ParagraphTextStyle {
    QString family = QStringLiteral("Newsreader");
    double fontSize = 20;    // logical pixels
    double lineHeight = 1.75; // factor: one line box is fontSize × lineHeight
    double letterSpacing = -0.1;
    bool italic = false;
    int weight = 400;
    QColor color = Qt::black;

    double lineBox() const { return fontSize * lineHeight; }
    QFont font() const;
    ParagraphTextStyle withItalic(bool on) const
    {
        ParagraphTextStyle s = *this;
        s.italic = on;
        return s;
    }
    bool operator==(const ParagraphTextStyle &o) const = default;
};

// The one device every reader layout resolves its fonts against.
const QPaintDevice *readerLayoutDevice();

enum class ParagraphAlign { left, right, center, justify };
// "justify" is justified; anything else ("left", an unknown value) is aligned to the start of the line.
ParagraphAlign readerTextAlignFromKey(const QString &key);

// A paragraph that is one quotation: first character an em dash, or opened by U+0022/U+201C and closed by
// U+0022/U+201D.
bool isFullQuote(const QString &text);
// A quoted passage anywhere (U+0022 or U+201C, no U+0022/U+201D inside, then U+0022 or U+201D).
bool hasMixedQuotes(const QString &text);
// The quoted passages, marks included, as [start, end) pairs.
QList<std::pair<int, int>> quotedRanges(const QString &text);
