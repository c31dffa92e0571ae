/*
 * Reads the text of a ComicInfo.xml into a ComicInfo value and builds one display title from it.
 * parseComicInfo loads a UTF-8 copy into a DOM, checks the root element and takes its direct
 * children by name. They pass through textOf, which makes a blank element an absent value, and
 * displayTitle relies on that when it decides which separators to write.
 */
#include "features/books/data/comic/comic_info.h"

#include "features/books/data/xml_util.h"

#include <QStringList>

#include <pugixml.hpp>

#include <cstring>

namespace {

// All descendant text of an element, trimmed; nothing when that is empty.
std::optional<QString> textOf(const pugi::xml_node &element)
{
    if (!element)
        return std::nullopt;
    const QString all = xmlu::innerText(element).trimmed();
    if (all.isEmpty())
        return std::nullopt;
    return all;
}

}  // namespace

std::optional<QString> ComicInfo::displayTitle() const
{
    QStringList parts;
    if (series)
        parts << *series;
    if (number)
        parts << QStringLiteral("#") + *number;
    const QString joined = parts.join(u' ');
    if (joined.isEmpty())
        return title;
    if (!title)
        return joined;
    return joined + QStringLiteral(": ") + *title;
}

std::optional<ComicInfo> parseComicInfo(const QString &xml)
{
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    // Default options: no DOCTYPE processing and only the predefined entities, so no file or URL is ever read.
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!xmlu::hasLocalName(root, "ComicInfo"))
        return std::nullopt;
    ComicInfo info;
    if (const pugi::xml_node pages = root.child("Pages")) {
        // The first FrontCover page whose Image is a decimal number wins. One with a missing or
        // non-numeric Image is passed over and the search goes on. The index is not compared with
        // a page count here; comicResultOf does that.
        for (pugi::xml_node page = pages.child("Page"); page; page = page.next_sibling("Page")) {
            if (std::strcmp(page.attribute("Type").value(), "FrontCover") != 0)
                continue;
            bool ok = false;
            const int index = QString::fromUtf8(page.attribute("Image").value()).toInt(&ok, 10);
            if (ok) {
                info.frontCover = index;
                break;
            }
        }
    }
    info.title = textOf(root.child("Title"));
    info.series = textOf(root.child("Series"));
    info.number = textOf(root.child("Number"));
    info.writer = textOf(root.child("Writer"));
    if (!info.writer)
        info.writer = textOf(root.child("Penciller"));
    info.summary = textOf(root.child("Summary"));
    // An absent Manga element compares unequal, so it gives false, as does any other value, "Yes"
    // included.
    info.manga = textOf(root.child("Manga")) == QStringLiteral("YesAndRightToLeft");
    return info;
}
