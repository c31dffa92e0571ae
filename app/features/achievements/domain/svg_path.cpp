/*
 * Turns SVG path data into a QPainterPath. The text is first cut into command letters and numbers,
 * then parseSvgPath walks the tokens, collecting as many numbers as the current command needs and
 * carrying the pen position, the subpath start and the last cubic control point from one command
 * to the next. Arcs have no direct match in the painter path calls used here, so arcTo rewrites
 * them as cubic curves. Data that breaks off inside a command or has numbers without a command
 * raises PathDataError, and the partly built path is dropped.
 */
#include "features/achievements/domain/svg_path.h"

#include <QList>
#include <QRegularExpression>
#include <QtMath>
#include <cmath>
#include <optional>
#include <variant>

namespace {

using Token = std::variant<QChar, double>;

QList<Token> tokenise(const QString &data)
{
    // Numbers need no separator between them: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and
    // .5. Commas and spaces match nothing and simply fall between tokens.
    static const QRegularExpression pattern(
        QStringLiteral(R"([MmLlHhVvCcSsQqAaZz]|[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)"));
    QList<Token> tokens;
    auto it = pattern.globalMatch(data);
    while (it.hasNext()) {
        const QString text = it.next().captured(0);
        // The length alone is not enough, since a single digit is also one character long.
        if (text.size() == 1 && text[0].isLetter())
            tokens.append(text[0]);
        else
            tokens.append(text.toDouble());
    }
    return tokens;
}

int arity(QChar command)
{
    // How many numbers one round of the command consumes; upper and lower case take the same
    // amount. Z takes none and falls to the default.
    switch (command.toUpper().unicode()) {
    case 'M':
    case 'L':
        return 2;
    case 'H':
    case 'V':
        return 1;
    case 'C':
        return 6;
    case 'S':
    case 'Q':
        return 4;
    case 'A':
        return 7;
    default:
        return 0;
    }
}

// The elliptical arc from `from` to `to` as cubic pieces of at most a quarter turn each.
void arcTo(QPainterPath &path, QPointF from, double rx, double ry, double rotationDeg, bool large, bool sweep, QPointF to)
{
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A flat ellipse is drawn as a straight line, which also keeps the divisions by rx and ry
    // below from dividing by zero.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = qDegreesToRadians(rotationDeg);
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2;
    const double dy = (from.y() - to.y()) / 2;
    // Half the chord between the end points, turned into the ellipse's own axes, so the rotation
    // can be ignored until the centre is turned back.
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the radii are too short to span the end points, so both grow by the same factor
    // until they just fit. Radii of 5 across a distance of 20 give lambda 4 and become 10, with
    // the centre halfway.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push the quotient slightly below zero when the radii only just fit; the max
    // keeps the square root from giving NaN.
    double factor = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses pass through both points, and the sign picks the centre of one of them.
    // Together with the direction forced on delta below, this selects one of four possible arcs.
    if (large == sweep)
        factor = -factor;
    const double cxp = factor * rx * y1 / ry;
    const double cyp = -factor * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double delta = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // atan2 gives the shorter way round, so a full turn is added or taken off when its sign
    // disagrees with the sweep flag.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;

    // The small subtraction stops a quarter turn that rounds slightly high from being split in
    // two. A half turn gives 2 pieces.
    const int pieces = int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9));
    const double step = delta / std::max(pieces, 1);
    // Length of the control arms relative to the tangent, about 0.5523 for a quarter turn. A
    // negative step makes k negative, which points the arms the other way.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto onEllipse = [&](double a) {
        const double ex = rx * std::cos(a);
        const double ey = ry * std::sin(a);
        return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
    };
    double t = theta1;
    for (int i = 0; i < pieces; ++i) {
        const double t2 = t + step;
        // Control points: the tangent at each end scaled by k.
        const auto tangent = [&](double a) {
            const double ex = -rx * std::sin(a);
            const double ey = ry * std::cos(a);
            return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
        };
        const QPointF p1 = onEllipse(t);
        const QPointF p2 = onEllipse(t2);
        // The last piece ends exactly on the requested point, so rounding in the angles leaves no
        // gap before the next command.
        const QPointF end = i == pieces - 1 ? to : p2;
        path.cubicTo(p1 + k * tangent(t), p2 - k * tangent(t2), end);
        t = t2;
    }
}

} // namespace

QPainterPath parseSvgPath(const QString &data)
{
    const QList<Token> tokens = tokenise(data);
    QPainterPath path;
    QPointF current;
    QPointF start;
    std::optional<QChar> command;
    std::optional<QPointF> lastControl;
    qsizetype i = 0;
    const auto fail = [&data](const char *message) { throw PathDataError(message, data); };
    while (i < tokens.size()) {
        if (const QChar *letter = std::get_if<QChar>(&tokens[i])) {
            command = *letter;
            ++i;
            // Z has no numbers to wait for and must run at once; other letters go round again to
            // meet their first number.
            if (command->toUpper() != QLatin1Char('Z'))
                continue;
        } else if (!command) {
            // Also reached by a number directly after Z, because Z clears the command.
            fail("path data must start with a command");
        }
        const QChar c = *command;
        const int n = arity(c);
        double v[7] = {};
        // The command stays set after a round, so "L 1 2 3 4" draws two lines.
        for (int k = 0; k < n; ++k) {
            if (i >= tokens.size() || !std::holds_alternative<double>(tokens[i]))
                fail("path data ends in the middle of a command");
            v[k] = std::get<double>(tokens[i++]);
        }
        const bool relative = c.isLower();
        // Fixed before the pen moves, so all points of a relative curve are offset from where the
        // command began.
        const QPointF origin = relative ? current : QPointF();
        const auto at = [&](int k) { return QPointF(v[k], v[k + 1]) + origin; };
        std::optional<QPointF> control;
        switch (c.toUpper().unicode()) {
        case 'M':
            current = start = at(0);
            path.moveTo(current);
            // Further pairs after a move are lines: "M0 0 10 0" moves to the origin and draws to
            // (10, 0).
            command = relative ? QLatin1Char('l') : QLatin1Char('L');
            break;
        case 'L':
            current = at(0);
            path.lineTo(current);
            break;
        case 'H':
            // Adds just the x of the pen when relative; the y is kept as it is in both forms.
            current = QPointF(v[0] + (relative ? current.x() : 0), current.y());
            path.lineTo(current);
            break;
        case 'V':
            current = QPointF(current.x(), v[0] + (relative ? current.y() : 0));
            path.lineTo(current);
            break;
        case 'C':
            control = at(2);
            path.cubicTo(at(0), *control, at(4));
            current = at(4);
            break;
        case 'S': {
            // Mirrors the previous control point through the pen for a smooth join: pen (10, 0)
            // and control (8, 3) give (12, -3). Without a preceding C or S the pen itself is used.
            const QPointF first = lastControl ? 2 * current - *lastControl : current;
            control = at(0);
            path.cubicTo(first, *control, at(2));
            current = at(2);
            break;
        }
        case 'Q':
            path.quadTo(at(0), at(2));
            current = at(2);
            break;
        case 'A': {
            // The offset applies to the end point alone; radii, rotation and flags read the same
            // in both forms.
            const QPointF end = QPointF(v[5], v[6]) + origin;
            arcTo(path, current, v[0], v[1], v[2], v[3] != 0, v[4] != 0, end);
            current = end;
            break;
        }
        case 'Z':
            path.closeSubpath();
            // The pen returns to the start of the subpath, from which a following relative command
            // is measured.
            current = start;
            command.reset();
            break;
        }
        // Empty after everything but C and S, so an old control point cannot leak into a later S.
        lastControl = control;
    }
    return path;
}
