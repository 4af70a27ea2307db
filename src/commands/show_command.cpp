// trovian show N: one item whole, a labelled line a field.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>

#include "commands/list_command.h"
#include "commands/terminal_text.h"
#include "data/attachment_files.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/extra_fields.h"
#include "data/extras_store.h"
#include "data/inventory_extras.h"
#include "data/money_format.h"
#include "data/purchase_date.h"
#include "data/read_whole_file.h"
#include "exchange/csv.h"
#include "exchange/export_command.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

// A plain function pointer, so that the table can be constexpr and hold instances of Text beside
// Date and Value.
struct ShownLine {
    std::string_view label;
    std::string (*text)(const InventoryRecord&);
};

// The field is a template argument because a row's function takes only the record; each instance
// then has the signature ShownLine wants.
template <ItemField Field>
std::string Text(const InventoryRecord& record) {
    return TerminalText(TrimmedText(record, Field));
}

std::string Date(const InventoryRecord& record) {
    return TerminalText(PurchaseDateInFull(record.Text(ItemField::PurchaseDate)));
}

std::string Value(const InventoryRecord& record) {
    // The test comes before the conversion: only a value that can be totalled is turned into
    // cents, and the others are shown as the bare number with a pointer to check.
    if (IsTotalled(record.Value()))
        return FormatCents(ValueCents(record.Value()), CentsText::Dollars);
    return MoneyNumber(record.Value()) + " (beyond any amount; see trovian check)";
}

// The item's lines, in the form's order. A new line is one more row.
constexpr ShownLine kShownLines[] = {
    {"Category", Text<ItemField::Category>},
    {"Brand name", Text<ItemField::BrandName>},
    {"Model number", Text<ItemField::ModelNumber>},
    {"Serial number", Text<ItemField::SerialNumber>},
    {"Item name", Text<ItemField::ItemName>},
    {"Purchase date", Date},
    {"Value", Value},
    {"Description", Text<ItemField::Description>},
};

// Worked out at compile time from the table: "Serial number" and "Purchase date" are the widest at
// 13 characters, so texts start after 15. Only kShownLines is measured, not the labels of the
// extras.
constexpr std::size_t kLabelWidth = [] {
    std::size_t widest = 0;
    for (const ShownLine& line : kShownLines)
        widest = std::max(widest, line.label.size());
    return widest + 2;  // the colon and a blank
}();

// Stored UTF-8 for the terminal: control bytes, and the C1 controls some
// terminals obey, escaped as "\x1b"; each line after the first indented
// under the first.
std::string ForTerminal(std::string_view utf8) {
    std::string shown;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
        // Must be asked before IsControlByte, which would take the line break too and escape it.
        if (byte == '\n') {
            shown += '\n' + std::string(kLabelWidth, ' ');
        } else if (IsControlByte(byte) || c1) {
            // Steps over the 0xC2, so that the byte escaped is the second one, whose number is the
            // control's own: 0xC2 0x9B is escaped as 0x9B.
            if (c1) ++i;
            AppendEscapedByte(static_cast<std::uint8_t>(utf8[i]), shown);
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

// The resize pads a short label and would cut a long one: a label over 13 characters loses the
// blank after its colon, and over 14 the colon itself.
std::string Labelled(std::string_view label, const std::string& text) {
    std::string line = std::string(label) + ":";
    line.resize(kLabelWidth, ' ');
    return line + text + "\n";
}

// The item's extras that are set, then its attachments with where their
// files are.
std::string ExtrasInFull(const StoredItem& item) {
    std::string text;
    for (const ExtraFieldInfo& info : ExtraFieldTable) {
        std::string value = ExtraFieldText(item.extras, info.field);
        if (value.empty()) continue;
        // The dereference relies on the test above: a text that is not empty has to mean that
        // replacementCents is set.
        if (info.field == ExtraField::Replacement)
            value = FormatCents(*item.extras.replacementCents, CentsText::Dollars);
        text += Labelled(info.label, ForTerminal(value));
    }
    const std::string folder = AttachmentsFolder();
    bool first = true;
    for (const Attachment& attachment : item.attachments) {
        // The file's path goes on a second line, two columns further in than the name. The line
        // break is added outside ForTerminal, which would otherwise indent it as well.
        std::string line = ForTerminal(attachment.originalName) + " (" + attachment.kind + ", " +
                           ForTerminal(attachment.mediaType) + ", " +
                           Counted(static_cast<std::size_t>(attachment.size), "byte") + ", " +
                           ForTerminal(attachment.attachedAt) + ")\n" +
                           std::string(kLabelWidth + 2, ' ') +
                           ForTerminal(AttachmentFilePath(folder, attachment));
        // Only the first attachment carries the label; the others get 15 blanks in its place, so
        // the names stand in one column.
        text += first ? Labelled("Attachments", line) : std::string(kLabelWidth, ' ') + line + "\n";
        first = false;
    }
    return text;
}

}  // namespace

// The record pointer is followed without a test, so it must point at a record; number and held are
// only printed.
std::string ItemInFull(const ListedItem& item, std::size_t held) {
    std::string text = "Item " + std::to_string(item.number) + " of " + std::to_string(held) + "\n";
    for (const ShownLine& line : kShownLines) {
        std::string label = std::string(line.label) + ":";
        label.resize(kLabelWidth, ' ');
        text += label + line.text(*item.record) + "\n";
    }
    return text;
}

int ShowCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                std::ostream& err) {
    if (arguments.size() != 1) {
        err << "trovian: show: give one item number, as list shows it\n";
        return kToolUsage;
    }
    std::string_view argument = arguments[0];
    long number = 0;
    // from_chars takes no leading blank or plus sign and stops at the first character that is no
    // digit: "12x" ends at the x and so is not whole. A number too big for a long still has all
    // its digits consumed, so it passes as whole and is answered further down as an item that does
    // not exist.
    auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), number);
    const bool whole = !argument.empty() && end == argument.data() + argument.size();
    if (error == std::errc::invalid_argument || !whole) {
        err << "trovian: show: " << QuotedCell(argument)
            << " is not an item number; list shows them\n";
        return kToolUsage;
    }
    std::vector<std::uint8_t> bytes;
    // Anything but Read ends the command here, where summary stops only on Failed.
    if (ReadInventoryFor(err, bytes) != InventoryRead::Read) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    // Out of range of a long is no item either.
    if (error == std::errc::result_out_of_range || number < 1 ||
        static_cast<std::size_t>(number) > records.size()) {
        // Only digits with perhaps a minus sign in front get this far, so the argument is printed
        // without QuotedCell.
        err << "trovian: show: no item " << argument << ": the inventory holds "
            << Counted(records.size(), "item") << '\n';
        return kToolFailed;
    }
    // Numbers count from 1 and the vector from 0, so item 1 is records[0]. The pointer looks into
    // records, which must stay as it is until the item is printed.
    ListedItem item{static_cast<int>(number), &records[static_cast<std::size_t>(number - 1)]};
    // The extras, where the database beside the file holds some.
    InventoryExtras matched;
    // Read before the first line is printed, so a failure leaves out empty instead of showing an
    // item without its extras.
    if (std::error_code read = ReadExtras(records, matched)) {
        err << "trovian: cannot read " << kExtrasFileName << ": " << Reason(read) << '\n';
        return kToolFailed;
    }
    out << ItemInFull(item, records.size());
    if (const StoredItem* extras = matched.ForRecord(item.number)) out << ExtrasInFull(*extras);
    return kToolDone;
}

}  // namespace trovian
