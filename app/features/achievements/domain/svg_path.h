#pragma once

#include <QPainterPath>
#include <QString>
#include <stdexcept>

// Malformed path data: a number before any command, or a command short of numbers.
class PathDataError : public std::runtime_error
{
public:
    PathDataError(const std::string &message, QString source) : std::runtime_error(message), m_source(std::move(source)) {}
    const QString &source() const { return m_source; }

private:
    QString m_source;
};

// The path-data syntax of the badge glyphs (M L H V C S Q A Z, absolute upper case, relative lower case; numbers
// separated by spaces, commas or a sign). Throws PathDataError and returns no partial path.
QPainterPath parseSvgPath(const QString &data);
