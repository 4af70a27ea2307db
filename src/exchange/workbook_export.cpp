// The export with its workbook made in this process, with the extras that
// the database beside the data file holds: the workbook's own program runs
// it, and so do the tests.
#include <ostream>

#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/extras_store.h"
#include "data/inventory_extras.h"
#include "exchange/export_command.h"
#include "exchange/xlsx_export.h"

namespace trovian {

int ExportCommand(const std::optional<std::string>& file, std::optional<ExportFormat> format,
                  bool outIsTerminal, std::ostream& out, std::ostream& err,
                  const std::optional<std::string>& thumbnails) {
    auto withExtras = [&](const std::vector<InventoryRecord>& records,
                          std::string& workbook) -> std::optional<std::string> {
        // The database is read as it is, made by nothing here.
        ExtrasStore store;
        InventoryExtras matched;
        WorkbookExtras extras;
        std::error_code error = store.Open(false);
        if (!error && store.IsOpen()) error = MatchExtras(store, records, matched);
        if (error) return "cannot read " + std::string(kExtrasFileName) + ": " + Reason(error);
        for (std::size_t i = 0; i < records.size() && store.IsOpen(); ++i) {
            const StoredItem* stored = matched.ForRecord(static_cast<int>(i) + 1);
            extras.items.push_back(stored ? &stored->extras : nullptr);
        }
        if (thumbnails) extras.thumbnails = ReadThumbnails(*thumbnails, records.size());
        return XlsxWorkbook(records, extras, workbook);
    };
    return ExportWith(file, ChosenFormat(format, file), outIsTerminal, out, err, withExtras);
}

}  // namespace trovian
