// Start-up and shutdown: the process's identity, the toolkit's set-up, the main window
// and its event loop, and the fatal handler around them.
#pragma once

#include <string>

#include "app/main_window.hpp"

class QApplication;

namespace vellumo {

// "{publisher}.{short name}.{version}", the identity the shell groups windows by.
std::string _process_identity();

// Toolkit settings every window relies on (the widget style that honours the palette,
// no automatic quit when a window closes: only the exit command ends the loop).
void _prepare_toolkit(QApplication& app);

// Builds the root and main window, runs the event loop, and handles anything that
// escapes them: a "FATAL: " log entry and the native error box. Returns the exit status.
int _run_main_window(const ConverterFactory& make_converter = make_document_converter);

// The text of the "FATAL: " entry when the toolkit gives up while starting (no display):
// what it said, in order.
std::string _toolkit_start_failure(const std::string& messages);

// The full program; what main() calls.
int run_application(int argc, char** argv);

}  // namespace vellumo
