/*
 * Carries a rule pack through a link or a file. A link is the pack's compact JSON, compressed and
 * base64-encoded; reading undoes these steps in reverse, under size bounds and strict decoding,
 * and ends in RulePack::parse, so links and pasted text obey the same rules. Other helpers find or
 * cut out links in running text and take the payload from a URL for decodePayload. The file half
 * builds a name from the pack and reads a file back as text.
 */
#include "features/glossary/domain/rule_pack_link.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <zlib.h>

namespace {

const QString kPrefix = QStringLiteral("quillnest://rules?d=");

// Spells kPrefix again with its question mark escaped, so the two must change together. The
// payload ends at the first character outside the URL-safe base64 alphabet, which leaves a full
// stop after a link out of the match.
const QRegularExpression &inTextPattern()
{
    static const QRegularExpression pattern(QStringLiteral("quillnest://rules\\?d=([A-Za-z0-9_-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<QByteArray> gzip(const QByteArray &data)
{
    z_stream z{};
    // 15 + 16 asks zlib for the largest window and a gzip wrapper; gunzipBounded uses the same
    // value and takes no other wrapper.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound covers the worst case, so one deflate call with Z_FINISH can end the stream
    // without a growing buffer.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    const qsizetype written = qsizetype(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.truncate(written);
    return out;
}

// At most `limit` bytes out of one gzip stream; none for anything else (more, a broken or foreign stream).
std::optional<QByteArray> gunzipBounded(const QByteArray &data, qsizetype limit)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&z);
            return std::nullopt;
        }
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        // The size is tested after each chunk, so out passes the limit by at most one buffer of
        // 16,384 bytes. A full buffer with no input left is not yet an error, as inflate may still
        // hold output; a partly filled one means the input was cut short.
        if (out.size() > limit || (result == Z_OK && z.avail_in == 0 && z.avail_out != 0)) {
            inflateEnd(&z);
            return std::nullopt; // too large, or the stream ended before its end
        }
    }
    // Bytes after the end of the stream, such as a second gzip member, refuse the data.
    const bool trailing = z.avail_in != 0;
    inflateEnd(&z);
    if (trailing)
        return std::nullopt;
    return out;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of a state kept for the next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> RulePackLink::encode(const RulePack &pack)
{
    const std::optional<QByteArray> packed = gzip(pack.encodeCompact());
    if (!packed)
        return std::nullopt;
    const QString link = kPrefix
        + QString::fromLatin1(packed->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The prefix counts too: its 20 characters leave 1,780 for the base64, which is 1,335 gzipped
    // bytes.
    if (link.size() > kMaxLength)
        return std::nullopt;
    return link;
}

RulePackParseResult RulePackLink::decodePayload(const QString &payload)
{
    if (payload.isEmpty() || payload.size() > kMaxLength)
        return RulePackError::notJson;
    if (payload.size() % 4 == 1)
        return RulePackError::notJson; // never valid base64
    // The padding that encode left out is put back: a payload of 6 characters gets two equals
    // signs, one of 7 gets one.
    QByteArray padded = payload.toLatin1();
    while (padded.size() % 4 != 0)
        padded.append('=');
    // Without the abort option Qt skips illegal characters and decodes the rest.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(padded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return RulePackError::notJson;
    const std::optional<QByteArray> inflated = gunzipBounded(*decoded, kMaxInflated);
    if (!inflated)
        return RulePackError::notJson;
    const std::optional<QString> text = strictUtf8(*inflated);
    if (!text)
        return RulePackError::notJson;
    return RulePack::parse(*text);
}

std::optional<QString> RulePackLink::firstIn(const QString &text)
{
    const QRegularExpressionMatch match = inTextPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

QString RulePackLink::stripFrom(const QString &text)
{
    if (!inTextPattern().match(text).hasMatch())
        return text;
    static const QRegularExpression spacesBeforeBreak(QStringLiteral("[ \\t]+\\n"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    QString out = text;
    out.remove(inTextPattern());
    // Goes before the breaks are counted: a link alone on an indented line leaves spaces behind,
    // which would split the run of breaks and keep it from shrinking to one blank line.
    out.replace(spacesBeforeBreak, QStringLiteral("\n"));
    out.replace(manyBreaks, QStringLiteral("\n\n"));
    return out.trimmed();
}

bool RulePackLink::matches(const QUrl &url)
{
    return url.scheme().toLower() == QLatin1String("quillnest") && url.host().toLower() == QLatin1String("rules");
}

std::optional<QString> RulePackLink::payloadOf(const QUrl &url)
{
    if (!matches(url))
        return std::nullopt;
    const QString d = QUrlQuery(url).queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);
    if (d.isEmpty())
        return std::nullopt;
    return d;
}

QString RulePackFiles::slugify(const QString &name)
{
    const QList<uint> points = name.toUcs4();
    // One character beyond ASCII gives up the whole name; fileName then uses the kind's wire name.
    if (std::any_of(points.begin(), points.end(), [](uint cp) { return cp > 127; }))
        return QString();
    QString out;
    // Starts as true so that leading symbols add no dash, and a run of symbols adds just one: " My
    // Rules: v2!" becomes "my-rules-v2-" and, after the chop, "my-rules-v2".
    bool dashed = true;
    for (const QChar c : name.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            out += c;
            dashed = false;
        } else {
            if (!dashed)
                out += u'-';
            dashed = true;
        }
    }
    if (out.endsWith(u'-'))
        out.chop(1);
    return out.left(40);
}

QString RulePackFiles::fileName(const RulePack &pack, const QDate &today)
{
    QString slug = slugify(pack.name);
    if (slug.isEmpty())
        slug = rulePackKindWire(pack.kind);
    return QStringLiteral("ondrel-") + slug + u'-' + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".ondrelrules");
}

std::optional<QString> RulePackFiles::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > RulePack::kMaxTextBytes)
        return std::nullopt;
    // The file may have grown since its size was asked; reading one byte past the limit shows that
    // there is more.
    const QByteArray bytes = file.read(RulePack::kMaxTextBytes + 1);
    if (bytes.size() > RulePack::kMaxTextBytes)
        return std::nullopt;
    return strictUtf8(bytes);
}
