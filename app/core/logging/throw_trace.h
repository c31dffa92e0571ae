#pragma once

#include <QString>
#include <exception>

// Where an exception came from, for the failure lines that give it after the error: the call stack as it was
// when the exception was thrown (recorded at the throw, in this program and in every library it loads), one
// frame a line, innermost first. Each frame is "<module>(<function>+<offset>)" when the module names the
// function, else "<module>(+<offset>)", which addr2line turns into a function and line. "(no stack trace)"
// when none was recorded for this exception (one made without a throw, or thrown before many later ones).
QString thrownStackTrace(std::exception_ptr error);
