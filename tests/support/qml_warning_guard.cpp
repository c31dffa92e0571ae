#include "support/qml_warning_guard.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace QmlWarningGuard {
namespace {

QtMessageHandler s_previous = nullptr;
std::atomic<int> s_expected{0};
std::atomic<int> s_seenWhileExpected{0};
std::atomic<int> s_outside{0};

void guard(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_previous)
        s_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    // A web page's console messages come in the category "js", without the file in the text.
    const bool pageConsole = context.category && std::strcmp(context.category, "js") == 0;
    if (!isQmlFault(message) || (message.startsWith(QLatin1String("Uncaught")) && !pageConsole))
        return;
    if (s_expected.load() > 0) {
        ++s_seenWhileExpected;
        return;
    }
    if (::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << "QML warning: " << message.toStdString();
    else
        ++s_outside;
}

} // namespace

bool isQmlFault(const QString &message)
{
    // What the QML engine prints for a fault in a view: the file and line first, then what went wrong; and what
    // a web page's console prints for an uncaught error of the same kinds (the application's own page scripts).
    static const QRegularExpression fault(QStringLiteral(
        R"(\.qml:\d+(:\d+)?: .*(Binding loop detected|ReferenceError:|TypeError:)|^(js: )?Uncaught (TypeError|ReferenceError))"));
    return fault.match(message).hasMatch();
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    s_previous = qInstallMessageHandler(&guard);
}

int reportOutsideTests(int result)
{
    const int outside = s_outside.load();
    if (outside == 0)
        return result;
    std::fprintf(stderr, "%d QML warning(s) outside any test (above): the run fails\n", outside);
    return 1;
}

Expected::Expected() : m_before(s_seenWhileExpected.load())
{
    ++s_expected;
}

Expected::~Expected()
{
    --s_expected;
}

int Expected::seen() const
{
    return s_seenWhileExpected.load() - m_before;
}

} // namespace QmlWarningGuard
