#include "support/books/book_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <unicode/ucnv.h>
#include <zip.h>

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

QString writeTemp(const QByteArray &bytes, const QString &suffix)
{
    static QTemporaryDir dir;
    static int counter = 0;
    const QString path = dir.filePath(QStringLiteral("fixture-%1%2").arg(++counter).arg(suffix));
    writeFile(path, bytes);
    return path;
}

QByteArray buildZip(const QList<std::pair<QString, QByteArray>> &entries, bool stored)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip open");
    zip_source_keep(out);
    for (const auto &[name, data] : entries) {
        zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0)
            throw std::runtime_error("zip add");
        zip_set_file_compression(z, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(z) != 0)
        throw std::runtime_error("zip close");
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    QByteArray bytes(size, '\0');
    zip_source_read(out, bytes.data(), zip_uint64_t(size));
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

QByteArray encodeAs(const char *encoding, const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(encoding, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("no converter");
    QByteArray out(text.size() * 4 + 16, '\0');
    const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()), reinterpret_cast<const UChar *>(text.utf16()),
                                      int32_t(text.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status))
        throw std::runtime_error("encode failed");
    out.truncate(n);
    return out;
}

QString xhtml(const QString &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title></head><body>"
        + body + "</body></html>";
}

QByteArray pngBytes(int width, int height)
{
    QByteArray b("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (quint32 v : {quint32(width), quint32(height)})
        for (int s = 24; s >= 0; s -= 8)
            b += char((v >> s) & 0xFF);
    b += QByteArray(20, '\0');
    return b;
}

QByteArray EpubFixture::build() const
{
    const QString prefix = opfDir.isEmpty() ? QString() : opfDir + "/";
    QList<std::pair<QString, QByteArray>> entries;
    entries.append({QString("mimetype"), QByteArray("application/epub+zip")});
    entries.append({QString("META-INF/container.xml"),
                    QString("<?xml version=\"1.0\"?><container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"%1content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                            "</container>")
                        .arg(prefix)
                        .toUtf8()});
    QString manifest, spine;
    for (const EpubDoc &d : docs) {
        manifest += QString("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(d.id, d.href);
        spine += QString("<itemref idref=\"%1\"/>").arg(d.id);
        entries.append({prefix + d.href, xhtml(d.body).toUtf8()});
    }
    if (!navBody.isEmpty()) {
        manifest += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>";
        entries.append({prefix + "nav.xhtml", xhtml(navBody).toUtf8()});
    }
    manifest += extraManifest.join("");
    const QString opf = QString("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                                "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1</dc:title>"
                                "<dc:creator>%2</dc:creator>%3</metadata><manifest>%4</manifest><spine>%5</spine>"
                                "</package>")
                            .arg(title, author, extraMetadata, manifest, spine);
    entries.append({prefix + "content.opf", opf.toUtf8()});
    entries += extraFiles;
    return buildZip(entries);
}
