#pragma once

#include <QFont>
#include <QObject>

// Whether a button's label reads as the catalogue writes it: the program's control style shows every button text
// that does not set its own case in capitals.
inline bool readsAsWritten(const QObject *button)
{
    return button && button->property("font").value<QFont>().capitalization() == QFont::MixedCase;
}

