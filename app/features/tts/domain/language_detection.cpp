/*
 * Takes a text to a language code and a score in two passes over the same decoded opening. The
 * first counts letters per script and answers when a script other than Latin stands out. The
 * second runs when the first returned nothing, and looks for Vietnamese letters, then for hits in
 * short word lists. A pass returns nullopt when its thresholds are missed, so callers must expect
 * no answer even for a long text. The lookup tables are function-local statics, built on first use
 * and only read afterwards.
 */
#include "features/tts/domain/language_detection.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

// The values index the counts array in detectScript and scriptCount gives its size, so scriptCount
// must stay last. A new script also needs a range in scriptOf, and an entry in the order table
// before it can win the vote.
enum Script { hangul, kana, han, thai, cyrillic, arabic, devanagari, greek, hebrew, latin, scriptCount };

// Digits, spaces, punctuation and scripts without a range here give -1, which callers test before
// using the value as an index.
int scriptOf(char32_t c)
{
    if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F))
        return hangul;
    if (c >= 0x3040 && c <= 0x30FF)
        return kana;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF))
        return han;
    if (c >= 0x0E00 && c <= 0x0E7F)
        return thai;
    if (c >= 0x0400 && c <= 0x04FF)
        return cyrillic;
    if (c >= 0x0600 && c <= 0x06FF)
        return arabic;
    if (c >= 0x0900 && c <= 0x097F)
        return devanagari;
    if (c >= 0x0370 && c <= 0x03FF)
        return greek;
    if (c >= 0x0590 && c <= 0x05FF)
        return hebrew;
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF))
        return latin;
    return -1;
}

std::optional<DetectedLanguage> detectScript(const QString &text, const QList<uint> &codePoints)
{
    std::array<int, scriptCount> counts{};
    int total = 0;
    for (uint c : codePoints) {
        const int script = scriptOf(c);
        if (script < 0 || c > 0xFFFF)
            continue;
        ++counts[size_t(script)];
        // Latin letters count towards the total too, so the shares below are fractions of all
        // recognised letters, not of all characters.
        ++total;
    }
    if (total == 0)
        return std::nullopt;
    // Japanese is settled before the vote, where its han would count for Chinese. With 30 han, 20
    // kana and 50 Latin letters the shares are 0.5 and 0.2, giving "ja" at 0.50. With 99 han and 1
    // kana the kana share is 0.01, so the vote decides and gives "zh".
    const double hanKana = double(counts[han] + counts[kana]) / total;
    if (hanKana >= 0.15 && double(counts[kana]) / total >= 0.02)
        return DetectedLanguage{QStringLiteral("ja"), hanKana};
    static const std::array<std::pair<Script, const char *>, 8> order = {
        {{hangul, "ko"}, {han, "zh"}, {thai, "th"}, {cyrillic, "ru"}, {arabic, "ar"}, {devanagari, "hi"}, {greek, "el"}, {hebrew, "he"}}};
    int best = 0;
    const char *code = nullptr;
    // The comparison is strict, so on equal counts the script listed earlier wins.
    for (const auto &[script, name] : order) {
        if (counts[size_t(script)] > best) {
            best = counts[size_t(script)];
            code = name;
        }
    }
    if (best == 0)
        return std::nullopt;
    const double share = double(best) / total;
    // A script that does not outnumber Latin is treated as quotation inside a Latin text: 30
    // Cyrillic against 30 Latin letters returns nothing here and leaves the text to detectLatin.
    if (share < 0.15 || counts[latin] >= best)
        return std::nullopt;
    QString result = QString::fromLatin1(code);
    // Cyrillic counts as Russian until one letter from this set turns up; a single occurrence is
    // enough for "uk".
    if (result == QLatin1String("ru")) {
        static const QString ukrainian = QStringLiteral("іїєґІЇЄҐ");
        for (QChar c : text)
            if (ukrainian.contains(c))
                return DetectedLanguage{QStringLiteral("uk"), share};
    }
    return DetectedLanguage{result, share};
}

std::optional<DetectedLanguage> detectLatin(const QString &text, const QList<uint> &codePoints)
{
    static const QSet<uint> marked = {0x103, 0x102, 0xE2, 0xC2, 0x111, 0x110, 0xEA, 0xCA, 0xF4, 0xD4, 0x1A1, 0x1A0, 0x1B0, 0x1AF};
    int letters = 0, vietnamese = 0;
    for (uint c : codePoints) {
        if (c > 0xFFFF || scriptOf(c) != latin)
            continue;
        ++letters;
        if ((c >= 0x1E00 && c <= 0x1EFF) || marked.contains(c))
            ++vietnamese;
    }
    // The 24-letter minimum keeps one or two marked letters in a short text from deciding. The
    // score is the share plus 0.5, so 5 marked letters in 100 give 0.55; it is not on the same
    // scale as the word score below.
    if (letters >= 24 && double(vietnamese) / letters >= 0.02)
        return DetectedLanguage{QStringLiteral("vi"), std::clamp(double(vietnamese) / letters, 0.0, 1.0) + 0.5};

    static const QRegularExpression split(QStringLiteral("[^a-z\\x{E0}-\\x{F6}\\x{F8}-\\x{FF}\\x{153}\\x{E6}]+"));
    QStringList pieces;
    // One-letter pieces are dropped, and both the minimum of eight and the final score count only
    // the pieces that remain.
    for (const QString &piece : text.toLower().split(split))
        if (piece.size() >= 2)
            pieces.append(piece);
    if (pieces.size() < 8)
        return std::nullopt;
    static const QList<std::pair<QString, QSet<QString>>> words = {
        {"en", {"the", "and", "was", "that", "with", "his", "her", "they", "have", "from", "this", "what", "about", "would", "there", "their", "been"}},
        {"es", {"que", "los", "las", "del", "por", "con", "para", "como", "pero", "esta", "todo", "cuando", "sus", "muy", "sobre", "porque"}},
        {"pt", {"que", "não", "uma", "com", "para", "como", "mais", "seu", "sua", "isso", "você", "ele", "ela", "está", "quando", "também"}},
        {"fr", {"les", "des", "une", "que", "pas", "pour", "dans", "qui", "sur", "avec", "elle", "plus", "mais", "tout", "était", "comme"}},
        {"de", {"der", "die", "das", "und", "nicht", "ist", "ein", "eine", "sich", "mit", "auf", "für", "auch", "aber", "war", "noch", "sie"}},
        {"it", {"che", "non", "per", "una", "con", "sono", "come", "più", "ma", "suo", "sua", "questo", "quando", "anche", "della", "gli"}},
        {"id", {"yang", "dan", "itu", "ini", "dengan", "untuk", "tidak", "dari", "akan", "pada", "dia", "saya", "sudah", "bisa", "juga", "karena"}},
        {"nl", {"het", "een", "van", "niet", "dat", "zijn", "maar", "voor", "met", "aan", "hij", "zij", "ook", "werd", "naar", "toen"}},
        {"pl", {"nie", "jest", "się", "że", "jak", "ale", "tego", "przez", "przy", "oraz", "tylko", "jeszcze", "było", "jego", "kiedy"}},
        {"tr", {"bir", "için", "daha", "çok", "gibi", "kadar", "sonra", "ama", "değil", "onun", "olarak", "şey", "zaman", "oldu"}},
    };
    // Languages in the order they first scored, with their counts.
    QList<std::pair<QString, int>> scored;
    for (const QString &piece : pieces) {
        // There is no break after a hit, because lists overlap: "que" adds one to Spanish,
        // Portuguese and French alike, and the words they do not share have to separate them.
        for (const auto &[code, set] : words) {
            if (!set.contains(piece))
                continue;
            auto it = std::find_if(scored.begin(), scored.end(), [&](const auto &e) { return e.first == code; });
            if (it == scored.end())
                scored.append({code, 1});
            else
                ++it->second;
        }
    }
    if (scored.isEmpty())
        return std::nullopt;
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    const int top = scored[0].second;
    const int second = scored.size() > 1 ? scored[1].second : 0;
    // The winner needs at least four hits and one and a half times the runner-up. 6 against 4
    // passes, 5 against 4 does not, and a tie never does. 6 hits among 30 pieces score 0.20.
    if (top < 4 || top < 1.5 * second)
        return std::nullopt;
    return DetectedLanguage{scored[0].first, std::clamp(double(top) / pieces.size(), 0.0, 1.0)};
}

} // namespace

std::optional<DetectedLanguage> detectTextLanguage(const QString &text)
{
    const QString head = text.left(2000);
    if (head.trimmed().size() < 24)
        return std::nullopt;
    // Decoding joins surrogate pairs, so each entry is a whole character rather than a code unit.
    const QList<uint> codePoints = head.toUcs4();
    if (std::optional<DetectedLanguage> script = detectScript(head, codePoints))
        return script;
    return detectLatin(head, codePoints);
}
