/*
 * Decides who speaks each quote of a segmented chapter. attributeChapter walks the paragraphs in
 * order and lets Attributor::speakerIn search the narration for a name or pronoun near a speech
 * verb. Failing that, it tries an unclosed quote carried over, the turn-taking of recent speakers
 * and the pronoun's gender. This guess serves only quotes that have neither a user override nor an
 * AI answer. A new name joins the cast at once and can be recognised from then on, so results
 * depend on the order of paragraphs.
 */
#include "features/tts/domain/multi_voice/speaker_attributor.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <variant>

namespace {

const QStringList &englishVerbs()
{
    static const QStringList list = {
        QStringLiteral("said"), QStringLiteral("says"), QStringLiteral("asked"), QStringLiteral("asks"),
        QStringLiteral("replied"), QStringLiteral("replies"), QStringLiteral("answered"), QStringLiteral("shouted"),
        QStringLiteral("yelled"), QStringLiteral("cried"), QStringLiteral("whispered"), QStringLiteral("murmured"),
        QStringLiteral("muttered"), QStringLiteral("called"), QStringLiteral("added"), QStringLiteral("continued"),
        QStringLiteral("explained"), QStringLiteral("snapped"), QStringLiteral("growled"), QStringLiteral("laughed"),
        QStringLiteral("sighed"), QStringLiteral("demanded"), QStringLiteral("exclaimed"), QStringLiteral("roared"),
        QStringLiteral("retorted"), QStringLiteral("interrupted"), QStringLiteral("declared"),
        QStringLiteral("insisted"), QStringLiteral("admitted"), QStringLiteral("agreed"), QStringLiteral("warned"),
        QStringLiteral("whimpered"), QStringLiteral("hissed"), QStringLiteral("grunted"), QStringLiteral("chuckled"),
        QStringLiteral("sneered"), QStringLiteral("stated"), QStringLiteral("spoke"), QStringLiteral("responded"),
        QStringLiteral("begged"), QStringLiteral("pleaded"), QStringLiteral("screamed"), QStringLiteral("barked"),
    };
    return list;
}

// Each phrase split into its words; written precomposed.
const QList<QStringList> &vietnamesePhrases()
{
    // Normalised to the same composed form as the text in speakerIn; otherwise an accented word
    // could look alike and still compare as different.
    static const QList<QStringList> list = [] {
        const QStringList phrases = {
            QStringLiteral("nói"), QStringLiteral("hỏi"), QStringLiteral("đáp"), QStringLiteral("trả lời"),
            QStringLiteral("quát"), QStringLiteral("hét"), QStringLiteral("gào"), QStringLiteral("thì thầm"),
            QStringLiteral("lẩm bẩm"), QStringLiteral("cười"), QStringLiteral("cười nói"), QStringLiteral("lên tiếng"),
            QStringLiteral("mở miệng"), QStringLiteral("nhẹ giọng"), QStringLiteral("lạnh lùng nói"),
            QStringLiteral("thở dài"), QStringLiteral("gầm"), QStringLiteral("gắt"), QStringLiteral("kêu"),
            QStringLiteral("thốt"), QStringLiteral("nhắc"), QStringLiteral("giải thích"), QStringLiteral("tiếp lời"),
            QStringLiteral("ngắt lời"), QStringLiteral("đáp lời"), QStringLiteral("hừ"), QStringLiteral("khẽ nói"),
            QStringLiteral("cất tiếng"), QStringLiteral("gọi"), QStringLiteral("bảo"), QStringLiteral("than"),
            QStringLiteral("cảm thán"), QStringLiteral("trầm giọng"),
        };
        QList<QStringList> out;
        for (const QString &p : phrases)
            out << p.normalized(QString::NormalizationForm_C).split(u' ');
        return out;
    }();
    return list;
}

// speakerIn tries these in list order and moves on when no name stands right before the verb. In
// 张三低声道 the entry 道 has 低声 before it and fails; the later 低声道 then finds 张三.
const QStringList &chineseVerbs()
{
    static const QStringList list = {
        QStringLiteral("说道"), QStringLiteral("笑道"), QStringLiteral("问道"), QStringLiteral("喝道"),
        QStringLiteral("怒道"), QStringLiteral("叹道"), QStringLiteral("答道"), QStringLiteral("喊道"),
        QStringLiteral("冷笑道"), QStringLiteral("说"), QStringLiteral("道"), QStringLiteral("问"),
        QStringLiteral("笑"), QStringLiteral("喊"), QStringLiteral("叫道"), QStringLiteral("低声道"),
        QStringLiteral("淡淡道"),
    };
    return list;
}

// "u" marks a pronoun that tells no gender. The keys are lower case and composed, as the words
// looked up are.
const QHash<QString, QString> &pronounGenders()
{
    static const QHash<QString, QString> map = [] {
        const QList<std::pair<const char16_t *, const char *>> pairs = {
            {u"he", "m"}, {u"she", "f"}, {u"hắn", "m"}, {u"gã", "m"}, {u"lão", "m"}, {u"ông", "m"},
            {u"anh", "m"}, {u"chàng", "m"}, {u"cậu", "m"}, {u"y", "m"}, {u"nàng", "f"}, {u"cô", "f"},
            {u"bà", "f"}, {u"mụ", "f"}, {u"thị", "f"}, {u"ả", "f"}, {u"chị", "f"}, {u"em", "u"},
            {u"nó", "u"}, {u"họ", "u"}, {u"他", "m"}, {u"她", "f"},
        };
        QHash<QString, QString> out;
        for (const auto &[word, gender] : pairs)
            out.insert(QString::fromUtf16(word).normalized(QString::NormalizationForm_C), QString::fromLatin1(gender));
        return out;
    }();
    return map;
}

// Words that may be capitalised at the start of a sentence without being names. They end a run in
// capitalisedRun, so "Then Anna said" yields "Anna".
const QSet<QString> &nonNameWords()
{
    static const QSet<QString> set = [] {
        const QStringList words = QStringLiteral(
            "the a an he she it they we i you then but and so his her their its this that there when while after "
            "before as if what who why how yes no oh ah well now still even just hắn nàng cô anh gã lão ông bà y "
            "nó họ ta tôi ngươi chàng cậu mụ thị ả chị em người một hai cả mọi những các này kia đó sau trước khi "
            "lúc rồi thế vậy nhưng và thì là nếu đây ai gì sao không vâng dạ")
                                      .split(u' ');
        QSet<QString> out;
        for (const QString &w : words)
            out.insert(w.normalized(QString::NormalizationForm_C));
        return out;
    }();
    return set;
}

// Combining marks and apostrophes belong to a word, so "O'Brien" counts as one; digits do not.
const QRegularExpression &wordRe()
{
    static const QRegularExpression re(QStringLiteral("[\\p{L}\\p{M}'\\x{2019}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Used to check that a name found in the text is not part of a longer word. Marks count, so a
// match cannot end between a letter and its accent.
bool isNameUnit(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// Rarer Han characters take two code units, so surrogate pairs are joined before the script is
// looked up.
bool containsHan(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::script(cp) == QChar::Script_Han)
            return true;
    }
    return false;
}

// The offsets refer to the normalised copy made in speakerIn, not to the paragraph.
struct Word {
    QString text;
    QString lower;
    int start = 0;
    int end = 0;
};

// A known character, a new name, or a gender from a pronoun.
struct Found {
    // At most one of the three is set; with none set the narration named nobody.
    std::optional<CastEntry> entry;
    std::optional<QString> name;
    std::optional<QString> gender;
};

// The cast as known so far in one chapter. m_cast, m_byId and m_index describe the same entries
// and must change together, as addNew does; m_newCast repeats just those added here.
class Attributor
{
public:
    explicit Attributor(const QList<CastEntry> &known) : m_cast(known)
    {
        for (const CastEntry &e : m_cast)
            m_byId.insert(e.id, e);
        rebuildIndex();
    }

    QList<CastEntry> m_cast;
    QHash<QString, CastEntry> m_byId;
    QList<CastEntry> m_newCast;
    QList<std::pair<QString, int>> m_index; // lower-cased name, cast position

    // The index stores positions in m_cast and has to be rebuilt whenever the cast grows. Names
    // shorter than two characters are left out, as they would turn up by chance.
    void rebuildIndex()
    {
        m_index.clear();
        for (int i = 0; i < m_cast.size(); ++i)
            for (const QString &n : m_cast[i].names())
                if (n.trimmed().size() >= 2)
                    m_index.append({n.toLower(), i});
        // Longer names come first, so "Anna Lee" is tried before "Anna" and wins when both fit
        // equally well; equal lengths keep cast order.
        std::stable_sort(m_index.begin(), m_index.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    }

    // Compares whole names without regard to case, including the one-character names that m_index
    // leaves out.
    std::optional<CastEntry> lookupName(const QString &name) const
    {
        const QString lower = name.toLower();
        for (const CastEntry &e : m_cast)
            for (const QString &n : e.names())
                if (n.toLower() == lower)
                    return e;
        return std::nullopt;
    }

    QString addNew(const QString &name)
    {
        // Different names can give the same id, as "Anna Lee" and "Anna-Lee" both give anna_lee;
        // the second becomes anna_lee_2, the next anna_lee_3.
        const QString base = castIdFor(name);
        QString id = base;
        for (int n = 2; m_byId.contains(id); ++n)
            id = base + u'_' + QString::number(n);
        CastEntry entry{id, name, {}, QStringLiteral("u")};
        m_cast.append(entry);
        m_newCast.append(entry);
        m_byId.insert(id, entry);
        rebuildIndex();
        return id;
    }

    // Collects up to three capitalised words from `pos` in the direction of `step`. A `pos`
    // outside the list gives nothing, so callers may pass the neighbour of the first or last word
    // unchecked.
    static std::optional<QString> capitalisedRun(const QList<Word> &words, int pos, int step)
    {
        QStringList run;
        for (int p = pos; p >= 0 && p < words.size() && run.size() < 3; p += step) {
            const QString &w = words[p].text;
            if (w.isEmpty() || !w[0].isUpper() || nonNameWords().contains(words[p].lower))
                break;
            run << w;
        }
        if (run.isEmpty())
            return std::nullopt;
        // Walking backwards gathers the words in reverse: before "said", "Old Anna Lee" is read as
        // Lee, Anna, Old and has to be turned round.
        if (step < 0)
            std::reverse(run.begin(), run.end());
        return run.join(u' ');
    }

    // Tries the most certain evidence first: a known name, then a pronoun, then an unknown
    // capitalised name. It changes nothing itself; adding a new name is left to the caller.
    Found speakerIn(const QString &raw) const
    {
        const QString text = raw.normalized(QString::NormalizationForm_C);
        const QString lower = text.toLower();
        if (lower.trimmed().isEmpty())
            return {};
        // Chinese has no spaces to count words by, so here the name or pronoun must stand directly
        // before the first occurrence of a verb.
        if (containsHan(text)) {
            for (const QString &verb : chineseVerbs()) {
                const qsizetype at = text.indexOf(verb);
                if (at < 0)
                    continue;
                const QString before = text.left(at).toLower();
                for (const auto &[name, idx] : m_index)
                    if (before.endsWith(name))
                        return Found{m_cast[idx], {}, {}};
                if (before.endsWith(u"他"))
                    return Found{{}, {}, QStringLiteral("m")};
                if (before.endsWith(u"她"))
                    return Found{{}, {}, QStringLiteral("f")};
            }
            return {};
        }
        QList<Word> words;
        auto it = wordRe().globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            words.append(Word{m.captured(), m.captured().toLower(), int(m.capturedStart()), int(m.capturedEnd())});
        }
        if (words.isEmpty())
            return {};
        QList<int> speech;
        const QSet<QString> verbs(englishVerbs().cbegin(), englishVerbs().cend());
        for (int p = 0; p < words.size(); ++p)
            if (verbs.contains(words[p].lower))
                speech << p;
        // A phrase counts at the position of its first word. One that starts with another, like
        // "cười nói" and "cười", enters the same position twice, which does no harm.
        for (const QStringList &phrase : vietnamesePhrases()) {
            for (int p = 0; p + phrase.size() <= words.size(); ++p) {
                bool match = true;
                for (int k = 0; k < phrase.size() && match; ++k)
                    match = words[p + k].lower == phrase[k];
                if (match)
                    speech << p;
            }
        }
        if (speech.isEmpty())
            return {};
        // The phrases were added list by list; sorted, the pronoun and new-name passes below begin
        // with the earliest verb in the text.
        std::sort(speech.begin(), speech.end());

        // The known name closest to a speech verb, within four words.
        int best = 5;
        // In "Tom looked up and Anna said" Tom is five words from the verb and out of reach, Anna
        // is one word away and is chosen.
        std::optional<int> candidate;
        for (const auto &[name, idx] : m_index) {
            for (qsizetype at = lower.indexOf(name); at >= 0; at = lower.indexOf(name, at + 1)) {
                const qsizetype after = at + name.size();
                // Skips a hit inside a longer word, such as "ann" in "annabel"; the search then
                // goes on from the next character.
                if ((at > 0 && isNameUnit(lower[at - 1])) || (after < lower.size() && isNameUnit(lower[after])))
                    continue;
                // Turns the character offset into a word position: the first word ending behind
                // the offset holds the start of the name. The last word stands in when there is
                // none, as for a name made of digits at the end.
                int wordPos = int(words.size()) - 1;
                for (int p = 0; p < words.size(); ++p) {
                    if (words[p].end > at) {
                        wordPos = p;
                        break;
                    }
                }
                for (int sp : speech) {
                    const int distance = std::abs(wordPos - sp);
                    // Strictly closer only, so at equal distance the name met first, which is the
                    // longer one, stays.
                    if (distance <= 4 && distance < best) {
                        best = distance;
                        candidate = idx;
                    }
                }
            }
        }
        if (candidate)
            return Found{m_cast[*candidate], {}, {}};
        for (int sp : speech) {
            // The word before the verb goes first ("he said"), then the one after it ("said she").
            for (int p : {sp - 1, sp + 1}) {
                if (p < 0 || p >= words.size())
                    continue;
                const auto g = pronounGenders().constFind(words[p].lower);
                if (g != pronounGenders().cend())
                    return Found{{}, {}, *g};
            }
        }
        // Reached only when no pronoun stands beside a verb. The words before the verb are
        // preferred, and those after it serve for "said Anna".
        for (int sp : speech) {
            std::optional<QString> run = capitalisedRun(words, sp - 1, -1);
            if (!run)
                run = capitalisedRun(words, sp + 1, 1);
            if (!run)
                continue;
            // Catches a cast member whose one-character name is missing from the index, so no
            // second entry is made for it.
            if (std::optional<CastEntry> known = lookupName(*run))
                return Found{known, {}, {}};
            return Found{{}, run, {}};
        }
        return {};
    }
};

} // namespace

QStringList CastEntry::names() const
{
    return QStringList{name} + aliases;
}

QString LineAttribution::toString() const
{
    QString out = QStringLiteral("LineAttribution(") + speaker;
    if (emotion)
        out += QStringLiteral(", ") + *emotion;
    return out + QStringLiteral(" [") + source + QStringLiteral("])");
}

// "Dr. Anna-Lee!" becomes "dr_anna_lee": each run of other characters turns into one underscore,
// and those at the edges are dropped. Accents stay. A name without letters or digits becomes
// "character", so an id is never empty.
QString castIdFor(const QString &name)
{
    static const QRegularExpression runs(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression edges(QStringLiteral("^_+|_+$"));
    QString id = name.trimmed().toLower();
    id.replace(runs, QStringLiteral("_"));
    id.remove(edges);
    return id.isEmpty() ? QStringLiteral("character") : id;
}

ChapterAttribution attributeChapter(const QMap<int, LineAttribution> &aiLines, const QList<CastEntry> &knownCast,
                                    const SegmentedChapter &chapter, const QMap<int, QString> &overrides,
                                    const QStringList &paragraphs)
{
    Attributor a(knownCast);
    ChapterAttribution out;
    // The latest speakers, newest last, at most six and never the same one twice in a row; the
    // turn-taking guess reads it from the end.
    QStringList recent;
    // Far enough back that the first paragraph does not count as following dialogue.
    int lastDialogue = -10;
    std::optional<QString> carried;
    auto genderOf = [&a](const QString &id) {
        const auto it = a.m_byId.constFind(id);
        // An override or AI answer may carry an id outside the cast; its gender is then unknown.
        return it == a.m_byId.cend() ? QStringLiteral("u") : it->gender;
    };
    for (int i = 0; i < chapter.paragraphs.size(); ++i) {
        const QList<DialogueSegment> &segments = chapter.paragraphs[i];
        const QString text = i < paragraphs.size() ? paragraphs[i] : QString();
        QList<const DialogueSegment *> quotes;
        for (const DialogueSegment &s : segments)
            if (s.kind == SegmentKind::quote)
                quotes << &s;
        if (quotes.isEmpty()) {
            // Turn-taking survives a short pause: after dialogue in paragraph 4, paragraphs 5 and
            // 6 keep the list and 7 clears it.
            if (i - lastDialogue > 2)
                recent.clear();
            // An unclosed quote can continue only in the very next paragraph, so any paragraph
            // without a quote ends it.
            carried.reset();
            continue;
        }
        std::optional<QString> speaker;
        std::optional<QString> hint;
        // The loop goes on after a speaker is found, so names in later narration still join the
        // cast; the first speaker and the first pronoun count.
        for (const DialogueSegment &s : segments) {
            if (s.kind != SegmentKind::narration)
                continue;
            const Found found = a.speakerIn(text.mid(s.start, s.end - s.start));
            if (found.gender) {
                if (!hint)
                    hint = found.gender;
                continue;
            }
            QString id;
            if (found.entry)
                id = found.entry->id;
            else if (found.name)
                id = a.addNew(*found.name);
            else
                continue;
            if (!speaker)
                speaker = id;
        }
        // A quote left open continues here only if this paragraph starts with a quote and its
        // narration named nobody.
        if (!speaker && carried && text.left(quotes.first()->start).trimmed().isEmpty())
            speaker = carried;
        // Two people taking turns: after anna and then tom, an untagged line goes to anna. A
        // pronoun of another known gender blocks this, so "he said" does not give anna the line.
        if (!speaker && i - lastDialogue <= 2 && recent.size() >= 2) {
            const QString &second = recent[recent.size() - 2];
            const QString g = genderOf(second);
            if (second != recent.last() && (!hint || g == u"u" || g == *hint))
                speaker = second;
        }
        if (!speaker && hint) {
            // Searched from the newest back for a speaker of exactly that gender; in the example
            // above "he said" now finds tom.
            for (auto it = recent.crbegin(); it != recent.crend(); ++it) {
                if (genderOf(*it) == *hint) {
                    speaker = *it;
                    break;
                }
            }
        }
        std::optional<QString> lastSpeaker;
        for (const DialogueSegment *q : quotes) {
            std::optional<LineAttribution> line;
            // The user's choice beats the AI, and the AI beats the guess. The guess covers the
            // whole paragraph, while the other two are looked up for each quote.
            if (const auto o = overrides.constFind(q->qid); o != overrides.cend())
                line = LineAttribution{*o, std::nullopt, QStringLiteral("user")};
            else if (const auto ai = aiLines.constFind(q->qid); ai != aiLines.cend())
                line = LineAttribution{ai->speaker, ai->emotion, QStringLiteral("ai")};
            else if (speaker)
                line = LineAttribution{*speaker, std::nullopt, QStringLiteral("heuristic")};
            // A quote nobody could be found for gets no entry, so readers of `lines` must expect
            // missing ids.
            if (!line)
                continue;
            out.lines.insert(q->qid, *line);
            lastSpeaker = line->speaker;
        }
        // Taken from the final lines rather than the guess, so user and AI answers also steer the
        // turn-taking in later paragraphs.
        if (lastSpeaker && *lastSpeaker != u"narrator" && (recent.isEmpty() || recent.last() != *lastSpeaker)) {
            recent.append(*lastSpeaker);
            if (recent.size() > 6)
                recent.removeFirst();
        }
        lastDialogue = i;
        // Carried on only if the last quote had no closing mark; lastSpeaker may still be empty,
        // and then nothing is carried.
        carried = quotes.last()->open ? lastSpeaker : std::nullopt;
    }
    // Only lines given to a character are counted; narrator and unknown are no characters.
    for (const LineAttribution &line : std::as_const(out.lines))
        if (line.speaker != u"narrator" && line.speaker != u"unknown")
            out.lineCounts[line.speaker] += 1;
    // Holds each name found in the narration, even if the user or the AI gave its lines to someone
    // else.
    out.newCast = a.m_newCast;
    return out;
}
