// The export with its workbook made in this process: the workbook's own
// program runs it, and so do the tests.
#include <ostream>

#include "exchange/export_command.h"
#include "exchange/xlsx_export.h"

namespace trovian {

int ExportCommand(const std::optional<std::string>& file, std::optional<ExportFormat> format,
                  bool outIsTerminal, std::ostream& out, std::ostream& err,
                  const std::optional<std::string>& thumbnails) {
    auto make = [&](const std::vector<InventoryRecord>& records, std::string& workbook,
                    const InventoryExtras* extras) {
        std::vector<WorkbookThumbnail> pictures;
        if (thumbnails) pictures = ReadThumbnails(*thumbnails, records.size());
        return XlsxWorkbook(records, workbook, extras, pictures);
    };
    return ExportWith(file, ChosenFormat(format, file), outIsTerminal, out, err, make);
}

}  // namespace trovian
