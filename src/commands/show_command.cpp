// trovian show N: one item whole, a labelled line a field.
#include <algorithm>
#include <charconv>
#include <ostream>

#include "commands/list_command.h"
#include "commands/terminal_text.h"
#include "data/counted.h"
#include "data/exit_status.h"
#include "data/money_format.h"
#include "data/purchase_date.h"
#include "data/read_whole_file.h"
#include "exchange/csv.h"
#include "exchange/export_command.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

struct ShownLine {
    std::string_view label;
    std::string (*text)(const InventoryRecord&);
};

template <ItemField Field>
std::string Text(const InventoryRecord& record) {
    return TerminalText(TrimmedText(record, Field));
}

std::string Date(const InventoryRecord& record) {
    return TerminalText(PurchaseDateInFull(record.Text(ItemField::PurchaseDate)));
}

std::string Value(const InventoryRecord& record) {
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

constexpr std::size_t kLabelWidth = [] {
    std::size_t widest = 0;
    for (const ShownLine& line : kShownLines)
        widest = std::max(widest, line.label.size());
    return widest + 2;  // the colon and a blank
}();

}  // namespace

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
    auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), number);
    const bool whole = !argument.empty() && end == argument.data() + argument.size();
    if (error == std::errc::invalid_argument || !whole) {
        err << "trovian: show: " << QuotedCell(argument)
            << " is not an item number; list shows them\n";
        return kToolUsage;
    }
    std::vector<std::uint8_t> bytes;
    if (ReadInventoryFor(err, bytes) != InventoryRead::Read) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    // Out of range of a long is no item either.
    if (error == std::errc::result_out_of_range || number < 1 ||
        static_cast<std::size_t>(number) > records.size()) {
        err << "trovian: show: no item " << argument << ": the inventory holds "
            << Counted(records.size(), "item") << '\n';
        return kToolFailed;
    }
    ListedItem item{static_cast<int>(number), &records[static_cast<std::size_t>(number - 1)]};
    out << ItemInFull(item, records.size());
    return kToolDone;
}

}  // namespace trovian
