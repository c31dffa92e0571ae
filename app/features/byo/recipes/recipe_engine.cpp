#include "features/byo/recipes/recipe_engine.h"

#include "core/network/json_read.h"

#include <QJsonArray>
#include <QUrl>
#include <gumbo.h>
#include <memory>
#include <vector>

namespace {

// ---- selectors ----

struct Simple {
    QByteArray tag; // empty or "*": any
    QByteArray id;
    QList<QByteArray> classes;
    struct Attr {
        QByteArray name;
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

[[noreturn]] void badSelector(const QString &selector)
{
    throw RecipeFailure(QStringLiteral("bad_selector"), selector);
}

bool identChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

Group parseSelector(const QString &text)
{
    const QByteArray s = text.toUtf8();
    Group group;
    Complex current;
    qsizetype i = 0;
    bool childNext = false;
    const auto ident = [&]() {
        const qsizetype start = i;
        while (i < s.size() && identChar(s[i]))
            ++i;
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
            if (current.empty() || childNext)
                badSelector(text);
            group.push_back(std::move(current));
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
        while (i < s.size()) {
            const char d = s[i];
            if (d == '*') {
                step.simple.tag = "*";
                ++i;
            } else if (identChar(d)) {
                step.simple.tag = ident().toLower();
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
                        const qsizetype end = s.indexOf(quote, i);
                        if (end < 0)
                            badSelector(text);
                        attr.value = s.mid(i, end - i);
                        i = end + 1;
                    } else {
                        attr.value = ident();
                    }
                }
                if (i >= s.size() || s[i] != ']')
                    badSelector(text);
                ++i;
                step.simple.attrs << attr;
            } else {
                break;
            }
            any = true;
        }
        if (!any)
            badSelector(text);
        current.push_back(std::move(step));
    }
    if (current.empty() || childNext)
        badSelector(text);
    group.push_back(std::move(current));
    return group;
}

// ---- matching ----

const char *attribute(const GumboNode *node, const char *name)
{
    const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes, name);
    return attr ? attr->value : nullptr;
}

QByteArray tagName(const GumboNode *node)
{
    if (node->v.element.tag != GUMBO_TAG_UNKNOWN)
        return QByteArray(gumbo_normalized_tagname(node->v.element.tag));
    GumboStringPiece piece = node->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QByteArray(piece.data, int(piece.length)).toLower();
}

bool hasClass(const char *classes, const QByteArray &wanted)
{
    const QByteArray list(classes);
    for (const QByteArray &name : list.split(' '))
        if (name.trimmed() == wanted)
            return true;
    return false;
}

bool matchesSimple(const GumboNode *node, const Simple &simple)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    if (!simple.tag.isEmpty() && simple.tag != "*" && tagName(node) != simple.tag)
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

// Whether `node` matches steps[0..last], matching right to left.
bool matchesFrom(const GumboNode *node, const Complex &steps, int last)
{
    if (!matchesSimple(node, steps[size_t(last)].simple))
        return false;
    if (last == 0)
        return true;
    const bool child = steps[size_t(last)].child;
    for (const GumboNode *up = node->parent; up && up->type == GUMBO_NODE_ELEMENT; up = up->parent) {
        if (matchesFrom(up, steps, last - 1))
            return true;
        if (child)
            return false;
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

// Elements below `root` (not `root` itself) in document order; `first` stops at the first match.
void select(const GumboNode *root, const Group &group, std::vector<const GumboNode *> &out, bool first)
{
    if (root->type != GUMBO_NODE_ELEMENT && root->type != GUMBO_NODE_DOCUMENT)
        return;
    const GumboVector &children = root->type == GUMBO_NODE_DOCUMENT ? root->v.document.children : root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT)
            continue;
        if (matches(child, group)) {
            out.push_back(child);
            if (first)
                return;
        }
        select(child, group, out, first);
        if (first && !out.empty())
            return;
    }
}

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

// Text of a subtree; removed nodes and script-like content skipped; blocks end lines.
void collectText(const GumboNode *node, const std::vector<const GumboNode *> &removed, QByteArray &out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += node->v.text.text;
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_TEMPLATE)
        return;
    for (const GumboNode *skip : removed)
        if (skip == node)
            return;
    const bool block = isBlock(node);
    if (block)
        out += '\n';
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectText(static_cast<const GumboNode *>(children.data[i]), removed, out);
    if (block)
        out += '\n';
}

// Collapses runs of blanks inside lines and drops empty lines; paragraphs are separated by one empty line.
QString tidy(const QByteArray &raw)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(raw).split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            lines << simplified;
    }
    return lines.join(QStringLiteral("\n\n"));
}

std::optional<QString> link(const GumboNode *root, const QString &selector, const QUrl &page)
{
    if (selector.isEmpty())
        return std::nullopt;
    std::vector<const GumboNode *> found;
    select(root, parseSelector(selector), found, true);
    if (found.empty())
        return std::nullopt;
    const char *href = attribute(found.front(), "href");
    if (!href)
        return std::nullopt;
    const QUrl resolved = page.resolved(QUrl(QString::fromUtf8(href).trimmed()));
    const QString scheme = resolved.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return resolved.toString();
}

struct Output {
    GumboOutput *output;
    ~Output() { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

} // namespace

ClientRecipe ClientRecipe::fromJson(const QJsonObject &json)
{
    try {
        ClientRecipe recipe;
        recipe.host = JsonRead::string(json, QStringLiteral("host")).value_or(QString()).toLower();
        recipe.version = JsonRead::truncatedInt(json, QStringLiteral("version")).value_or(1);
        recipe.fetch = JsonRead::string(json, QStringLiteral("fetch")).value_or(QStringLiteral("http"));
        const QString waitFor = JsonRead::string(json, QStringLiteral("wait_for")).value_or(QString()).trimmed();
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
        for (const QString &selector : QStringList{recipe.container, recipe.body, recipe.title, recipe.next, recipe.prev} + recipe.remove)
            if (!selector.isEmpty())
                parseSelector(selector);
        return recipe;
    } catch (const JsonTypeError &e) {
        throw RecipeFailure(QStringLiteral("bad_recipe"), QString::fromUtf8(e.what()));
    } catch (const RecipeFailure &e) {
        throw RecipeFailure(QStringLiteral("bad_recipe"), e.detail);
    }
}

RecipeBodyResult runRecipe(const ClientRecipe &recipe, const QString &html, const QString &pageUrl, int minChars)
{
    const QByteArray utf8 = html.toUtf8();
    Output parsed{gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()))};
    const GumboNode *root = parsed.output->document;

    std::vector<const GumboNode *> containers;
    select(root, parseSelector(recipe.container), containers, true);
    if (containers.empty())
        throw RecipeFailure(QStringLiteral("container_missing"), recipe.container);
    const GumboNode *container = containers.front();

    std::vector<const GumboNode *> removed;
    for (const QString &selector : recipe.remove)
        select(container, parseSelector(selector), removed, false);

    QByteArray raw;
    if (recipe.body.isEmpty()) {
        collectText(container, removed, raw);
    } else {
        std::vector<const GumboNode *> parts;
        select(container, parseSelector(recipe.body), parts, false);
        for (const GumboNode *part : parts) {
            raw += '\n';
            collectText(part, removed, raw);
            raw += '\n';
        }
    }
    RecipeBodyResult result;
    result.text = tidy(raw);
    if (result.text.size() < minChars)
        throw RecipeFailure(QStringLiteral("too_short"), QString::number(result.text.size()));
    if (!recipe.title.isEmpty()) {
        std::vector<const GumboNode *> titles;
        select(root, parseSelector(recipe.title), titles, true);
        if (!titles.empty()) {
            QByteArray text;
            collectText(titles.front(), {}, text);
            result.title = QString::fromUtf8(text).simplified();
        }
    }
    const QUrl page(pageUrl);
    result.nextUrl = link(root, recipe.next, page);
    result.prevUrl = link(root, recipe.prev, page);
    return result;
}
