#pragma once

#include "features/books/data/local_import_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// In-band navigation markers. The parsing stages only see strings, so anchors, links and picture positions
// travel inside the text as runs of Unicode noncharacters and are turned into offsets at the very end
// (extractNavMarkers / navTextBlock). Nothing outside the book readers ever sees one.
//
//   anchor      U+FDD0 ["*" when a note body] id U+FDD1
//   link open   U+FDD2 ["*" when a note reference] target U+FDD3
//   link close  U+FDD4
//   image       U+FDD5 decimal index U+FDD6
//
// Ids and targets are written with every whitespace character replaced by "%20" and are compared in that
// encoded form everywhere; U+FDD7..U+FDEF are never written and are removed with the others.

namespace navmark {
inline constexpr char16_t kAnchorOpen = 0xFDD0;
inline constexpr char16_t kAnchorEnd = 0xFDD1;
inline constexpr char16_t kLinkOpen = 0xFDD2;
inline constexpr char16_t kLinkOpenEnd = 0xFDD3;
inline constexpr char16_t kLinkClose = 0xFDD4;
inline constexpr char16_t kImageOpen = 0xFDD5;
inline constexpr char16_t kImageEnd = 0xFDD6;

inline bool isNonCharacter(char16_t c) { return c >= 0xFDD0 && c <= 0xFDEF; }
// The whitespace class of the readers' patterns (`\s`): ASCII blanks plus the Unicode space separators,
// line and paragraph separators and U+FEFF.
bool isSpace(char16_t c);
// Every run of such whitespace as one space (the ends are kept).
QString collapseSpaces(QStringView text);
QString trimmed(const QString &s);  // trims exactly that class
}  // namespace navmark

struct NavMarkedText
{
    QString text;
    QList<LocalImportAnchor> anchors;
    QList<LocalImportLink> links;  // sorted by start
};

struct MarkedPiece
{
    QString anchors;           // anchor markers carried onto an image piece
    std::optional<int> image;  // index, -1 when unparsable; set for image pieces
    std::optional<QString> text;
};

QString navAnchorMarker(const QString &id, bool isNote = false);
QString navLinkOpenMarker(const QString &target, bool isNoteRef = false);
QString navImageMarker(int index);
// mapIndex gets the old index (-1 when the digits are empty or unparsable) and returns the new one, or
// nullopt to delete the marker.
QString remapImageMarkers(const QString &text, const std::function<std::optional<int>(int)> &mapIndex);

bool hasNavMarkers(const QString &text);
QString stripNavMarkers(const QString &text);     // whole markers only; stray characters stay
QString stripNonCharacters(const QString &text);  // every U+FDD0..U+FDEF
QString anchorMarkersOf(const QString &text);

QString collapseMarkedParagraph(QStringView paragraph);
inline QString collapseMarkedParagraph(const QString &paragraph) { return collapseMarkedParagraph(QStringView(paragraph)); }
QString joinMarkedParagraphs(const QStringList &paragraphs, const QString &separator = QStringLiteral("\n\n"));
QList<MarkedPiece> splitAtImageMarkers(const QString &text);
QList<QStringList> markedParagraphsFor(const QList<QStringList> &sections, const QStringList &plain,
                                       const QStringList &marked);

NavMarkedText extractNavMarkers(const QString &text);
LocalImportBlock navTextBlock(const QString &text);
