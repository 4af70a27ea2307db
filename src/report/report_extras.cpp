/*
 * Builds the report's items from the inventory records and the stored extras. Each record first
 * gets a bare item at the same index; then the extras matched to it fill in room, quantity,
 * replacement value and attachments, and each attachment is classified on the way. Failing to read
 * the extras or the policyholder is told on err and ends the work with false.
 */
#include "report/report_extras.h"

#include <ostream>

#include "data/attachment_files.h"
#include "data/data_file.h"
#include "data/inventory_extras.h"

namespace trovian {

bool ReadReportExtras(const std::vector<InventoryRecord>& records, ReportRequest& request,
                      std::ostream& err) {
    request.items.clear();
    request.items.reserve(records.size());
    for (const InventoryRecord& record : records)
        request.items.push_back({record, std::nullopt, std::nullopt, std::nullopt, {}});
    auto failed = [&](std::error_code error) {
        err << "trovian: cannot read " << kExtrasFileName << ": " << Reason(error) << '\n';
        return false;
    };
    InventoryExtras matched;
    if (std::error_code error = ReadExtras(records, matched)) return failed(error);
    Policyholder owner;
    if (std::error_code error = ReadPolicyholder(owner)) return failed(error);
    request.owner = {owner.name,    owner.address, owner.policy,
                     owner.insurer, owner.phone,   owner.email};

    const std::string folder = AttachmentsFolder();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // ForRecord counts from 1, so records[0] is asked for as 1; a record without a match keeps
        // its bare item.
        const StoredItem* stored = matched.ForRecord(static_cast<int>(i) + 1);
        if (stored == nullptr) continue;
        ReportItem& item = request.items[i];
        // An empty room stays unset, like a missing one.
        if (!stored->extras.room.empty()) item.room = stored->extras.room;
        item.quantity = stored->extras.quantity;
        item.replacementCents = stored->extras.replacementCents;
        for (const Attachment& attachment : stored->attachments) {
            ReportAttachment shown{AttachmentFilePath(folder, attachment), attachment.originalName,
                                   AttachmentKind::Other, 0};
            ClassifyAttachment(shown, attachment.mediaType);
            item.attachments.push_back(std::move(shown));
        }
    }
    return true;
}

}  // namespace trovian
