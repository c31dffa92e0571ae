/*
 * Parses a plain-text book into titled sections. The bytes are read and decoded, split into
 * trimmed lines and searched for a title page; the lines after it are joined into paragraphs and
 * handed to autoSplitParagraphs. Each step takes the result of the one before, and the later ones
 * rely on the form txtLines gives: an empty string is a blank line, and a line neither starts nor
 * ends with a space or tab. Cancellation and empty text leave through exceptions.
 */
#include "features/books/data/txt_parser.h"

#include "features/books/data/book_file_io.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/text_decoding.h"
#include "features/books/data/text_sectioning.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QRegularExpression &titleLine()
{
    static const QRegularExpression re(
        QStringLiteral("^(title|tên truyện|ten truyen|书名|書名|題名|제목|judul|título|titre|titel|название)\\s*[:：]\\s*(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &authorLine()
{
    static const QRegularExpression re(
        QStringLiteral("^(tác giả|tac gia|author|autor|auteur|автор|作者|著|作|저자|ผู้แต่ง|penulis)\\s*[:：]\\s*(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isSentenceEnd(QChar c)
{
    switch (c.unicode()) {
    case u'!': case u'"': case u'\'': case u'.': case u':': case u'?': case 0x2019: case 0x201D: case 0x2026:
    case 0x3002: case 0x300D: case 0xFF01: case 0xFF1A: case 0xFF1F: return true;
    default: return false;
    }
}

bool isIndent(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x3000) || c == QChar(0x00A0);
}

// Form feed and vertical tab are trimmed at the end of a line only, yet a line holding nothing but
// a page break still comes out empty, because the trim from the right reaches its start.
bool isTrailingBlank(QChar c)
{
    return isIndent(c) || c == u'\f' || c == u'\v';
}

// The text has one non-empty line and it is neither a "Title:" nor an "Author:" line.
bool isLoneGuessedTitle(const QStringList &lines)
{
    const QString *only = nullptr;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (only)
            return false;
        only = &line;
    }
    return only && !titleLine().match(*only).hasMatch() && !authorLine().match(*only).hasMatch();
}

}  // namespace

QStringList txtLines(const QString &input)
{
    QStringView text(input);
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    QStringList lines;
    qsizetype start = 0;
    auto push = [&](qsizetype end) {
        QStringView line = text.mid(start, end - start);
        qsizetype a = 0, b = line.size();
        while (a < b && isIndent(line[a]))
            ++a;
        while (b > a && isTrailingBlank(line[b - 1]))
            --b;
        lines.append(line.mid(a, b - a).toString());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            push(i);
            // A \r\n pair is one break. Without the skip it would add an empty line, which
            // txtParagraphs takes for the end of a paragraph.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Runs also when the text is empty or ends in a break, so the list has at least one line:
    // "a\r\n" gives "a" and an empty line.
    push(text.size());
    return lines;
}

TxtTitlePage txtTitlePage(const QStringList &lines, const QString &fallbackTitle)
{
    QString title;
    std::optional<QString> author;
    bool haveTitle = false;
    QList<qsizetype> recorded;
    // Labelled lines are looked for in the first 20 lines, blank ones included, and the first of
    // each kind wins.
    const qsizetype scan = std::min<qsizetype>(20, lines.size());
    for (qsizetype i = 0; i < scan; ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        if (!author) {
            const QRegularExpressionMatch m = authorLine().match(line);
            if (m.hasMatch()) {
                author = m.captured(2).trimmed();
                recorded.append(i);
                continue;
            }
        }
        if (!haveTitle) {
            const QRegularExpressionMatch m = titleLine().match(line);
            if (m.hasMatch()) {
                title = m.captured(2).trimmed();
                haveTitle = true;
                recorded.append(i);
            }
        }
    }
    if (!haveTitle) {
        qsizetype first = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!lines[i].isEmpty()) {
                first = i;
                break;
            }
        // Without a title label the first non-empty line may be the title, unless it was already
        // taken as the author. It must be short, no chapter heading, not end like prose, and be
        // followed by a blank line, an author line or the end of the text.
        if (first >= 0 && !recorded.contains(first)) {
            const QString &line = lines[first];
            const QChar last = line.back();
            const bool prose = last == u'.' || last == u',' || last == QChar(0x3002) || last == QChar(0xFF0C);
            const bool nextOk = first + 1 >= lines.size() || lines[first + 1].isEmpty()
                || authorLine().match(lines[first + 1]).hasMatch();
            if (line.size() <= 60 && !looksLikeChapterHeading(line) && !prose && nextOk) {
                title = line;
                recorded.append(first);
            }
        }
    }
    qsizetype bodyStart = 0;
    if (!recorded.isEmpty()) {
        bodyStart = *std::max_element(recorded.begin(), recorded.end()) + 1;
        for (qsizetype i = 0; i < bodyStart; ++i)
            if (!lines[i].isEmpty() && !recorded.contains(i)) {
                bodyStart = i;
                break;
            }
    }
    while (bodyStart < lines.size() && lines[bodyStart].isEmpty())
        ++bodyStart;
    if (author && author->isEmpty())
        author.reset();
    return {title.isEmpty() ? fallbackTitle : title, author, bodyStart};
}

// The lines must be non-empty, since back() needs a character. With a median length of 72, lines
// of 54 to 90 units count as near it. At least 60 percent must be near and half must stop without
// sentence punctuation, which is how text cut at a fixed width looks.
bool isHardWrapped(const QStringList &lines)
{
    if (lines.size() < 8)
        return false;
    QList<qsizetype> lengths;
    for (const QString &l : lines)
        lengths.append(l.size());
    std::sort(lengths.begin(), lengths.end());
    const qsizetype median = lengths[lengths.size() / 2];
    if (median < 40 || median > 120)
        return false;
    qsizetype near = 0, open = 0;
    for (const QString &l : lines) {
        if (std::abs(double(l.size() - median)) <= double(median) * 0.25)
            ++near;
        if (!isSentenceEnd(l.back()))
            ++open;
    }
    return double(near) >= 0.6 * double(lines.size()) && double(open) >= 0.5 * double(lines.size());
}

QStringList txtParagraphs(const QStringList &lines, const BookParseCancelled &cancelled)
{
    QStringList nonEmpty;
    for (const QString &l : lines)
        if (!l.isEmpty())
            nonEmpty.append(l);
    if (nonEmpty.isEmpty())
        return {};
    throwIfParseCancelled(cancelled);
    // The test sees text lines alone, but reflowLines gets the blank ones too, since they end
    // paragraphs.
    if (isHardWrapped(nonEmpty))
        return reflowLines(lines, cancelled);
    QStringList out;
    QString buffer;
    auto close = [&] {
        const QString t = buffer.trimmed();
        if (!t.isEmpty())
            out.append(t);
        buffer.clear();
    };
    qsizetype seen = 0;
    for (const QString &line : lines) {
        if ((++seen & 4095) == 0)
            throwIfParseCancelled(cancelled);
        if (line.isEmpty()) {
            close();
        } else if (looksLikeChapterHeading(line)) {
            close();
            out.append(line.trimmed());
        } else {
            // In text that is not wrapped, a line break ends the paragraph only after sentence
            // punctuation. "He said" and "hello." become "He said hello.", and a following "Then"
            // starts a new paragraph. Between two CJK characters no space is added.
            if (!buffer.isEmpty() && isSentenceEnd(buffer.back()))
                close();
            else if (!buffer.isEmpty() && !(isCjkJoinChar(buffer.back()) && isCjkJoinChar(line.front())))
                buffer += u' ';
            buffer += line;
        }
    }
    close();
    return out;
}

LocalImportResult parseTxtString(const QString &text, const QString &fallbackTitle, const BookParseCancelled &cancelled)
{
    throwIfParseCancelled(cancelled);
    // The marker characters of the book parsers never reach a stored section, also when a text file holds them.
    const QStringList lines = txtLines(normalizeNfc(stripNonCharacters(text)));
    throwIfParseCancelled(cancelled);
    if (std::all_of(lines.begin(), lines.end(), [](const QString &l) { return l.isEmpty(); }))
        throw TextEmptyError();
    const TxtTitlePage page = txtTitlePage(lines, fallbackTitle);
    // bodyStart can equal the number of lines; mid() then gives an empty list, and the check below
    // decides what happens.
    QStringList paragraphs = txtParagraphs(lines.mid(page.bodyStart), cancelled);
    // A file of one short line reads like a bare title, yet that line is all the user wrote: it stays the text
    // as well. A real title page ("Title:" or "Author:" lines) with nothing after it still holds no text.
    if (paragraphs.isEmpty() && isLoneGuessedTitle(lines))
        paragraphs = txtParagraphs(lines, cancelled);
    if (paragraphs.isEmpty())
        throw TextEmptyError();
    throwIfParseCancelled(cancelled);
    // Sections cut by size get an empty title; those cut at headings bring their own.
    const QList<SectionText> sections = autoSplitParagraphs(paragraphs, [](int) { return QString(); });
    if (sections.isEmpty())
        throw TextEmptyError();
    LocalImportResult result;
    result.title = page.title;
    result.author = page.author;
    // Each section becomes a single block, its paragraphs separated by an empty line.
    for (const SectionText &s : sections)
        result.sections.append({s.title, {LocalImportBlock(s.paragraphs.join(QStringLiteral("\n\n")))}});
    return result;
}

TxtParseResult parseTxtFile(const QString &path, const QString &fallbackTitle, const BookParseLimits &limits,
                            const BookParseCancelled &cancelled)
{
    throwIfParseCancelled(cancelled);
    // The callback throws, so an oversized file ends the parse before decoding.
    const QByteArray bytes = readBookFile(path, limits.maxTextFileBytes, [] {
        throw BookFileError("text file too large");
    });
    throwIfParseCancelled(cancelled);
    DecodedText decoded = decodeText(bytes);
    return {parseTxtString(decoded.text, fallbackTitle, cancelled), decoded.encoding};
}

// Parameters are taken by value because the coroutine can outlive the caller's arguments, and the
// lambda holds its own copies for the worker.
QCoro::Task<TxtParseResult> parseTxtAtPath(QString path, QString fallbackTitle, BookParseLimits limits,
                                           BookParseCancelled cancelled)
{
    auto task = runBookWorker([path, fallbackTitle, limits, cancelled] {
        return parseTxtFile(path, fallbackTitle, limits, cancelled);
    });
    TxtParseResult result = co_await task;
    co_return result;
}
