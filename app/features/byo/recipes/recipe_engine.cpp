/*
 * Cuts a chapter's text, title and neighbouring links out of an HTML page, steered by a recipe of
 * CSS-like selectors. Reading a recipe from JSON parses its selectors once to reject bad ones
 * early; running it parses them again into groups that are matched against a gumbo tree. A run
 * finds the container, marks the nodes to leave out, collects and tidies the text, then looks for
 * title and links over the whole page. The tree points into the page's own UTF-8 bytes, so page,
 * bytes and parser options share one lifetime. Problems surface as RecipeFailure with a code and a
 * detail.
 */
#include "features/byo/recipes/recipe_engine.h"

#include "core/network/json_read.h"

#include <QJsonArray>
#include <QUrl>
#include <gumbo.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---- selectors ----

struct Simple {
    // GUMBO_TAG_LAST: any element. GUMBO_TAG_UNKNOWN: a name the parser does not know, kept in `unknownTag`.
    GumboTag tag = GUMBO_TAG_LAST;
    // Lowercased, and filled only when tag is GUMBO_TAG_UNKNOWN; tagMatches relies on that
    // pairing.
    QByteArray unknownTag;
    QByteArray id;
    QList<QByteArray> classes;
    struct Attr {
        QByteArray name;
        // Empty for a bare [name], which asks only that the attribute exists; otherwise the whole
        // value must be equal.
        std::optional<QByteArray> value;
    };
    QList<Attr> attrs;
};

struct Step {
    Simple simple;
    bool child = false; // combinator before this step: '>' (else descendant)
};

using Complex = std::vector<Step>;
using Group = std::vector<Complex>;

// Reports the complete selector text, not the position. As it does not return, the parser can go
// on after each check without an error path.
[[noreturn]] void badSelector(const QString &selector)
{
    throw RecipeFailure(QStringLiteral("bad_selector"), selector);
}

// ASCII only: the bytes of a multi-byte UTF-8 character fail here, so an unquoted name holding one
// is rejected.
bool identChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Builds one Complex per comma-separated part, steps from left to right. "div.a > p, h1" gives
// two: [div.a, p with child set] and [h1].
Group parseSelector(const QString &text)
{
    const QByteArray s = text.toUtf8();
    Group group;
    Complex current;
    qsizetype i = 0;
    // Set by '>' and consumed by the next step; still being set at a comma or at the end means the
    // combinator has no right-hand side.
    bool childNext = false;
    const auto ident = [&]() {
        const qsizetype start = i;
        while (i < s.size() && identChar(s[i]))
            ++i;
        // Refuses an empty name, as in a lone "." or "#", and thereby guarantees that each stored
        // class and id has at least one byte.
        if (i == start)
            badSelector(text);
        return s.mid(start, i - start);
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        if (c == ',') {
            // Rejects an empty part such as ",p" and a dangling combinator such as "p > ,".
            if (current.empty() || childNext)
                badSelector(text);
            group.push_back(std::move(current));
            // A moved-from vector is valid but of unspecified content, so it is cleared before the
            // next part is built.
            current.clear();
            ++i;
            continue;
        }
        if (c == '>') {
            if (current.empty() || childNext)
                badSelector(text);
            childNext = true;
            ++i;
            continue;
        }
        Step step;
        step.child = childNext;
        childNext = false;
        bool any = false;
        // Gathers the pieces of one compound, such as p#x.y[z], into a single step. A blank ends
        // it, which is what makes "p .y" two steps and "p.y" one.
        while (i < s.size()) {
            const char d = s[i];
            if (d == '*') {
                step.simple.tag = GUMBO_TAG_LAST;
                step.simple.unknownTag.clear();
                ++i;
            } else if (identChar(d)) {
                const QByteArray name = ident().toLower();
                // The parser maps each name it does not know to the same enum value, so the name
                // itself has to be kept to tell such elements apart.
                step.simple.tag = gumbo_tag_enum(name.constData());
                step.simple.unknownTag = step.simple.tag == GUMBO_TAG_UNKNOWN ? name : QByteArray();
            } else if (d == '#') {
                ++i;
                step.simple.id = ident();
            } else if (d == '.') {
                ++i;
                step.simple.classes << ident();
            } else if (d == '[') {
                ++i;
                Simple::Attr attr;
                attr.name = ident().toLower();
                if (i < s.size() && s[i] == '=') {
                    ++i;
                    if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
                        const char quote = s[i++];
                        // A quoted value runs to the next same quote and may hold blanks or ']'.
                        // Backslashes are not treated as escapes.
                        const qsizetype end = s.indexOf(quote, i);
                        if (end < 0)
                            badSelector(text);
                        attr.value = s.mid(i, end - i);
                        i = end + 1;
                    } else {
                        attr.value = ident();
                    }
                }
                // The bracket must close right after the name or value. Operators like "^=" and
                // blanks inside the brackets therefore fail here.
                if (i >= s.size() || s[i] != ']')
                    badSelector(text);
                ++i;
                step.simple.attrs << attr;
            } else {
                // Leaves a character it cannot read to the outer loop. For "p:first-child" the
                // step p is stored, then ':' starts a step with no pieces and the selector is
                // rejected.
                break;
            }
            any = true;
        }
        if (!any)
            badSelector(text);
        current.push_back(std::move(step));
    }
    // Catches an empty selector, a trailing comma and a trailing '>'.
    if (current.empty() || childNext)
        badSelector(text);
    group.push_back(std::move(current));
    return group;
}

// ---- matching ----

const char *attribute(const GumboNode *node, const char *name)
{
    // Null means the attribute is absent; one written without a value comes back as an empty
    // string, so [name] still matches it.
    const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes, name);
    return attr ? attr->value : nullptr;
}

bool tagMatches(const GumboNode *node, const Simple &simple)
{
    if (simple.tag == GUMBO_TAG_LAST)
        return true;
    if (node->v.element.tag != simple.tag)
        return false;
    if (simple.tag != GUMBO_TAG_UNKNOWN)
        return true;
    // Recovers the name from the source bytes, as the enum only says "unknown". This reads memory
    // owned by the page, which is why those bytes must outlive the tree.
    GumboStringPiece piece = node->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QByteArray(piece.data, int(piece.length)).toLower() == simple.unknownTag;
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the class list holds `wanted`: names are split at spaces, each trimmed; read in place.
bool hasClass(const char *classes, const QByteArray &wanted)
{
    const char *p = classes;
    while (true) {
        const char *end = p;
        while (*end && *end != ' ')
            ++end;
        const char *first = p;
        const char *last = end;
        while (first < last && isSpaceByte(*first))
            ++first;
        while (last > first && isSpaceByte(last[-1]))
            --last;
        // Two blanks in a row yield an empty piece, which cannot match because a parsed class name
        // is not empty. The comparison is case-sensitive.
        if (last - first == wanted.size() && std::memcmp(first, wanted.constData(), size_t(wanted.size())) == 0)
            return true;
        if (!*end)
            return false;
        p = end + 1;
    }
}

// Each part the selector leaves out sets no condition, and those present must all hold. The type
// test comes first because the element fields are valid only for element nodes.
bool matchesSimple(const GumboNode *node, const Simple &simple)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    if (!tagMatches(node, simple))
        return false;
    if (!simple.id.isEmpty()) {
        const char *id = attribute(node, "id");
        if (!id || simple.id != id)
            return false;
    }
    if (!simple.classes.isEmpty()) {
        const char *classes = attribute(node, "class");
        if (!classes)
            return false;
        for (const QByteArray &wanted : simple.classes)
            if (!hasClass(classes, wanted))
                return false;
    }
    for (const Simple::Attr &attr : simple.attrs) {
        const char *value = attribute(node, attr.name.constData());
        if (!value || (attr.value && *attr.value != value))
            return false;
    }
    return true;
}

// Whether `node` matches steps[0..last], matching right to left. The ancestors are walked once, upwards, with the
// set of steps still waiting for a match (each marked when only the very next ancestor may give it, after a
// child combinator): no recursion, and no retrying of the same ancestors, however deep the page.
bool matchesFrom(const GumboNode *node, const Complex &steps, int last)
{
    if (!matchesSimple(node, steps[size_t(last)].simple))
        return false;
    if (last == 0)
        return true;
    using Waiting = std::pair<int, bool>; // step index, only the next ancestor
    // For "div > p b" on a b element, step p waits first. An ancestor p makes div wait for the
    // very next ancestor only, while p itself goes on waiting. If that next ancestor is a section,
    // div is dropped, but a p further up can start again.
    std::vector<Waiting> waiting{{last - 1, steps[size_t(last)].child}};
    std::vector<Waiting> next;
    // Without duplicates the set holds at most two entries per step, so the work per ancestor
    // stays bounded by the selector's length.
    const auto add = [&next](Waiting w) {
        if (std::find(next.begin(), next.end(), w) == next.end())
            next.push_back(w);
    };
    for (const GumboNode *up = node->parent; up && up->type == GUMBO_NODE_ELEMENT && !waiting.empty(); up = up->parent) {
        next.clear();
        for (const auto &[step, immediate] : waiting) {
            if (matchesSimple(up, steps[size_t(step)].simple)) {
                if (step == 0)
                    return true;
                add({step - 1, steps[size_t(step)].child});
            }
            // Kept even when the step has just matched: a farther ancestor may be the one whose
            // parent satisfies a child combinator.
            if (!immediate)
                add({step, false});
        }
        std::swap(waiting, next);
    }
    return false;
}

bool matches(const GumboNode *node, const Group &group)
{
    for (const Complex &complex : group)
        if (matchesFrom(node, complex, int(complex.size()) - 1))
            return true;
    return false;
}

// Node data is a union, so the document's children must be read through a different member than an
// element's. Callers pass only these two types.
const GumboVector &childrenOf(const GumboNode *node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Calls `visit` for every element below `root` (not `root` itself) in document order, until it answers false.
// The walk keeps its own stack, so a deeply nested page cannot exhaust the thread's.
template <class Visit>
void walkElements(const GumboNode *root, Visit visit)
{
    if (root->type != GUMBO_NODE_ELEMENT && root->type != GUMBO_NODE_DOCUMENT)
        return;
    struct Frame {
        const GumboVector *children;
        unsigned next;
    };
    std::vector<Frame> stack{{&childrenOf(root), 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.children->length) {
            stack.pop_back();
            continue;
        }
        // The index advances before the child is visited, so the walk resumes at the next sibling.
        // Pushing below may move the stack and invalidate top, which is not used after that.
        const auto *child = static_cast<const GumboNode *>(top.children->data[top.next++]);
        if (child->type != GUMBO_NODE_ELEMENT)
            continue;
        if (!visit(child))
            return;
        stack.push_back({&child->v.element.children, 0});
    }
}

// Elements below `root` (not `root` itself) in document order; `first` stops at the first match.
void select(const GumboNode *root, const Group &group, std::vector<const GumboNode *> &out, bool first)
{
    // Matching follows parents past root, so "article p" can match inside a container that itself
    // lies within the article.
    walkElements(root, [&](const GumboNode *element) {
        if (!matches(element, group))
            return true;
        out.push_back(element);
        return !first;
    });
}

// Elements outside this list, such as span, add no line break, so their text joins the surrounding
// line.
bool isBlock(const GumboNode *node)
{
    switch (node->v.element.tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_BR: case GUMBO_TAG_LI: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_TR: case GUMBO_TAG_HR:
        return true;
    default:
        return false;
    }
}

// Text of a subtree; removed nodes (sorted) and script-like content skipped; blocks end lines. Walked with its
// own stack, like walkElements.
void collectText(const GumboNode *node, const std::vector<const GumboNode *> &removed, QByteArray &out)
{
    struct Frame {
        const GumboNode *element;
        unsigned next;
        bool block;
    };
    std::vector<Frame> stack;
    // Handles one node: text is appended at once, while an element is only pushed, its children
    // being read by the loop below. Comments add nothing.
    const auto enter = [&](const GumboNode *n) {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out += n->v.text.text;
            return;
        }
        if (n->type != GUMBO_NODE_ELEMENT)
            return;
        const GumboTag tag = n->v.element.tag;
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_TEMPLATE)
            return;
        // The binary search needs the list ordered by address. Skipping the element here drops its
        // whole subtree, since it is not pushed.
        if (!removed.empty() && std::binary_search(removed.begin(), removed.end(), n))
            return;
        const bool block = isBlock(n);
        if (block)
            out += '\n';
        stack.push_back({n, 0, block});
    };
    // If the starting node is itself removed or script-like, the stack stays empty and nothing is
    // added.
    enter(node);
    while (!stack.empty()) {
        Frame &top = stack.back();
        const GumboVector &children = top.element->v.element.children;
        if (top.next < children.length) {
            enter(static_cast<const GumboNode *>(children.data[top.next++]));
            // The call above may have pushed and moved the stack, so top must be fetched again
            // before further use.
            continue;
        }
        if (top.block)
            out += '\n';
        stack.pop_back();
    }
}

// Collapses runs of blanks inside lines and drops empty lines; paragraphs are separated by one empty line.
// One pass over the text into a buffer of the largest possible size (each line break can become two), no
// string per line.
QString tidy(const QByteArray &raw)
{
    // "  One  two \n\n Three" becomes "One two\n\nThree": blanks are held back until a visible
    // character follows, and line breaks are written only once a later line has text.
    const QString text = QString::fromUtf8(raw);
    QString tidied(text.size() * 2, Qt::Uninitialized);
    QChar *const begin = tidied.data();
    QChar *out = begin;
    bool lineHasText = false;
    bool pendingSpace = false;
    for (const QChar c : text) {
        // Must come before the isSpace test, which is also true for a line feed and would turn
        // line ends into plain spaces.
        if (c == QLatin1Char('\n')) {
            lineHasText = false;
            continue;
        }
        if (c.isSpace()) {
            // Stays false at the start of a line, which drops indentation. Carriage returns and
            // no-break spaces count as blanks too.
            pendingSpace = lineHasText;
            continue;
        }
        if (!lineHasText) {
            if (out != begin) {
                *out++ = QLatin1Char('\n');
                *out++ = QLatin1Char('\n');
            }
            lineHasText = true;
        } else if (pendingSpace) {
            *out++ = QLatin1Char(' ');
        }
        pendingSpace = false;
        *out++ = c;
    }
    tidied.truncate(out - begin);
    // Gives back the unused part of the double-size buffer, as the result may be kept for long.
    tidied.squeeze();
    return tidied;
}

// The first element below `root` matching each group (null where none does), found in one walk that ends once
// every group has its match. Null groups are skipped.
void selectFirsts(const GumboNode *root, const std::vector<const Group *> &groups, std::vector<const GumboNode *> &found,
                  size_t &missing)
{
    if (missing == 0)
        return;
    walkElements(root, [&](const GumboNode *element) {
        for (size_t g = 0; g < groups.size(); ++g) {
            // The inner loop does not stop at a match, because one element may be the first for
            // several groups. It expects found to start as nulls, one per group, and missing to
            // equal the number of non-null groups.
            if (groups[g] && !found[g] && matches(element, *groups[g])) {
                found[g] = element;
                --missing;
            }
        }
        return missing > 0;
    });
}

// The link's address resolved against the page, kept only for http and https.
std::optional<QString> linkAddress(const GumboNode *anchor, const QUrl &page)
{
    if (!anchor)
        return std::nullopt;
    const char *href = attribute(anchor, "href");
    if (!href)
        return std::nullopt;
    // On a page at path /book/1, the href "2" becomes /book/2.
    const QUrl resolved = page.resolved(QUrl(QString::fromUtf8(href).trimmed()));
    const QString scheme = resolved.scheme().toLower();
    // Drops javascript: links, for example. With an empty page address a relative href keeps no
    // scheme and is dropped as well.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return resolved.toString();
}

} // namespace

// Both kinds of error caught below leave as "bad_recipe", so a caller sees a single code whether a
// type, a required field or a selector was at fault.
ClientRecipe ClientRecipe::fromJson(const QJsonObject &json)
{
    try {
        ClientRecipe recipe;
        recipe.host = JsonRead::string(json, QStringLiteral("host")).value_or(QString()).toLower();
        recipe.version = JsonRead::truncatedInt(json, QStringLiteral("version")).value_or(1);
        recipe.fetch = JsonRead::string(json, QStringLiteral("fetch")).value_or(QStringLiteral("http"));
        const QString waitFor = JsonRead::string(json, QStringLiteral("wait_for")).value_or(QString()).trimmed();
        // A blank wait_for counts as absent.
        if (!waitFor.isEmpty())
            recipe.waitFor = waitFor;
        recipe.container = JsonRead::string(json, QStringLiteral("container")).value_or(QString());
        recipe.body = JsonRead::string(json, QStringLiteral("body")).value_or(QString());
        recipe.title = JsonRead::string(json, QStringLiteral("title")).value_or(QString());
        recipe.next = JsonRead::string(json, QStringLiteral("next")).value_or(QString());
        recipe.prev = JsonRead::string(json, QStringLiteral("prev")).value_or(QString());
        JsonRead::expectType(json, QStringLiteral("remove"), QJsonValue::Array);
        for (const QJsonValue &value : json.value(QStringLiteral("remove")).toArray()) {
            if (!value.isString())
                throw JsonTypeError("remove holds a non-string");
            recipe.remove << value.toString();
        }
        if (recipe.host.isEmpty() || recipe.container.isEmpty())
            throw JsonTypeError("host and container are required");
        // Parsed only for the exception; the groups are discarded. Empty entries are skipped
        // because parseSelector rejects an empty string, while body, title, next and prev may be
        // left out.
        for (const QString &selector : QStringList{recipe.container, recipe.body, recipe.title, recipe.next, recipe.prev} + recipe.remove)
            if (!selector.isEmpty())
                parseSelector(selector);
        return recipe;
    } catch (const JsonTypeError &e) {
        throw RecipeFailure(QStringLiteral("bad_recipe"), QString::fromUtf8(e.what()));
    } catch (const RecipeFailure &e) {
        // The code changes from "bad_selector", but the detail still carries the offending
        // selector.
        throw RecipeFailure(QStringLiteral("bad_recipe"), e.detail);
    }
}

// The parser keeps no list of parse errors: the recipe never reads it, and the tree does not depend on it.
RecipePage::RecipePage(const QString &html)
    : m_utf8(html.toUtf8()), m_options(std::make_unique<GumboOptions>(kGumboDefaultOptions))
{
    // The same options object must still exist when the output is destroyed, hence a member and
    // not a local.
    m_options->max_errors = 0;
    // The tree points into the bytes (original tag names): they live as long as the page.
    m_output = gumbo_parse_with_options(m_options.get(), m_utf8.constData(), size_t(m_utf8.size()));
}

RecipePage::~RecipePage()
{
    // Runs before the members are destroyed, so the options are still valid for the call.
    gumbo_destroy_output(m_options.get(), m_output);
}

RecipeBodyResult runRecipe(const ClientRecipe &recipe, const QString &html, const QString &pageUrl, int minChars)
{
    // The temporary page dies with this statement; the result can outlive it because it holds
    // strings of its own and no tree pointers.
    return RecipePage(html).run(recipe, pageUrl, minChars);
}

// Leaves the tree untouched, so one page can be run with many recipes. Container and text length
// are required, whereas a missing title or link just leaves its field unset.
RecipeBodyResult RecipePage::run(const ClientRecipe &recipe, const QString &pageUrl, int minChars) const
{
    const GumboNode *root = m_output->document;
    std::vector<const GumboNode *> containers;
    // Only the first match in document order is used, even if it turns out to be empty and a later
    // one is not.
    select(root, parseSelector(recipe.container), containers, true);
    if (containers.empty())
        throw RecipeFailure(QStringLiteral("container_missing"), recipe.container);
    const GumboNode *container = containers.front();

    std::vector<const GumboNode *> removed;
    for (const QString &selector : recipe.remove)
        select(container, parseSelector(selector), removed, false);
    // Orders the pointers by address for the binary search in collectText; document order would
    // not do.
    std::sort(removed.begin(), removed.end());

    QByteArray raw;
    raw.reserve(m_utf8.size());
    if (recipe.body.isEmpty()) {
        collectText(container, removed, raw);
    } else {
        std::vector<const GumboNode *> parts;
        select(container, parseSelector(recipe.body), parts, false);
        for (const GumboNode *part : parts) {
            // The breaks keep inline parts, such as matched spans, from running together. Extra
            // ones do no harm, since tidy drops empty lines.
            raw += '\n';
            collectText(part, removed, raw);
            raw += '\n';
        }
    }
    RecipeBodyResult result;
    result.text = tidy(raw);
    // Counts UTF-16 units after tidying, including the breaks between paragraphs: "One
    // two\n\nThree" is 14. A body selector without matches also ends here when minChars is at
    // least 1.
    if (result.text.size() < minChars)
        throw RecipeFailure(QStringLiteral("too_short"), QString::number(result.text.size()));
    // The title and both links in one walk of the page.
    const std::optional<Group> title = recipe.title.isEmpty() ? std::nullopt : std::optional(parseSelector(recipe.title));
    const std::optional<Group> next = recipe.next.isEmpty() ? std::nullopt : std::optional(parseSelector(recipe.next));
    const std::optional<Group> prev = recipe.prev.isEmpty() ? std::nullopt : std::optional(parseSelector(recipe.prev));
    // The slots are fixed as title, next, prev, and found is read by the same positions below. The
    // pointers refer to the optionals above, which must stay in scope.
    const std::vector<const Group *> groups{title ? &*title : nullptr, next ? &*next : nullptr, prev ? &*prev : nullptr};
    std::vector<const GumboNode *> found(groups.size(), nullptr);
    size_t missing = size_t(std::count_if(groups.begin(), groups.end(), [](const Group *g) { return g != nullptr; }));
    // Starts at the document, not the container, so a heading or navigation link outside the
    // chapter text is found too.
    selectFirsts(root, groups, found, missing);
    if (found[0]) {
        QByteArray text;
        // The remove list is not applied to the title. The line breaks collected for blocks are
        // folded into single spaces by simplified().
        collectText(found[0], {}, text);
        result.title = QString::fromUtf8(text).simplified();
    }
    const QUrl page(pageUrl);
    result.nextUrl = linkAddress(found[1], page);
    result.prevUrl = linkAddress(found[2], page);
    return result;
}
