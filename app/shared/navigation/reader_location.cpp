/*
 * Builds the route text for a reading position and the number text that goes into it.
 * readerLocation settles the optional query first, then picks the path shape from the key's prefix
 * and joins the two. Keys and the scroll fraction are percent-encoded on the way in.
 */
#include "shared/navigation/reader_location.h"

#include <QLocale>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace ReaderRoutes {

namespace {

// Everything but unreserved characters is escaped, so a key holding "/" or "?" ("a/b" becomes
// "a%2Fb") stays inside one segment. The result is plain ASCII, so Latin-1 loses nothing.
QString component(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString shortestDoubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::abs(value);
    // Zero is tested apart because its magnitude falls below the 1e-6 bound.
    if (value == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        return text;
    }
    // Exponent form: the mantissa as short as it reads back, the exponent without padding ("1e-7", "1e+21").
    QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // Qt pads the exponent to two digits: "1e-07" splits into "1", "-" and "07", and the loop
    // trims that to "7".
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    const QChar sign = exponent.at(0);
    QString digits = exponent.mid(1);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return mantissa + QLatin1Char('e') + sign + digits;
}

QString readerLocation(const QString &familyKey, int chapterIdx, std::optional<int> highlightOffset,
                       std::optional<double> scrollPercent)
{
    QString query;
    // NaN is dropped here because clamping would let it through; 1.7 becomes "pct=1.0".
    if (highlightOffset)
        query = QStringLiteral("hl=") + QString::number(*highlightOffset);
    else if (scrollPercent && !std::isnan(*scrollPercent))
        query = QStringLiteral("pct=") + component(shortestDoubleText(std::clamp(*scrollPercent, 0.0, 1.0)));

    static const QString bookPrefix = QStringLiteral("book:");
    if (familyKey.startsWith(bookPrefix)) {
        QString location = QStringLiteral("/book/") + component(familyKey.mid(bookPrefix.size()))
                         + QStringLiteral("?idx=") + QString::number(chapterIdx);
        // The book form already opened its query with "idx", hence "&" here and "?" below.
        if (!query.isEmpty())
            location += QLatin1Char('&') + query;
        return location;
    }
    QString location = QStringLiteral("/novel/") + component(familyKey) + QStringLiteral("/reader/")
                     + QString::number(chapterIdx);
    return query.isEmpty() ? location : location + QLatin1Char('?') + query;
}

} // namespace ReaderRoutes
