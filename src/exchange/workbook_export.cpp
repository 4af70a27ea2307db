// The export with its workbook made in this process: the workbook's own
// program runs it, and so do the tests.
#include <ostream>

#include "exchange/export_command.h"
#include "exchange/xlsx_export.h"

namespace trovian {

int ExportCommand(const std::optional<std::string>& file, std::optional<ExportFormat> format,
                  bool outIsTerminal, std::ostream& out, std::ostream& err) {
    return ExportWith(file, ChosenFormat(format, file), outIsTerminal, out, err, XlsxWorkbook);
}

}  // namespace trovian
