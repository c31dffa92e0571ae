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
