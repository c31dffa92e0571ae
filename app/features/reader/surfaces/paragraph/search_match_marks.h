#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QRectF>
#include <functional>
#include <optional>

// A matched range to mark on the page: the chapter and the UTF-16 range in its displayed text.
struct SearchMatchMark {
    int chapterIdx = 0;
    int start = 0;
    int end = 0;
    bool operator==(const SearchMatchMark &) const = default;
};

inline size_t qHash(const SearchMatchMark &m, size_t seed = 0)
{
    return qHashMulti(seed, m.chapterIdx, m.start, m.end);
}

// The mark the reading surfaces draw now (one reader shows at a time). Every paragraph listens to it directly,
// so setting a mark repaints only the paragraphs it enters or leaves; an equal mark changes nothing. The
// paragraph that drew the mark reports its rectangle in scene coordinates through `markShown`.
class SearchMatchMarks : public QObject
{
    Q_OBJECT
public:
    static SearchMatchMarks &instance();

    const std::optional<SearchMatchMark> &mark() const { return m_mark; }
    void setMark(std::optional<SearchMatchMark> mark);
    void clear() { setMark(std::nullopt); }

    std::function<void(const QRectF &sceneRect)> markShown;

signals:
    // The previous and the new mark, so a paragraph can tell whether it is concerned.
    void changed(const std::optional<SearchMatchMark> &previous, const std::optional<SearchMatchMark> &current);

private:
    std::optional<SearchMatchMark> m_mark;
};
