// The selection commands' own texts (the commands themselves are methods of App).
#pragma once

#include <QString>

namespace vellumo {

// The type filters of the file dialog, in Qt's syntax: "Supported Files (...)" first,
// then "All Files" with the pattern that matches every file on this system.
QString _file_filters();

}  // namespace vellumo
