#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AppScope;

// The novel page's read marks, as the reader sets and shows them: a chapter read to its end is marked read; the
// chapters a move jumps over get no mark (lying before the reading place is what makes them read). The novel page
// fills this with its read-marks controller.
class ReaderChapterMarks
{
public:
    virtual ~ReaderChapterMarks() = default;
    static ReaderChapterMarks &instance();
    static std::unique_ptr<ReaderChapterMarks> create(AppScope &);
    virtual void markReadFromReader(int /*idx*/, const QString &/*familyKey*/) {}
    // A work's marks (index → read) as they change, while the returned watch lives; none by default.
    virtual std::unique_ptr<QObject> watchMarks(const QString &/*familyKey*/,
                                                std::function<void(const QMap<int, bool> &)> /*changed*/)
    {
        return {};
    }
};
