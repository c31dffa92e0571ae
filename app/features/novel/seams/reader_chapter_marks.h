#pragma once

#include <QString>
#include <memory>

class AppScope;

// The novel page's read marks, as the reader sets them: a chapter read to its end is marked read. The novel
// page fills this with its read-marks controller.
class ReaderChapterMarks
{
public:
    virtual ~ReaderChapterMarks() = default;
    static ReaderChapterMarks &instance();
    static std::unique_ptr<ReaderChapterMarks> create(AppScope &);
    virtual void markReadFromReader(int /*idx*/, const QString &/*familyKey*/) {}
};
