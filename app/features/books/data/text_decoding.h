#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

struct DecodedText
{
    QString text;
    QString encoding;  // "utf-8", "utf-16le", "utf-16be", "shift_jis", "euc-kr", "gbk", "windows-1258",
                       // "windows-1252"
    bool operator==(const DecodedText &) const = default;
};

// Byte-order mark, then strict UTF-8, then the legacy candidates in a fixed order, each accepted when the
// decoded text is plausible enough for its script; windows-1252 is the last resort. Never fails.
DecodedText decodeText(QByteArrayView bytes);

// UTF-8 with malformed sequences replaced by U+FFFD.
QString decodeUtf8Lenient(QByteArrayView bytes);
// windows-1252 as the WHATWG Encoding Standard defines it (every byte maps to a code point).
QString decodeWindows1252(QByteArrayView bytes);
// Unicode NFC.
QString normalizeNfc(const QString &text);

// Exposed for tests.
double scriptScore(const QString &text, bool (*isScript)(char16_t));
double vietnameseScore(const QString &text);
bool isKana(char16_t c);
bool isHangul(char16_t c);
bool isCjkLetter(char16_t c);
