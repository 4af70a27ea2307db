// The paginated listing: list positions PrintFrom to PrintTo on the printer,
// four items to a page, with a page head on each.
#pragma once

namespace trovian {

// Prints the listing. A printer failure anywhere, or a record that cannot
// be read, ends it with a message on the status line; nothing in the file
// or the list changes.
void PrintListing();

// The tones and the printing message at the top of each page.
void ShowPrintingMessage();

// The printer failure message, then a wait for any key.
void ReportPrinterProblem();

}  // namespace trovian
