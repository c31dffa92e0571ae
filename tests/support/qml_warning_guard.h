#pragma once

#include <QString>

// A QML warning printed while a test runs fails that test: a binding loop, a ReferenceError or a TypeError is
// a fault in a view even when every assertion passed. The mains install this once, before any test; handlers a
// test installs pass messages on to it. Messages printed outside a test (at start-up or exit) fail the run.
namespace QmlWarningGuard {

void install();
// True when `message` is one of the warnings that fail a test.
bool isQmlFault(const QString &message);
// The program's exit status: `result`, or 1 with a line saying so when such warnings came outside any test.
int reportOutsideTests(int result);

// A test that provokes such a warning on purpose (to check the view survives it) holds one of these.
class Expected
{
public:
    Expected();
    ~Expected();
    Expected(const Expected &) = delete;
    Expected &operator=(const Expected &) = delete;
    int seen() const;

private:
    int m_before;
};

} // namespace QmlWarningGuard
