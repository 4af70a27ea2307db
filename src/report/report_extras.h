// What the report adds from the extras' database: each item's room,
// quantity, replacement value and attachments, and the policyholder.
#pragma once

#include <iosfwd>
#include <vector>

#include "data/inventory_record.h"
#include "report/report_layout.h"

namespace trovian {

// The request's items, one per record in file order, with their extras and
// the owner, where the database beside the data file has them. A missing
// database is no extras; one that cannot be read is told on err, false.
bool ReadReportExtras(const std::vector<InventoryRecord>& records, ReportRequest& request,
                      std::ostream& err);

// What the PDF can make of an attachment's file: a picture that the image
// library reads, a PDF with its page count, or another file.
void ClassifyAttachment(ReportAttachment& attachment, std::string_view mediaType);

}  // namespace trovian
