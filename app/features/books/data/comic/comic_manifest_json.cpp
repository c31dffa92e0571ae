/*
 * Converts a ComicManifest to and from its JSON object and answers per-page questions about it.
 * Reading is strict about the top-level keys and lenient about what their arrays hold: arrayOrFail
 * and textOrFail throw for a value of the wrong kind, while a bad item is dropped or becomes an
 * unknown size. The order inside the lists matters, since aspectOf finds a size by page index and
 * chapterAt walks the chapters from the front.
 */
#include "features/books/data/comic/comic_manifest.h"

#include <QJsonArray>
#include <QVariant>

#include <climits>

#include <cmath>

// What comic.json says, read and written without touching a file: the parser's side, also what the manifest
// fuzz target runs. Saving, loading and resolving page paths are comic_manifest.cpp's.

QString comicReadingModeId(ComicReadingMode mode)
{
    switch (mode) {
    case ComicReadingMode::rightToLeft: return QStringLiteral("rtl");
    case ComicReadingMode::vertical: return QStringLiteral("vertical");
    case ComicReadingMode::leftToRight: break;
    }
    return QStringLiteral("ltr");
}

ComicReadingMode comicReadingModeFromId(const std::optional<QString> &id)
{
    // Looks the id up through comicReadingModeId, so both directions share one spelling of each
    // id.
    for (ComicReadingMode m : {ComicReadingMode::leftToRight, ComicReadingMode::rightToLeft, ComicReadingMode::vertical})
        if (id && comicReadingModeId(m) == *id)
            return m;
    return ComicReadingMode::leftToRight;
}

namespace {

// An integer of JSON: a number without a fraction as written (800.0 is not one).
std::optional<qint64> jsonInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // The variant keeps the number's own type: 800 arrives as an integer, 800.5 as a double, which
    // is refused.
    const QVariant var = v.toVariant();
    if (var.typeId() != QMetaType::LongLong && var.typeId() != QMetaType::Int)
        return std::nullopt;
    return var.toLongLong();
}

QJsonArray arrayOrFail(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // A JSON null counts as a missing key, not as a value of the wrong kind.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw ComicManifestError(std::string("comic.json: \"") + key + "\" is not an array");
    return v.toArray();
}

std::optional<QString> textOrFail(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw ComicManifestError(std::string("comic.json: \"") + key + "\" is not a text");
    return v.toString();
}

}  // namespace

QJsonObject ComicManifest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("pages"), QJsonArray::fromStringList(pages));
    QJsonArray sizeArray;
    // A null holds the place of an unknown size, so the sizes after it keep their page index.
    for (const std::optional<ComicPageSize> &s : sizes)
        sizeArray.append(s ? QJsonValue(QJsonArray{s->width, s->height}) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("sizes"), sizeArray);
    QJsonArray chapterArray;
    for (const ComicChapterMark &c : chapters)
        chapterArray.append(QJsonObject{{QStringLiteral("title"), c.title}, {QStringLiteral("start"), c.start}});
    o.insert(QStringLiteral("chapters"), chapterArray);
    o.insert(QStringLiteral("mode"), comicReadingModeId(mode));
    if (summary)
        o.insert(QStringLiteral("summary"), *summary);
    return o;
}

std::optional<ComicManifest> ComicManifest::fromJson(const QJsonObject &json)
{
    ComicManifest m;
    for (const QJsonValue &v : arrayOrFail(json, "pages"))
        if (v.isString())
            m.pages.append(v.toString());
    // These keys are read before the test for empty pages, so a "sizes" that holds a text throws
    // even when "pages" is missing.
    const QJsonArray sizes = arrayOrFail(json, "sizes");
    const QJsonArray chapters = arrayOrFail(json, "chapters");
    const std::optional<QString> mode = textOrFail(json, "mode");
    m.summary = textOrFail(json, "summary");
    if (m.pages.isEmpty())
        return std::nullopt;
    for (const QJsonValue &v : sizes) {
        std::optional<ComicPageSize> size;
        if (v.isArray() && v.toArray().size() == 2) {
            const std::optional<qint64> w = jsonInteger(v.toArray()[0]), h = jsonInteger(v.toArray()[1]);
            // The range is checked in 64 bits before narrowing to int. Refusing zero also keeps
            // aspectOf from dividing by a zero width for sizes read here.
            if (w && h && *w > 0 && *h > 0 && *w <= INT_MAX && *h <= INT_MAX)
                size = ComicPageSize{int(*w), int(*h)};
        }
        m.sizes.append(size);
    }
    for (const QJsonValue &v : chapters) {
        if (!v.isObject())
            continue;
        const QJsonObject c = v.toObject();
        const std::optional<qint64> start = jsonInteger(c.value(QStringLiteral("start")));
        // A chapter without a text title, or with a start that is not an integer in int range, is
        // left out and the rest are kept.
        if (!c.value(QStringLiteral("title")).isString() || !start || *start < INT_MIN || *start > INT_MAX)
            continue;
        m.chapters.append({c.value(QStringLiteral("title")).toString(), int(*start)});
    }
    m.mode = comicReadingModeFromId(mode);
    return m;
}

// Finds the last mark that starts at or before the page. With starts 0, 10 and 25, page 12 gives
// the mark at 10. The walk stops at the first later start, so the marks must be in ascending
// order; a page before the first start gives nothing.
std::optional<ComicChapterMark> ComicManifest::chapterAt(int page) const
{
    std::optional<ComicChapterMark> found;
    for (const ComicChapterMark &c : chapters) {
        if (c.start > page)
            break;
        found = c;
    }
    return found;
}

double ComicManifest::aspectOf(int page) const
{
    // The upper bound is the length of sizes, not of pages, as sizes may be the shorter list.
    if (page < 0 || page >= sizes.size() || !sizes[page])
        return kComicUnknownAspect;
    return double(sizes[page]->height) / double(sizes[page]->width);
}

ComicManifest ComicManifest::copyWith(ComicReadingMode newMode) const
{
    ComicManifest m = *this;
    m.mode = newMode;
    return m;
}
