#include "shared/components/generated_book_cover.h"

#include "core/theme/app_theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<QRgb, 8> kTones = {0xFF6B2A2A, 0xFF2F4A3A, 0xFF23324A, 0xFF8A6A2E,
                                        0xFF4A2D45, 0xFF3D4650, 0xFF24484A, 0xFF7A3E24};
constexpr QRgb kCream = 0xFFF1E7D6;
constexpr QRgb kGold = 0xFFD4A574;
const QString kEllipsis = QStringLiteral("\u2026");

// Fonts are laid out at a reference pixel size of 100 and scaled when drawn, so fractional sizes (covers are
// designed at 130 wide and scaled) keep their exact proportions.
constexpr double kRef = 100;

QFont titleFont()
{
    QFont font(QStringLiteral("Newsreader"));
    font.setItalic(true);
    font.setPixelSize(int(kRef));
    return font;
}

QFont authorFont(const QString &author)
{
    QFont font(QStringLiteral("Inter"));
    font.setWeight(QFont::Medium);
    font.setPixelSize(int(kRef));
    font.setLetterSpacing(QFont::AbsoluteSpacing, trackingFor(0.14 * kRef, author));
    return font;
}

void drawScaledText(QPainter *painter, const QRectF &rect, int flags, const QString &text, const QFont &font,
                    double size)
{
    if (size <= 0)
        return;
    const double k = size / kRef;
    painter->save();
    painter->translate(rect.topLeft());
    painter->scale(k, k);
    painter->setFont(font);
    painter->drawText(QRectF(0, 0, rect.width() / k, rect.height() / k), flags, text);
    painter->restore();
}

// Lays `text` out within `width`; answers the lines (at most `maxLines`, the last one ended by an ellipsis
// when the text did not fit) and whether it was cut.
QStringList breakLines(const QString &text, const QFont &font, double width, int maxLines, bool *cut)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    *cut = ranges.size() > maxLines;
    QStringList lines;
    const int shown = std::min<int>(ranges.size(), maxLines);
    for (int i = 0; i < shown; ++i) {
        if (i == shown - 1 && *cut) {
            const QString rest = text.mid(ranges[i].first).simplified();
            const QFontMetricsF metrics(font);
            QString elided = metrics.elidedText(rest + QLatin1Char(' ') + kEllipsis, Qt::ElideRight, width);
            if (!elided.endsWith(kEllipsis))
                elided = metrics.elidedText(rest, Qt::ElideRight, width - metrics.horizontalAdvance(kEllipsis))
                         + kEllipsis;
            lines.append(elided);
        } else {
            lines.append(text.mid(ranges[i].first, ranges[i].second).trimmed());
        }
    }
    return lines;
}

} // namespace

QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const int end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text.left(1);
}

GeneratedBookCover::GeneratedBookCover(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // A web font that finishes loading changes the glyphs: paint again.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { update(); });
}

quint32 GeneratedBookCover::titleHash(const QString &title)
{
    quint32 hash = 0x811C9DC5u;
    for (const QChar unit : title.trimmed())
        hash = (hash ^ unit.unicode()) * 16777619u;
    return hash;
}

int GeneratedBookCover::toneIndexFor(const QString &title)
{
    return static_cast<int>(titleHash(title) % 8u);
}

QColor GeneratedBookCover::toneFor(const QString &title)
{
    return QColor::fromRgba(kTones[toneIndexFor(title)]);
}

void GeneratedBookCover::setTitle(const QString &value)
{
    if (m_title == value)
        return;
    m_title = value;
    emit titleChanged();
    update();
}

void GeneratedBookCover::setAuthor(const QString &value)
{
    if (m_author == value)
        return;
    m_author = value;
    emit authorChanged();
    update();
}

void GeneratedBookCover::setBottomInset(double value)
{
    if (m_bottomInset == value)
        return;
    m_bottomInset = value;
    emit bottomInsetChanged();
    update();
}

void GeneratedBookCover::setRadius(double value)
{
    if (m_radius == value)
        return;
    m_radius = value;
    emit radiusChanged();
    update();
}

void GeneratedBookCover::setEink(bool value)
{
    if (m_eink == value)
        return;
    m_eink = value;
    emit einkChanged();
    update();
}

double GeneratedBookCover::authorTop(const QString &author, double w, double h, double bottomInset)
{
    const double a = w / 130;
    const double margin = std::max(bottomInset, 18 * a);
    if (author.trimmed().isEmpty())
        return h - margin;
    return h - margin - 8.5 * a * 1.2;
}

GeneratedBookCover::TitleLayout GeneratedBookCover::layoutTitle(const QString &title, double w, double h,
                                                                double authorTop)
{
    const double a = w / 130;
    struct Try {
        double size;
        int maxLines;
    };
    const std::array<Try, 3> tries = {Try{17 * a, 4}, Try{15 * a, 5}, Try{13.5 * a, 6}};
    TitleLayout result;
    for (size_t i = 0; i < tries.size(); ++i) {
        const auto &t = tries[i];
        const int allowed = std::clamp(
            static_cast<int>(std::floor((authorTop - 0.225 * h - 10 * a - 16 * a) / (t.size * 1.15))), 1,
            t.maxLines);
        bool cut = false;
        const QStringList lines =
            breakLines(title, titleFont(), std::max(0.0, w - 28 * a) * kRef / t.size, allowed, &cut);
        result = TitleLayout{t.size, lines, cut};
        if (!cut)
            break;
    }
    return result;
}

void GeneratedBookCover::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QString title = m_title.trimmed();
    const QString author = m_author.trimmed();
    const QColor ink = m_eink ? QColor(Qt::black) : QColor::fromRgba(kCream);
    const double a = w / 130;

    const QColor cloth = m_eink ? QColor(Qt::white) : toneFor(title);
    const double corner = std::min({m_radius, w / 2, h / 2});
    if (corner > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(cloth);
        painter->drawRoundedRect(QRectF(0, 0, w, h), corner, corner);
    } else {
        painter->fillRect(QRectF(0, 0, w, h), cloth);
    }

    const bool small = w < 72;
    const double inset = small ? std::clamp(0.075 * w, 2.0, 4.0) : 7 * a;
    const double radius = small ? 1 : 2 * a;
    QColor frameColor = m_eink ? QColor(Qt::black) : QColor::fromRgba(kGold);
    if (!m_eink)
        frameColor.setAlphaF(small ? 0.5 : 0.55);
    painter->setPen(QPen(frameColor, m_eink ? 1.0 : 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(inset, inset, w - 2 * inset, h - 2 * inset), radius, radius);

    if (small) {
        if (title.isEmpty())
            return;
        painter->setPen(ink);
        drawScaledText(painter, QRectF(0, 0, w, h), Qt::AlignCenter, firstGrapheme(title).toUpper(), titleFont(),
                       0.5 * w);
        return;
    }

    const double top = authorTop(author, w, h, m_bottomInset);
    if (!author.isEmpty()) {
        const QFont font = authorFont(author);
        const QFontMetricsF metrics(font);
        const double size = 8.5 * a;
        const double maxWidth = w - 24 * a;
        QString shown = author.toUpper();
        if (metrics.horizontalAdvance(shown) > maxWidth * kRef / size)
            shown = metrics.elidedText(shown, Qt::ElideRight, maxWidth * kRef / size);
        QColor authorInk = ink;
        authorInk.setAlphaF(m_eink ? 0.85 : 0.7);
        painter->setPen(authorInk);
        drawScaledText(painter, QRectF(12 * a, top, maxWidth, size * 1.2), Qt::AlignHCenter | Qt::AlignVCenter,
                       shown, font, size);
    }
    if (title.isEmpty())
        return;

    const TitleLayout layout = layoutTitle(title, w, h, top);
    const double lineHeight = layout.fontSize * 1.15;
    const double titleTop = 0.225 * h;
    painter->setPen(ink);
    for (int i = 0; i < layout.lines.size(); ++i)
        drawScaledText(painter, QRectF(0, titleTop + i * lineHeight, w, lineHeight),
                       Qt::AlignHCenter | Qt::AlignVCenter, layout.lines[i], titleFont(), layout.fontSize);
    const double titleBottom = titleTop + layout.lines.size() * lineHeight;

    QColor ruleColor = m_eink ? QColor(Qt::black) : QColor::fromRgba(kGold);
    if (!m_eink)
        ruleColor.setAlphaF(0.8);
    const double ruleWidth = 18 * a;
    painter->fillRect(QRectF((w - ruleWidth) / 2, titleBottom + 10 * a, ruleWidth, m_eink ? 1.0 : 0.5), ruleColor);
}
