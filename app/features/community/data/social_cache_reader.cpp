/*
 * Reads the cached community channel and post files straight from their bytes into records,
 * without building a JSON tree first. A public function passes cacheFile a callback for its own
 * members; cacheFile walks the top object, and the record readers pull their fields from the same
 * Scanner. That scanner is a single forward cursor, so a callback has to consume exactly the value
 * it was called for. Faults leave through refuse(), and cacheFile turns the exception into an
 * empty optional, so a caller gets the whole result or nothing.
 */
#include "features/community/data/social_cache_reader.h"

#include "core/network/json_read.h"

#include <QStringDecoder>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void refuse()
{
    throw JsonTypeError("social cache: the file is not a readable record");
}

// A member name: its UTF-8 bytes (in the text, or decoded when it held escapes).
struct Key {
    // Borrowed, not owned: it points into the JSON text or into Scanner::m_keyScratch, which the
    // next key that needs decoding overwrites. Compare or copy it before reading a value that may
    // hold objects.
    std::string_view name;
    bool operator==(std::string_view other) const { return name == other; }
};

// A strict pull reader of one JSON text: RFC 8259 syntax, UTF-8 strings; any fault throws through refuse().
class Scanner
{
public:
    // Only pointers are kept, so the bytes must outlive the scanner.
    explicit Scanner(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    // Call it after the top-level value: anything but blanks left over refuses the text, as in {}
    // x.
    void finish()
    {
        blanks();
        if (m_p != m_end)
            refuse();
    }

    // Calls onMember(key) for each member of the object that comes next; onMember reads or skips its value.
    template <class OnMember>
    void object(OnMember &&onMember)
    {
        items('{', '}', [&] {
            // A key must be a string, so a trailing comma as in {"a":1,} is refused when name()
            // meets the brace.
            const Key key = name();
            expect(':');
            onMember(key);
        });
    }
    template <class OnElement>
    void array(OnElement &&onElement)
    {
        items('[', ']', onElement);
    }
    // The next value is null (consumed) or of the given kind ('{', '[', '"', 'n'umber, 'b'oolean).
    bool null()
    {
        // An n commits to null: a misspelt word throws instead of answering false.
        if (peek() != 'n')
            return false;
        literal("null");
        return true;
    }
    // Looks ahead and consumes nothing but blanks. Numbers and booleans are asked for with the
    // capitals 'N' and 'B'; a lower-case 'n' would fall to the default case and match null. A
    // leading dot counts as a number because numeral() accepts .5.
    bool startsAs(char kind)
    {
        const char c = peek();
        switch (kind) {
        case 'N': return c == '-' || c == '.' || (c >= '0' && c <= '9');
        case 'B': return c == 't' || c == 'f';
        default: return c == kind;
        }
    }

    // Null becomes nullopt and a wrong type throws; the caller decides whether nullopt will do,
    // through value_or() or required().
    std::optional<QString> string()
    {
        if (null())
            return std::nullopt;
        if (!startsAs('"'))
            refuse();
        return text();
    }
    std::optional<double> number()
    {
        if (null())
            return std::nullopt;
        if (!startsAs('N'))
            refuse();
        return numeral();
    }
    // Absent or null reads false, as the records' flags do.
    bool flag()
    {
        if (null())
            return false;
        // null() has already skipped the blanks, so *m_p is the value's first character. What is
        // neither null nor true must spell false, so a 0 or a quoted "true" is refused.
        if (m_p < m_end && *m_p == 't') {
            literal("true");
            return true;
        }
        literal("false");
        return false;
    }
    std::optional<QDateTime> time()
    {
        if (null())
            return std::nullopt;
        if (!startsAs('"'))
            refuse();
        // Times are plain ASCII: read them in place when they hold no escape.
        const char *start = m_p + 1;
        // With no backslash before it, the first quote found is the string's real end. Otherwise
        // m_p still stands at the opening quote, and text() decodes the string or refuses one that
        // never closes.
        const char *close = static_cast<const char *>(std::memchr(start, '"', size_t(m_end - start)));
        std::optional<QDateTime> t;
        if (close && !std::memchr(start, '\\', size_t(close - start))) {
            m_p = close + 1;
            t = SocialRecords::parseTime(QUtf8StringView(start, close - start));
        } else {
            t = SocialRecords::parseTime(text());
        }
        // A time that cannot be parsed refuses the file; it is not read as absent.
        if (!t)
            refuse();
        return t;
    }
    // Skipped values are still checked for syntax. Nesting goes through object() and array(), so
    // the depth limit holds here too, and a stray character falls to numeral(), which refuses it.
    void skip()
    {
        switch (peek()) {
        case '{': object([&](const Key &) { skip(); }); return;
        case '[': array([&] { skip(); }); return;
        case '"': text(); return;
        case 't': literal("true"); return;
        case 'f': literal("false"); return;
        case 'n': literal("null"); return;
        default: numeral(); return;
        }
    }

private:
    // QJsonDocument's own limit.
    static constexpr int kMaxDepth = 1024;

    void blanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // Refuses text that ends where something more is due, so callers may read *m_p afterwards.
    char peek()
    {
        blanks();
        if (m_p == m_end)
            refuse();
        return *m_p;
    }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_p;
        return true;
    }
    void expect(char c)
    {
        if (!take(c))
            refuse();
    }
    void enter(char open)
    {
        // Recursion follows the nesting, so this bound also limits the call stack: the 1025th
        // bracket open at once throws. A throw skips leave(), so a scanner cannot be used again
        // after a fault.
        if (++m_depth > kMaxDepth)
            refuse();
        expect(open);
    }
    void leave() { --m_depth; }
    template <class OnItem>
    void items(char open, char close, OnItem &&onItem)
    {
        enter(open);
        // The empty pair is tested first, so onItem runs only when an item is due. After a comma
        // another item is required, and without one the closing bracket is: [1,] and [1 2] are
        // both refused.
        if (!take(close)) {
            do
                onItem();
            while (take(','));
            expect(close);
        }
        leave();
    }
    // What follows the word is not looked at here: in nullx, the x is refused by the next read.
    void literal(std::string_view word)
    {
        blanks();
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            refuse();
        m_p += word.size();
    }

    double numeral()
    {
        blanks();
        const char *start = m_p;
        const auto digitsFrom = [this] {
            const char *from = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p - from;
        };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // As QJsonDocument reads numbers: "1." and ".5" pass, "01" does not.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else
            digitsFrom();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            digitsFrom();
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (digitsFrom() == 0)
                refuse();
        }
        bool ok = false;
        const double value = QByteArrayView(start, m_p - start).toDouble(&ok);
        if (!ok)
            refuse();
        return value;
    }

    // The string that starts here (at its opening quote), decoded.
    QString text()
    {
        expect('"');
        QString out;
        // Plain characters are gathered as a run between escapes and appended in one go; `ascii`
        // says whether the current run can do without UTF-8 decoding.
        const char *run = m_p;
        bool ascii = true;
        const auto flush = [&](const char *upTo) {
            if (upTo == run)
                return;
            const QByteArrayView bytes(run, upTo - run);
            if (ascii) {
                out += QLatin1StringView(bytes);
            } else {
                // Stateless makes a sequence cut off at the end of the run an error, so a
                // multi-byte character cannot be split by an escape or the closing quote.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                out += decoder(bytes);
                if (decoder.hasError())
                    refuse();
            }
        };
        for (;;) {
            if (m_p == m_end)
                refuse();
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                // Nothing appended yet and an ASCII run mean that the run is the whole string, so
                // it is copied at once. Otherwise flush adds the tail after the last escape or
                // decodes the UTF-8.
                if (out.isEmpty() && ascii)
                    out = QString::fromLatin1(run, m_p - run);
                else
                    flush(m_p);
                ++m_p;
                return out;
            }
            // JSON wants control characters escaped, so a raw newline or tab inside a string is
            // refused.
            if (c < 0x20)
                refuse();
            if (c >= 0x80) {
                ascii = false;
                ++m_p;
                continue;
            }
            if (c != '\\') {
                ++m_p;
                continue;
            }
            // The run before the backslash goes out first, which keeps the order: a\nb is appended
            // as a, the newline, then b.
            flush(m_p);
            ++m_p;
            if (m_p == m_end)
                refuse();
            switch (*m_p++) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            // Each escape gives one UTF-16 unit, so an escaped D83D followed by an escaped DE00
            // lands as two units that form one character in the QString.
            case 'u': out += QChar(hex4()); break;
            default: refuse();
            }
            run = m_p;
            ascii = true;
        }
    }
    char16_t hex4()
    {
        if (m_end - m_p < 4)
            refuse();
        // Built from the high digit down: 00e9 goes 0, 0, 14, then 14 * 16 + 9 = 233.
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= char16_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= char16_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= char16_t(c - 'A' + 10);
            else
                refuse();
        }
        return unit;
    }

    // A member name, compared as bytes; one with escapes is decoded first.
    Key name()
    {
        if (peek() != '"')
            refuse();
        // Scans with a copy of the cursor, so m_p still stands at the quote when text() has to
        // take over. Escapes, non-ASCII bytes, control characters and a missing end all go that
        // way, to be decoded or refused there.
        const char *start = m_p + 1;
        const char *p = start;
        while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
               static_cast<unsigned char>(*p) < 0x80)
            ++p;
        if (p < m_end && *p == '"') {
            m_p = p + 1;
            return Key{std::string_view(start, size_t(p - start))};
        }
        m_keyScratch = text().toUtf8();
        return Key{std::string_view(m_keyScratch.constData(), size_t(m_keyScratch.size()))};
    }

    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    QByteArray m_keyScratch;
};

// Absent and null look the same by now, and both refuse the file.
QString required(const std::optional<QString> &v)
{
    if (!v)
        refuse();
    return *v;
}

// 3.9 gives 3 and -2.7 gives -2. Null gives nullopt, so a caller can choose between value_or(0)
// and leaving the field unset.
std::optional<qint64> integer(Scanner &s)
{
    const std::optional<double> v = s.number();
    return v ? std::optional<qint64>(qint64(*v)) : std::nullopt; // truncated toward zero
}

QStringList strings(Scanner &s)
{
    QStringList out;
    if (s.null())
        return out;
    s.array([&] {
        // Ruling out null here makes the dereference below valid: a null element refuses the file,
        // while a null list reads as empty.
        if (!s.startsAs('"'))
            refuse();
        out.append(*s.string());
    });
    return out;
}

QHash<QString, qint64> counts(Scanner &s)
{
    QHash<QString, qint64> out;
    if (s.null())
        return out;
    s.object([&](const Key &key) {
        if (!s.startsAs('N'))
            refuse();
        // insert() replaces, so a repeated key keeps its last count. The key's view still holds
        // after number(), which reads no names.
        out.insert(QString::fromUtf8(key.name.data(), qsizetype(key.name.size())), qint64(*s.number()));
    });
    return out;
}

SocialChannel channel(Scanner &s)
{
    static const QStringList kTypes{QStringLiteral("text"), QStringLiteral("announcement"),
                                    QStringLiteral("novel-tagged"), QStringLiteral("read-only")};
    SocialChannel c;
    // Members may come in any order, so the required ones wait in optionals and are checked once
    // the object has ended. A repeated member overwrites the earlier one.
    std::optional<QString> id, slug, name, type;
    std::optional<QDateTime> created, updated;
    s.object([&](const Key &k) {
        if (k == "id")
            id = s.string();
        else if (k == "slug")
            slug = s.string();
        else if (k == "name")
            name = s.string();
        else if (k == "description")
            c.description = s.string();
        else if (k == "type")
            type = s.string();
        else if (k == "novel_key")
            c.novelKey = s.string();
        else if (k == "position")
            c.position = integer(s).value_or(0);
        else if (k == "is_locked")
            c.isLocked = s.flag();
        else if (k == "is_archived")
            c.archived = s.flag();
        else if (k == "last_activity_at")
            c.lastActivityAt = s.time();
        else if (k == "created_at")
            created = s.time();
        else if (k == "updated_at")
            updated = s.time();
        else
            s.skip();
    });
    c.id = required(id);
    c.slug = required(slug);
    c.name = required(name);
    // A missing or unfamiliar type becomes "text" instead of refusing the channel; a type that is
    // not a string has already thrown.
    c.type = type && kTypes.contains(*type) ? *type : QStringLiteral("text");
    if (!created || !updated)
        refuse();
    c.createdAt = *created;
    c.updatedAt = *updated;
    return c;
}

// Only id, channel_id, created_at and updated_at are compulsory. A null in another field reads as
// empty, 0, false or nullopt, but a value of the wrong type refuses the file.
SocialPost post(Scanner &s)
{
    SocialPost p;
    std::optional<QString> id, channelId;
    std::optional<QDateTime> created, updated;
    s.object([&](const Key &k) {
        if (k == "id")
            id = s.string();
        else if (k == "channel_id")
            channelId = s.string();
        else if (k == "user_id")
            p.userId = s.string().value_or(QString());
        else if (k == "nickname")
            p.nickname = s.string().value_or(QString());
        else if (k == "avatar_emoji")
            p.avatarEmoji = s.string().value_or(QString());
        else if (k == "is_admin_post")
            p.isAdminPost = s.flag();
        else if (k == "title") {
            const std::optional<QString> title = s.string();
            // An empty title is stored as none, so there is only one form of a post without a
            // title.
            p.title = title && !title->isEmpty() ? title : std::nullopt;
        } else if (k == "body")
            p.body = s.string().value_or(QString());
        else if (k == "is_pinned")
            p.isPinned = s.flag();
        else if (k == "pinned_at")
            p.pinnedAt = s.time();
        else if (k == "reply_count")
            p.replyCount = integer(s).value_or(0);
        else if (k == "last_reply_at")
            p.lastReplyAt = s.time();
        else if (k == "created_at")
            created = s.time();
        else if (k == "updated_at")
            updated = s.time();
        else if (k == "mine")
            p.mine = s.flag();
        else if (k == "my_reactions")
            p.myReactions = strings(s);
        else if (k == "reactions")
            p.reactions = counts(s);
        else if (k == "author_rank")
            p.author.rank = integer(s);
        else if (k == "author_level")
            p.author.level = integer(s);
        else if (k == "author_title")
            p.author.title = integer(s);
        else if (k == "author_effect")
            p.author.effect = s.string();
        else if (k == "author_frame")
            p.author.frame = s.string();
        else if (k == "author_avatar")
            p.author.avatar = s.string();
        else
            s.skip();
    });
    p.id = required(id);
    p.channelId = required(channelId);
    if (!created || !updated)
        refuse();
    p.createdAt = *created;
    p.updatedAt = *updated;
    return p;
}

// An array of objects read by `read`; null or absent reads as none.
template <class Read>
auto objects(Scanner &s, Read read) -> QList<decltype(read(s))>
{
    QList<decltype(read(s))> out;
    if (s.null())
        return out;
    // One bad element refuses the whole list and the file with it; none is left out on its own.
    s.array([&] {
        if (!s.startsAs('{'))
            refuse();
        out.append(read(s));
    });
    return out;
}

// A cache file: one object with its "fetched_at" time (required) and the members `read` takes (answering
// whether it took the member; the others are skipped). The fetch time, or none when the file is refused.
template <class Read>
std::optional<QDateTime> cacheFile(QByteArrayView json, Read read)
{
    try {
        Scanner s(json);
        std::optional<QDateTime> fetched;
        s.object([&](const Key &k) {
            if (k == "fetched_at")
                fetched = s.time();
            else if (!read(s, k))
                s.skip();
        });
        s.finish();
        // Still empty when fetched_at was missing or null, which the public functions treat like a
        // refused file.
        return fetched;
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}

} // namespace

namespace SocialCacheReader {

std::optional<QList<SocialChannel>> channelList(QByteArrayView json)
{
    QList<SocialChannel> items;
    const auto fetched = cacheFile(json, [&](Scanner &s, const Key &k) {
        if (!(k == "items"))
            return false;
        items = objects(s, channel);
        return true;
    });
    // Items read before a fault are dropped here. A file with a fetch time but no "items" gives an
    // empty list, not nullopt.
    if (!fetched)
        return std::nullopt;
    return items;
}

std::optional<CachedChannelPosts> channelPosts(QByteArrayView json)
{
    CachedChannelPosts entry;
    const auto fetched = cacheFile(json, [&](Scanner &s, const Key &k) {
        if (k == "posts")
            entry.posts = objects(s, post);
        else if (k == "last_activity_at")
            entry.lastActivityAt = s.time();
        else if (k == "next_before")
            entry.nextBefore = s.time();
        else
            return false;
        return true;
    });
    // Only the fetch time decides: a file without posts or next_before is still accepted, and
    // those members keep their initial values.
    if (!fetched)
        return std::nullopt;
    entry.fetchedAt = *fetched;
    return entry;
}

} // namespace SocialCacheReader
