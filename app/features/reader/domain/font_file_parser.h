#pragma once

#include "core/storage/custom_font.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <string>

// What a picked font file is, from its first four bytes.
enum class FontFileKind { trueType, openTypeCff, collection, woff, woff2, unknown };

// Why a file cannot serve as a reader font.
enum class FontFileProblem { notAFont, webFont, damaged, tooLarge };

// The largest font file the reader takes (40 MiB; exactly this many bytes is accepted).
inline constexpr qint64 kMaxFontFileBytes = 41'943'040;

class FontFileException : public std::exception
{
public:
    FontFileException(FontFileProblem problem, QString detail = QString());
    FontFileProblem problem() const { return m_problem; }
    QString detail() const { return m_detail; }
    // "FontFileException(FontFileProblem.damaged: no outlines)"; only for log lines.
    QString toString() const;
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    FontFileProblem m_problem;
    QString m_detail;
    std::string m_text;
};

// What the imported-fonts store needs of one font file.
struct FontFileInfo {
    FontFileKind kind = FontFileKind::unknown;
    QString family; // trimmed, never empty
    int weight = 400; // 100, 200, ... 900
    bool italic = false;
    bool variable = false; // has a weight axis
    QList<FontScript> scripts; // covered scripts, in the enumeration's order
};

// The script's name in its own writing, and the characters a font must map to cover it.
QString fontScriptLabel(FontScript script);
QString fontScriptProbe(FontScript script);

FontFileKind sniffFontKind(const QByteArray &head);

// Parses a TrueType/OpenType file or the first font of a collection; a pure function of the bytes (no file
// access, no state), safe on any thread. Throws FontFileException; a read outside the bytes anywhere in the
// file's structure is `damaged`. Counts read from the file never size an allocation.
FontFileInfo parseFontFile(const QByteArray &bytes);
