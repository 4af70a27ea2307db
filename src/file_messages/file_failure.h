// A failed file operation told to the user on the status line, and the
// reads of the data file that report their own failure that way.
#pragma once

#include <functional>
#include <string_view>
#include <system_error>

#include "data/inventory_record.h"

namespace trovian {

// The error sound, then what failed and why as a status-line message, and
// a wait for a key.
void ReportFileFailure(std::string_view what, std::error_code error);
// Reports a write that failed. One refused because another program changed
// the data file also opens the file afresh, as it now is (the count taken
// anew, the lock kept): true then, and the caller goes back to the main menu.
bool ReportWriteFailure(std::string_view what, std::error_code error);
// The report of a data file that cannot be read; help stays at hand while
// the message waits.
void ReportReadFailure(std::error_code error);

// Reads a record of the data file; a failure is reported and the caller
// gives up what it was doing.
bool ReadItem(int number, InventoryRecord& record);
// Reads every record once, in record order, a block at a time, and hands
// each to visit with its number; false when a read failed (reported).
bool ReadEveryItem(const std::function<void(int number, const InventoryRecord&)>& visit);

}  // namespace trovian
