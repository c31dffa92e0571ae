#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The pause after a flash, weakest first; comparisons use this order.
enum class RsvpBreak { none, clause, sentence, paragraph };
QString toString(RsvpBreak kind);

// One flash. Offsets are UTF-16 code units of the chapter text; a cut piece of a long word shows an added "-"
// that is not in the chapter (its text is one longer than end - start).
struct RsvpToken {
    int paragraph = 0;
    int start = 0;
    int end = 0;
    QString text;
    int pivotStart = 0;
    int pivotEnd = 0;
    RsvpBreak breakKind = RsvpBreak::none;
    double weight = 1.0;
    int wordCount = 1;
    bool isImage = false;
    bool operator==(const RsvpToken &) const = default;
};

struct RsvpParagraph {
    QString text;
    int start = 0;
    int firstToken = 0;
    int tokenCount = 1;
    bool rtl = false;
    bool isImage = false;
    bool operator==(const RsvpParagraph &) const = default;
};

// A chapter cut into flashes; immutable once built (only the two suffix tables fill in at first use, on the
// thread that reads the document). Copies share their lists.
class RsvpDocument
{
public:
    // The empty document: no paragraphs, no tokens, mean weight 1.0.
    RsvpDocument() = default;
    // Pure; `chunk` words per flash (1 or less is one word).
    static RsvpDocument build(const QString &text, int chunk);

    const QList<RsvpParagraph> &paragraphs() const { return m_paragraphs; }
    const QList<RsvpToken> &tokens() const { return m_tokens; }
    int size() const { return int(m_tokens.size()); }
    bool isEmpty() const { return m_tokens.isEmpty(); }
    double meanWeight() const { return m_meanWeight; }

    int firstTokenOf(int paragraph) const;
    // The first token ending after the offset; the last token when none does; 0 without tokens.
    int tokenAtOffset(int offset) const;
    // Code units of text paragraphs (images not counted).
    int textChars() const;

    // Sentence navigation; these expect at least one token.
    int sentenceStart(int t) const;
    int sentenceEnd(int t) const;
    int nextSentence(int t) const { return sentenceEnd(t) + 1; }
    int previousSentence(int t) const;
    // Back to the start of the clause, at most six tokens.
    int resumeFrom(int t) const;

    // Sum of the weights / number of images of tokens t..n-1.
    double weightFrom(int t) const;
    int imagesFrom(int t) const;

private:
    RsvpDocument(QList<RsvpParagraph> paragraphs, QList<RsvpToken> tokens, double meanWeight);
    static QList<int> sentenceStarts(const QList<RsvpToken> &tokens);
    void fillSuffixTables() const;

    QList<RsvpParagraph> m_paragraphs;
    QList<RsvpToken> m_tokens;
    double m_meanWeight = 1.0;
    QList<int> m_starts;
    mutable std::optional<QList<double>> m_suffixWeight;
    mutable QList<int> m_suffixImages;
};

// False when at least a third of the letters in the first 4000 code units are Thai, Lao, Khmer or Myanmar.
bool rsvpSupportsText(const QString &text);

// The language code a chapter's text is written in, when one is recognised. Inert until the speech area's
// language detection is installed; speed reading only asks whether it is "vi".
using RsvpLanguageDetector = std::function<std::optional<QString>(const QString &text)>;
void setRsvpLanguageDetector(RsvpLanguageDetector detector);
// Words per flash: a setting of 1..3 as it stands (clamped), 0 (automatic) two for Vietnamese, else one.
int rsvpEffectiveChunk(int setting, const QString &text);

// Texts of this many code units or more are cut on a worker thread.
inline constexpr int kRsvpWorkerThreshold = 40000;
// The document of a chapter text; long texts are built on a one-shot worker that gets copies of its inputs.
QCoro::Task<RsvpDocument> buildRsvpDocument(QString text, int chunk);

// Builds documents for the text currently shown. Each request supersedes the earlier ones: a document that
// arrives for a text no longer shown, or after cancel() or destruction, is dropped without calling back.
class RsvpDocumentRequests
{
public:
    RsvpDocumentRequests() : m_generation(std::make_shared<quint64>(0)) {}
    ~RsvpDocumentRequests() { cancel(); }
    RsvpDocumentRequests(const RsvpDocumentRequests &) = delete;
    RsvpDocumentRequests &operator=(const RsvpDocumentRequests &) = delete;

    void request(QString text, int chunk, std::function<void(RsvpDocument)> arrived);
    void cancel() { ++*m_generation; }

private:
    std::shared_ptr<quint64> m_generation;
};
