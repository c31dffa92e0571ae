#pragma once

#include <QByteArrayView>
#include <QString>

// True when the file is a ZIP archive that looks like a comic: no EPUB or DOCX marker entry, and page
// images make up at least 80 % of the entries that count. Never throws.
bool isComicArchive(const QString &path);
// True when the first 512 bytes form a TAR header ("ustar" magic, or a matching header checksum).
bool isTarHeader(QByteArrayView head);
