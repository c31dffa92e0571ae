#include "features/reader/layout/text_style.h"

#include <QImage>
#include <QRegularExpression>

const QPaintDevice *readerLayoutDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780); // 96 dots per inch
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

QFont ParagraphTextStyle::font() const
{
    QFont f(family);
    // Points at 96 dpi: a fractional pixel size is kept exactly.
    f.setPointSizeF(fontSize * 72.0 / 96.0);
    f.setItalic(italic);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return QFont(f, readerLayoutDevice());
}

ParagraphAlign readerTextAlignFromKey(const QString &key)
{
    // The settings offer the start of the line ("left") and both edges; any other stored value reads as the
    // start, which a paragraph's own direction puts at the right edge for right-to-left text.
    return key == QLatin1String("justify") ? ParagraphAlign::justify : ParagraphAlign::left;
}

bool isFullQuote(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first == QChar(0x2014))
        return true;
    const QChar last = text.back();
    return (first == QLatin1Char('"') || first == QChar(0x201C))
        && (last == QLatin1Char('"') || last == QChar(0x201D));
}

static const QRegularExpression &quoteRe()
{
    static const QRegularExpression re(QStringLiteral("[\"\\x{201C}][^\"\\x{201D}]*[\"\\x{201D}]"));
    return re;
}

bool hasMixedQuotes(const QString &text)
{
    return quoteRe().match(text).hasMatch();
}

QList<std::pair<int, int>> quotedRanges(const QString &text)
{
    QList<std::pair<int, int>> ranges;
    auto it = quoteRe().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        ranges.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return ranges;
}
