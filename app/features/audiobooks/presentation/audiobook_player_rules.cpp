/*
 * Pure layout and text rules for the audiobook player, with no state and no calls into the
 * controller. The two label functions round before they compare or print, and the geometry
 * functions clamp their results so that small windows still give usable values.
 * audiobookPlayerLayout relies on audiobookWideCoverSide for the cover of the wide form.
 */
#include "features/audiobooks/presentation/audiobook_player_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

QString formatAudioDuration(qint64 ms)
{
    // Milliseconds are cut off, not rounded: 3725999 gives 3725 seconds, shown as "1:02:05".
    const qint64 seconds = std::llabs(ms / 1000);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h == 0)
        return QString::number(m) + u':' + ss;
    return QString::number(h) + u':' + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + u':' + ss;
}

QString audiobookSpeedLabel(double speed)
{
    // Rounding to whole hundredths first hides floating-point noise, so 1.2500001 still prints as
    // 1.25.
    const qint64 hundredths = std::llround(speed * 100.0);
    QString text;
    if (hundredths % 100 == 0)
        text = QString::number(hundredths / 100);
    else
        text = QString::number(double(hundredths) / 100.0, 'g', 15);
    return text + QChar(0x00D7);
}

bool audiobookSpeedChanged(double speed)
{
    return std::llround(speed * 100.0) != 100;
}

AudiobookPlayerLayout audiobookPlayerLayout(double width, double height, int chapterCount)
{
    AudiobookPlayerLayout layout;
    layout.wide = width >= 700 || width > height;
    if (layout.wide) {
        // The panel takes 44% of the width until it reaches 440 at a width of 1000.
        layout.panelWidth = std::min(0.44 * width, 440.0);
        // The top bar takes 16 + 48.
        layout.coverSide = audiobookWideCoverSide(height - 64);
        layout.chapterList = true;
        return layout;
    }
    // A single chapter needs no list, which leaves room for a larger cover: at height 800 it is
    // 336 with one chapter and 176 with several. Below 560 the cover stays 0.
    layout.chapterList = chapterCount >= 2;
    if (height >= 560)
        layout.coverSide = chapterCount < 2 ? std::clamp(0.42 * height, 120.0, 340.0)
                                            : std::clamp(0.22 * height, 96.0, 200.0);
    return layout;
}

double audiobookWideCoverSide(double panelHeight)
{
    // 330 of the height is kept for the controls: a panel of 400 leaves 70, so no cover, while 420
    // leaves 90 and shows one.
    const double side = std::clamp(panelHeight - 330, 0.0, 240.0);
    return side >= 90 ? side : 0;
}

bool audiobookDragDismisses(double velocityY)
{
    return velocityY > 250;
}

QRectF audiobookPopupRect(const QRectF &anchor, const QSizeF &card, const QSizeF &screen, const QMarginsF &padding)
{
    const double maxWidth = std::min(screen.width() - padding.left() - padding.right() - 24, 300.0);
    const double maxHeight = screen.height() - padding.top() - padding.bottom() - 24;
    const double w = std::max(0.0, std::min(card.width(), maxWidth));
    const double h = std::max(0.0, std::min(card.height(), maxHeight));
    // std::clamp needs its upper bound to be no less than the lower one. The inner std::max
    // ensures that on a narrow screen, where the card then sits at the left margin; top works the
    // same way.
    const double left = std::clamp(anchor.center().x() - w / 2, padding.left() + 12,
                                   std::max(padding.left() + 12, screen.width() - padding.right() - w - 12));
    const double top = std::clamp(anchor.top() - 8 - h, padding.top() + 12,
                                  std::max(padding.top() + 12, screen.height() - padding.bottom() - h - 12));
    return {left, top, w, h};
}

double audiobookChapterScroll(int current, double rowHeight)
{
    // Rows 0 to 2 give offset 0; row 5 with rows of 48 gives 144.
    return std::max(current - 2, 0) * rowHeight;
}
