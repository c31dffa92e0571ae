#pragma once

#include <QString>
#include <optional>

namespace ReaderRoutes {

// The route of a reading position. A "book:" family key gives "/book/<key>?idx=<n>", any other key
// "/novel/<key>/reader/<n>"; keys are one percent-encoded segment. `hl` wins over `pct`; `pct` is clamped to
// 0..1 and written in the shortest round-trip form that always shows a fraction ("1.0", "0.25", "1e-7").
QString readerLocation(const QString &familyKey, int chapterIdx, std::optional<int> highlightOffset = std::nullopt,
                       std::optional<double> scrollPercent = std::nullopt);

// The shortest text that reads back as `value`, with ".0" on whole numbers and a bare exponent ("1e-7").
QString shortestDoubleText(double value);

} // namespace ReaderRoutes
