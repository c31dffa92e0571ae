#pragma once

// Builders of small book files for the reader tests: ZIP containers (EPUB, DOCX), Palm databases with
// PalmDOC compression, legacy-encoded text and PDFs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

void writeFile(const QString &path, const QByteArray &bytes);
// A file in a directory that lives as long as the test program.
QString writeTemp(const QByteArray &bytes, const QString &suffix = QString());

// A ZIP archive of the entries in order (deflated unless `stored`).
QByteArray buildZip(const QList<std::pair<QString, QByteArray>> &entries, bool stored = false);

// Text in a legacy encoding through ICU ("Shift_JIS", "EUC-KR", "GBK", "windows-1258", ...).
QByteArray encodeAs(const char *encoding, const QString &text);

// A small EPUB: container, package document (in `opfDir`), the documents in spine order, an optional
// navigation document and any extra files (pictures ...).
struct EpubDoc
{
    QString id, href, body;  // body: the XHTML body content
};

struct EpubFixture
{
    QString title = "A Book", author = "An Author";
    QString opfDir = "OEBPS";
    QList<EpubDoc> docs;
    QString navBody;                                        // nav.xhtml body when not empty
    QStringList extraManifest;                              // raw <item .../> elements
    QString extraMetadata;                                  // raw elements inside <metadata>
    QList<std::pair<QString, QByteArray>> extraFiles;       // archive path → bytes
    QByteArray build() const;
};

QString xhtml(const QString &body);
// A PNG header of the given size (enough for size sniffing).
QByteArray pngBytes(int width, int height);
