/*
 * Turns bytes of unknown encoding into text plus the name of the encoding chosen. decodeText tries
 * candidates in a fixed order and returns at the first that fits: byte order marks, error-free
 * UTF-8, then legacy encodings whose decoded text is scored for the script it should contain, with
 * windows-1252 as the catch-all. No state is kept between calls.
 */
#include "features/books/data/text_decoding.h"

#include <QList>
#include <QStringDecoder>

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Indexed by byte minus 0x80: byte 0x85 gives U+2026. The unassigned 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D keep their own value here.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct ConverterCloser
{
    void operator()(UConverter *c) const { ucnv_close(c); }
};

// Every invalid or unmapped sequence becomes exactly U+FFFD (ICU's own substitute may be U+001A).
void replaceWithFffd(const void *, UConverterToUnicodeArgs *args, const char *, int32_t, UConverterCallbackReason reason,
                     UErrorCode *err)
{
    // Larger reasons are reset, close and clone notices, not conversion errors, so nothing may be
    // written for them.
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar kReplacement[] = {0xFFFD};
    *err = U_ZERO_ERROR;
    // With the error cleared, ICU carries on after the bad sequence; left set, it would end the
    // whole conversion.
    ucnv_cbToUWriteUChars(args, kReplacement, 1, 0, err);
}

// Decodes with an ICU converter; `strict` stops at the first invalid or unmapped sequence (nullopt),
// otherwise each becomes U+FFFD.
std::optional<QString> icuDecode(const char *name, QByteArrayView bytes, bool strict)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return std::nullopt;
    if (strict) {
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setToUCallBack(conv.get(), replaceWithFffd, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    QString out;
    out.resize(bytes.size() + 16);  // these converters never produce more code units than bytes, plus flush
    UChar *target = reinterpret_cast<UChar *>(out.data());
    UChar *targetLimit = target + out.size();
    const char *source = bytes.data();
    const char *sourceLimit = source + bytes.size();
    // The flush flag marks this as the whole input, so a multi-byte sequence cut off at the end
    // counts as invalid instead of waiting for more bytes.
    ucnv_toUnicode(conv.get(), &target, targetLimit, &source, sourceLimit, nullptr, true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(target - reinterpret_cast<UChar *>(out.data()));
    return out;
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // An odd last byte is dropped: 5 bytes give 2 units.
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < units; ++i) {
        const quint8 a = quint8(bytes[2 * i]), b = quint8(bytes[2 * i + 1]);
        d[i] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return out;
}

// Characters that say nothing about the script and stay out of the score's denominator. Digits are
// not among them, so they count as letters that miss, as Latin letters do.
bool isNeutral(char16_t c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40)
        || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E) || (c >= 0x2000 && c <= 0x206F)
        || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20);
}

// One byte from this list rules the encoding out, however ICU would map it.
std::optional<QString> decodeWindows1258Strict(QByteArrayView bytes)
{
    for (char c : bytes) {
        switch (quint8(c)) {
        case 0x7F: case 0x81: case 0x8A: case 0x8D: case 0x8E: case 0x8F: case 0x90: case 0x9A: case 0x9D:
        case 0x9E: return std::nullopt;
        default: break;
        }
    }
    return icuDecode("windows-1258", bytes, true);
}

// Unlike decodeWindows1252, turns 0x7F and the five unassigned bytes into U+FFFD. One byte gives
// one unit, so it has no failure result.
QString decodeWindows1252Replacing(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        if (b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            d[i] = 0xFFFD;
        else
            d[i] = (b >= 0x80 && b <= 0x9F) ? kWin1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

}  // namespace

bool isKana(char16_t c) { return c >= 0x3040 && c <= 0x30FF; }
bool isHangul(char16_t c) { return c >= 0xAC00 && c <= 0xD7AF; }
bool isCjkLetter(char16_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Share of letters that belong to the script, less four hits for each bad character (U+FFFD,
// private use, stray control). With 10 letters, 9 of them hits, and 1 bad character the score is
// (9 - 4) / 10 = 0.5. It can go below zero; text without letters scores 0.
double scriptScore(const QString &text, bool (*isScript)(char16_t))
{
    qint64 letters = 0, hits = 0, bad = 0;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF) || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)) {
            ++bad;
            continue;
        }
        if (isNeutral(c))
            continue;
        ++letters;
        if (isScript(c))
            ++hits;
    }
    return letters == 0 ? 0.0 : double(hits - 4 * bad) / double(letters);
}

// Unaccented Latin letters count in the denominator, so even real Vietnamese scores low: 5 hits in
// 100 letters give 0.05.
double vietnameseScore(const QString &text)
{
    static const char32_t kLetters[] = {0x0103, 0x0102, 0x00E2, 0x00C2, 0x0111, 0x0110, 0x00EA,
                                        0x00CA, 0x00F4, 0x00D4, 0x01A1, 0x01A0, 0x01B0, 0x01AF};
    qint64 letters = 0, hits = 0;
    for (char32_t cp : text.toUcs4()) {
        if (cp < 0x41 || (cp >= 0x7B && cp <= 0xBF))
            continue;
        ++letters;
        // The second range takes in combining tone marks, which windows-1258 stores as separate
        // characters after the vowel.
        bool hit = (cp >= 0x1EA0 && cp <= 0x1EF9) || (cp >= 0x0300 && cp <= 0x0323);
        for (char32_t l : kLetters)
            hit = hit || cp == l;
        if (hit)
            ++hits;
    }
    return letters == 0 ? 0.0 : double(hits) / double(letters);
}

QString decodeUtf8Lenient(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        d[i] = (b >= 0x80 && b <= 0x9F) ? kWin1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

QString normalizeNfc(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    // A read-only alias of the QString's buffer, not a copy, so text must outlive source.
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    if (nfc->isNormalized(source, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar *>(result.getBuffer()), result.length());
}

DecodedText decodeText(QByteArrayView bytes)
{
    if (bytes.size() > 2 && bytes.startsWith("\xEF\xBB\xBF"))
        return {decodeUtf8Lenient(bytes.sliced(3)), QStringLiteral("utf-8")};
    if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE"))
        return {decodeUtf16(bytes.sliced(2), false), QStringLiteral("utf-16le")};
    if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF"))
        return {decodeUtf16(bytes.sliced(2), true), QStringLiteral("utf-16be")};

    // Stateless makes a sequence cut off at the end an error instead of state kept for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs lazily, when the result becomes a QString, so hasError is meaningful
    // only after this line.
    QString strict = utf8.decode(bytes);
    if (!utf8.hasError())
        return {strict, QStringLiteral("utf-8")};
    strict.clear();

    if (auto sjis = icuDecode("Shift_JIS", bytes, true); sjis && scriptScore(*sjis, isKana) >= 0.2)
        return {*sjis, QStringLiteral("shift_jis")};
    // Decoded leniently, so a few damaged bytes do not rule Korean out; each U+FFFD costs four
    // hits in the score.
    if (auto euckr = icuDecode("EUC-KR", bytes, false); euckr && scriptScore(*euckr, isHangul) >= 0.5)
        return {*euckr, QStringLiteral("euc-kr")};
    // Must follow the Korean test: the byte pairs of EUC-KR Hangul are also valid GBK ideographs
    // and would pass this score.
    if (auto gbk = icuDecode("GBK", bytes, true); gbk && scriptScore(*gbk, isCjkLetter) >= 0.55)
        return {*gbk, QStringLiteral("gbk")};
    if (auto vn = decodeWindows1258Strict(bytes); vn && vietnameseScore(*vn) >= 0.04)
        return {*vn, QStringLiteral("windows-1258")};
    return {decodeWindows1252Replacing(bytes), QStringLiteral("windows-1252")};
}
