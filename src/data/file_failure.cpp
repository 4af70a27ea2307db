#include "data/file_failure.h"

#include <string>

#include "data/data_file.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {

void ReportFileFailure(std::string_view what, std::error_code error) {
    ErrorSound();
    ClearStatusLine();
    // The message and "Press any key..." share the 78 columns of the status line.
    std::string message = std::string(what) + ": " + Reason(error) + "--  ";
    ShowStatusMessage(message.substr(0, 62));
}

}  // namespace trovian
