#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>

// The rules the listening screens share, apart from any view: how a paragraph breaks into sentences, which
// paragraphs the player builds, how long is left, the labels of speeds and sleep timers, and where the
// player's pieces and popups go.
namespace TtsPlayerRules {

// Sentences of a paragraph (code units): a break after a terminator and its closers, before a plain space
// (full-width terminators need none), only once the piece is 30 units long; a short tail joins the last.
QStringList splitSentences(const QString &text);

// The paragraphs built at a time: all of up to 300, else 300 from a start that moves in steps of 100.
struct Window {
    int first = 0;
    int last = -1;
    bool operator==(const Window &) const = default;
};
Window paragraphWindow(int count, int current);

// The listening weight of a paragraph in words (CJK characters 0.55, Thai, Lao, Myanmar and Khmer 0.2).
double spokenWordWeight(const QString &text);
// The weights from each paragraph to the end: entry i is what is left from paragraph i (entry count is 0).
QList<double> wordsLeftTable(const QStringList &paragraphs);
// Whole minutes left at 165 words a minute times the rate (clamped to 0.25..4); 0 past the table.
int minutesLeft(const QList<double> &wordsLeft, int index, double rate);

// 1×, 1.25×, 0.5×: the rate to the hundredth, whole numbers without decimals.
QString speedLabel(double rate);
// Minutes (not wrapped at 60), a colon and two-digit seconds: 5:03, 75:00.
QString clockLabel(qint64 ms);
// The control bar's countdown: mm:ss, with "h:" in front from one hour on (04:07, 1:02:03).
QString countdownLabel(qint64 ms);
// The controls sheet's remaining time: m:ss, from one hour on h:mm:ss (0:45, 1:00:00).
QString remainingLabel(qint64 ms);
// "End of chapter" for 1, else "n chapters" / "n chapters left".
QString sleepChaptersChoice(int n);
QString sleepChaptersStatus(int n);

// The player's layout for the space it gets: narrow (one column) below 700 wide when not wider than high.
struct PlayerLayout {
    bool wide = false;
    double coverHeight = 0; // 0: no cover
    double sideWidth = 0;   // the wide layout's side column
};
PlayerLayout playerLayout(double width, double height);
// The wide layout's cover for the side column's height: clamp(h − 330, 0, 240), none under 90.
double sideCoverHeight(double sideHeight);
// The player's text scale for the environment's: followed up to 1.3; a scale that is not a positive number
// counts as none.
double playerTextScale(double environmentScale);
// A downward fling that closes the player.
bool closesOnFling(double velocityDown);

// Where an anchored popup's card goes: centred over the anchor, 8 above it, 12 inside the safe area.
QRectF abovePopupRect(const QSizeF &screen, const QMarginsF &insets, const QRectF &anchor, const QSizeF &card);
double abovePopupMaxWidth(double screenWidth, const QMarginsF &insets);

// The play symbol on the accent circle takes the reader background (true) or text colour (false).
bool playSymbolOnBackground(const QColor &accent, const QColor &background, const QColor &text);
double relativeLuminance(const QColor &color);

// The chapter sheet's first offset: the current chapter as the third 56-high row.
double chapterSheetOffset(int currentPosition);

} // namespace TtsPlayerRules
