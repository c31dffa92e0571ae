#pragma once

#include <QStringList>

// Files and links named on the command line. The start-up stores the host's arguments here before anything
// else; the file-drop host later imports the book files among them once and then empties the list.
struct DesktopOpenFiles {
    static QStringList &launchArguments()
    {
        static QStringList arguments;
        return arguments;
    }
};
