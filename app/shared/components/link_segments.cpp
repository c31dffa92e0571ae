/*
 * Splits text into plain and link segments and turns that list into other forms: rich text, link
 * positions and words to be spoken. Joined in order, the parsed segments give back the input text,
 * and linkStops counts its positions on that basis. The path helpers at the end are separate and
 * work on the string alone, without touching the file system.
 */
#include "shared/components/link_segments.h"

#include <QHashFunctions>
#include <QRegularExpression>

QString LinkSegment::toString() const
{
    return (isLink ? QStringLiteral("Link(\"") : QStringLiteral("Text(\"")) + text + QStringLiteral("\")");
}

size_t qHash(const LinkSegment &segment, size_t seed)
{
    return qHashMulti(seed, segment.text, segment.isLink);
}

QDebug operator<<(QDebug debug, const LinkSegment &segment)
{
    // The saver restores the stream's quoting and spacing on return, so noquote does not leak into
    // the caller's output.
    QDebugStateSaver saver(debug);
    debug.noquote() << segment.toString();
    return debug;
}

namespace {
bool isTrailingPunctuation(QChar c)
{
    static const QString set = QStringLiteral(".,;:!?)]}'\"");
    return set.contains(c);
}
} // namespace

QList<LinkSegment> parseLinkSegments(const QString &text)
{
    // A match needs at least one character after its prefix and ends at white space or an opening
    // angle bracket.
    static const QRegularExpression pattern(QStringLiteral("(?:https?://|quillnest://|www\\.)[^\\s<]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<LinkSegment> segments;
    qsizetype previousEnd = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > previousEnd)
            segments.append({text.mid(previousEnd, match.capturedStart() - previousEnd), false});
        QString link = match.captured();
        // Sentence punctuation is peeled off the end one character at a time, but a closing
        // bracket stays when it has an opening partner in the link. For a match ending in
        // "a_(b))." the dot and the outer bracket go, then one of each bracket remains and the
        // loop stops at "a_(b)".
        while (!link.isEmpty() && isTrailingPunctuation(link.back())) {
            if (link.back() == QLatin1Char(')') && link.count(QLatin1Char('(')) >= link.count(QLatin1Char(')')))
                break;
            link.chop(1);
        }
        const QString dropped = match.captured().mid(link.size());
        segments.append({link, true});
        if (!dropped.isEmpty())
            segments.append({dropped, false});
        // Counting from the end of the full match, not of the trimmed link, keeps the dropped
        // punctuation from being added twice.
        previousEnd = match.capturedEnd();
    }
    if (previousEnd < text.size())
        segments.append({text.mid(previousEnd), false});
    return segments;
}


QString linkSegmentsToRichText(const QList<LinkSegment> &segments, const QString &linkColor, const QString &underlineColor)
{
    const QString decoration = underlineColor.isEmpty()
                                   ? QString()
                                   : QStringLiteral("; text-decoration-color:") + underlineColor.toHtmlEscaped();
    QString html;
    for (const LinkSegment &segment : segments) {
        // Escaping comes before any tags are added, so markup in the text shows as plain
        // characters and the line breaks inserted below survive.
        const QString escaped = segment.text.toHtmlEscaped();
        // The three-argument arg() fills the places in one pass, so a percent sequence such as %20
        // inside a link is not taken for a placeholder.
        if (segment.isLink)
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline%3\">%1</a>")
                        .arg(escaped, linkColor.toHtmlEscaped(), decoration);
        else
            html += QString(escaped).replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    }
    return html;
}

// Positions are in QString units over the joined segment texts, with the end just past the link: 4
// units of text and then a link of 10 give 4..14.
QList<LinkStop> linkStops(const QList<LinkSegment> &segments)
{
    QList<LinkStop> stops;
    qsizetype at = 0;
    for (const LinkSegment &segment : segments) {
        if (segment.isLink)
            stops.append({at, at + segment.text.size(), segment.text});
        at += segment.text.size();
    }
    return stops;
}

QString linkSegmentsSpokenText(const QList<LinkSegment> &segments)
{
    QString spoken;
    for (const LinkSegment &segment : segments) {
        if (segment.isLink)
            spoken += QStringLiteral("Link: ");
        spoken += segment.text;
    }
    return spoken;
}

QString pathFileName(const QString &path)
{
    // Both kinds of slash count, whatever the platform. Without one, cut is -1 and the whole path
    // is the name; a path ending in a slash gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString pathFolder(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut);
}

// Shows the last folder and the file name, joined by a forward slash: C:\Docs\Books\a.txt becomes
// Books/a.txt, while C:\a.txt becomes just a.txt.
QString savedFileLocationLabel(const QString &path)
{
    const QString file = pathFileName(path);
    QString folder = pathFileName(pathFolder(path));
    // A drive root ("C:") is no folder name worth showing.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:$"));
    if (driveRoot.match(folder).hasMatch())
        folder.clear();
    return folder.isEmpty() ? file : folder + QLatin1Char('/') + file;
}
