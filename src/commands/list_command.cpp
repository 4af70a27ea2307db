// trovian list and find: one line an item, in the file's order or sorted,
// as a table for a person or as CSV, JSON or TSV for another program.
#include "commands/list_command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/list_arguments.h"
#include "commands/terminal_text.h"
#include "data/counted.h"
#include "data/exit_status.h"
#include "data/money_format.h"
#include "data/purchase_date.h"
#include "data/read_whole_file.h"
#include "data/sort_keys.h"
#include "data/text_match.h"
#include "exchange/csv.h"
#include "exchange/export_command.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

enum class Align { Left, Right };
// What a column's cell is in JSON.
enum class JsonKind { Integer, Text, Amount };

struct ListColumn {
    std::string_view name;   // what --sort takes, and the key in JSON and TSV
    std::string_view title;  // over the table's column
    Align align;
    bool inTable;  // a description is too long for a line of the table
    bool shrinks;  // cut to fit the width; numbers, dates and amounts are not
    JsonKind json;
    std::string (*shown)(const ListedItem&);  // in the table, for a person
    std::string (*data)(const ListedItem&);   // in TSV and JSON, as export writes it
    std::string (*key)(const ListedItem&);    // what --sort orders by
};

template <ItemField Field>
std::string ShownText(const ListedItem& item) {
    return TerminalText(TrimmedText(*item.record, Field));
}
template <ItemField Field>
std::string DataText(const ListedItem& item) {
    return Cp437ToUtf8(TrimmedText(*item.record, Field));
}
// Texts order by their letters as stored, as the browse sort orders them.
template <ItemField Field>
std::string TextKey(const ListedItem& item) {
    return item.record->Text(Field);
}

std::string NumberText(const ListedItem& item) {
    return std::to_string(item.number);
}
std::string NumberKey(const ListedItem& item) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010d", item.number);
    return digits;
}

std::string DateShown(const ListedItem& item) {
    return TerminalText(PurchaseDateInFull(item.record->Text(ItemField::PurchaseDate)));
}
std::string DateKey(const ListedItem& item) {
    return PurchaseDateKey(item.record->Text(ItemField::PurchaseDate));
}

// A value only a damaged file holds is shown as stored, not as an amount.
std::string ValueShown(const ListedItem& item) {
    const double dollars = item.record->Value();
    if (IsTotalled(dollars)) return FormatCents(ValueCents(dollars), CentsText::Dollars);
    char stored[32];
    auto [end, error] = std::to_chars(stored, stored + sizeof stored, dollars);
    return "not counted: " + std::string(stored, error == std::errc{} ? end : stored);
}
std::string ValueData(const ListedItem& item) {
    return MoneyNumber(item.record->Value());
}
std::string ValueSortKey(const ListedItem& item) {
    return ValueKey(item.record->Value());
}

// The list's columns, in order. A new column is one more row.
const ListColumn kListColumns[] = {
    {"number", "#", Align::Right, true, false, JsonKind::Integer, NumberText, NumberText,
     NumberKey},
    {"category", "Category", Align::Left, true, true, JsonKind::Text,
     ShownText<ItemField::Category>, DataText<ItemField::Category>, TextKey<ItemField::Category>},
    {"brand", "Brand", Align::Left, true, true, JsonKind::Text, ShownText<ItemField::BrandName>,
     DataText<ItemField::BrandName>, TextKey<ItemField::BrandName>},
    {"model", "Model", Align::Left, true, true, JsonKind::Text, ShownText<ItemField::ModelNumber>,
     DataText<ItemField::ModelNumber>, TextKey<ItemField::ModelNumber>},
    {"serial", "Serial", Align::Left, true, true, JsonKind::Text,
     ShownText<ItemField::SerialNumber>, DataText<ItemField::SerialNumber>,
     TextKey<ItemField::SerialNumber>},
    {"name", "Name", Align::Left, true, true, JsonKind::Text, ShownText<ItemField::ItemName>,
     DataText<ItemField::ItemName>, TextKey<ItemField::ItemName>},
    {"date", "Date", Align::Left, true, false, JsonKind::Text, DateShown,
     DataText<ItemField::PurchaseDate>, DateKey},
    {"value", "Value", Align::Right, true, false, JsonKind::Amount, ValueShown, ValueData,
     ValueSortKey},
    {"description", "Description", Align::Left, false, true, JsonKind::Text,
     ShownText<ItemField::Description>, DataText<ItemField::Description>,
     TextKey<ItemField::Description>},
};

const ListColumn* ColumnNamed(std::string_view name) {
    for (const ListColumn& column : kListColumns) {
        if (column.name == name) return &column;
    }
    return nullptr;
}

// The texts --find looks in: every field as stored, and the date and the
// value also as the table shows them.
bool ItemMatches(const InventoryRecord& record, std::string_view pattern) {
    for (const ItemFieldInfo& info : ItemFieldTable) {
        if (info.field == ItemField::Value) continue;
        if (PatternMatches(record.Text(info.field), pattern)) return true;
    }
    return PatternMatches(PurchaseDateInFull(record.Text(ItemField::PurchaseDate)), pattern) ||
           PatternMatches(MoneyNumber(record.Value()), pattern);
}

constexpr std::string_view kEllipsis = "…";
constexpr int kColumnGap = 2;
// A shrinking column keeps this many characters, its cut mark among them.
constexpr int kNarrowestColumn = 3;

// Characters, not bytes: the texts are UTF-8.
int Characters(std::string_view utf8) {
    return static_cast<int>(std::ranges::count_if(
        utf8, [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// The first width characters of text, the last of them "…" when it is cut.
std::string CutTo(const std::string& text, int width) {
    if (Characters(text) <= width) return text;
    if (width <= 0) return {};
    std::size_t at = 0;
    for (int kept = 0; kept < width - 1; ++kept) {
        do {
            ++at;
        } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    }
    return text.substr(0, at) + std::string(kEllipsis);
}

std::string Padded(const std::string& text, int width, Align align) {
    std::string blanks(static_cast<std::size_t>(std::max(0, width - Characters(text))), ' ');
    return align == Align::Left ? text + blanks : blanks + text;
}

// The widest shrinking column gives up a character until the line fits.
void FitWidths(const std::vector<const ListColumn*>& columns, std::vector<int>& widths, int width) {
    int line = kColumnGap * (static_cast<int>(columns.size()) - 1);
    for (int w : widths)
        line += w;
    while (line > width) {
        int widest = -1;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c]->shrinks && widths[c] > kNarrowestColumn &&
                (widest < 0 || widths[c] > widths[static_cast<std::size_t>(widest)]))
                widest = static_cast<int>(c);
        }
        if (widest < 0) return;
        --widths[static_cast<std::size_t>(widest)];
        --line;
    }
}

std::string TotalLine(const std::vector<ListedItem>& items, std::size_t held) {
    CentsSum cents = 0;
    std::size_t uncounted = 0;
    for (const ListedItem& item : items) {
        cents += ValueCents(item.record->Value());
        if (!IsTotalled(item.record->Value())) ++uncounted;
    }
    std::string line = items.size() == held
                           ? Counted(held, "item")
                           : std::to_string(items.size()) + " of " + Counted(held, "item");
    line += ", total " + FormatCents(cents, CentsText::Dollars);
    if (uncounted > 0) line += " (" + Counted(uncounted, "value") + " not counted)";
    return line;
}

std::string Table(const std::vector<ListedItem>& items, std::size_t held, int width) {
    std::vector<const ListColumn*> columns;
    for (const ListColumn& column : kListColumns) {
        if (column.inTable) columns.push_back(&column);
    }
    std::vector<std::vector<std::string>> cells(items.size() + 1);
    std::vector<int> widths;
    for (const ListColumn* column : columns) {
        cells[0].emplace_back(column->title);
        widths.push_back(Characters(column->title));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            cells[i + 1].push_back(columns[c]->shown(items[i]));
            widths[c] = std::max(widths[c], Characters(cells[i + 1].back()));
        }
    }
    FitWidths(columns, widths, width);
    std::string table;
    if (!items.empty()) {
        for (const std::vector<std::string>& row : cells) {
            std::string line;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c > 0) line.append(kColumnGap, ' ');
                line += Padded(CutTo(row[c], widths[c]), widths[c], columns[c]->align);
            }
            line.erase(WithoutTrailingBlanks(line).size());
            // Narrower than the columns that never shrink: cut the line.
            table += CutTo(line, width) + '\n';
        }
    }
    table += CutTo(TotalLine(items, held), width) + '\n';
    return table;
}

std::string Tsv(const std::vector<ListedItem>& items) {
    std::string tsv;
    auto row = [&](auto cell) {
        bool first = true;
        for (const ListColumn& column : kListColumns) {
            if (!first) tsv += '\t';
            first = false;
            tsv += cell(column);
        }
        tsv += '\n';
    };
    row([](const ListColumn& column) { return std::string(column.name); });
    for (const ListedItem& item : items)
        row([&](const ListColumn& column) { return column.data(item); });
    return tsv;
}

std::string Json(const std::vector<ListedItem>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ListedItem& item : items) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const ListColumn& column : kListColumns) {
            auto& cell = object[std::string(column.name)];
            switch (column.json) {
                case JsonKind::Integer:
                    cell = item.number;
                    break;
                case JsonKind::Amount:
                    // Not a number or infinite (a damaged file) is null in JSON.
                    cell = item.record->Value();
                    break;
                case JsonKind::Text:
                    cell = column.data(item);
                    break;
            }
        }
        list.push_back(std::move(object));
    }
    // Texts come from code page 437, so always UTF-8; the check is kept anyway.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

}  // namespace

std::vector<std::string_view> ListColumnNames() {
    std::vector<std::string_view> names;
    for (const ListColumn& column : kListColumns)
        names.push_back(column.name);
    return names;
}

std::vector<ListedItem> SelectItems(const std::vector<InventoryRecord>& records,
                                    const ListOptions& options) {
    std::vector<ListedItem> items;
    items.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const InventoryRecord& record = records[i];
        if (!options.categories.empty() &&
            std::ranges::find(options.categories, TrimmedText(record, ItemField::Category)) ==
                options.categories.end())
            continue;
        if (options.find && !ItemMatches(record, *options.find)) continue;
        items.push_back({static_cast<int>(i + 1), &record});
    }
    const ListColumn* column = options.sortBy ? ColumnNamed(*options.sortBy) : nullptr;
    if (column) {
        // Each key made once; equal keys keep the file's order, either way.
        std::vector<std::pair<std::string, ListedItem>> keyed;
        keyed.reserve(items.size());
        for (const ListedItem& item : items)
            keyed.emplace_back(column->key(item), item);
        std::ranges::stable_sort(keyed, [&](const auto& a, const auto& b) {
            return options.reverse ? KeyBefore(b.first, a.first) : KeyBefore(a.first, b.first);
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            items[i] = keyed[i].second;
    } else if (options.reverse) {
        std::ranges::reverse(items);
    }
    return items;
}

std::string ListOutput(const std::vector<ListedItem>& items, std::size_t held,
                       const ListOptions& options) {
    switch (options.format) {
        case ListFormat::Csv: {
            std::vector<InventoryRecord> records;
            records.reserve(items.size());
            for (const ListedItem& item : items)
                records.push_back(*item.record);
            return ExportCsv(records);
        }
        case ListFormat::Json:
            return Json(items);
        case ListFormat::Tsv:
            return Tsv(items);
        case ListFormat::Table:
            break;
    }
    return Table(items, held, options.width);
}

namespace {

// list and find: the options read, the inventory read, the list written.
// Nothing listed is a failure only where the command says so.
int RunList(std::string_view command, const std::vector<std::string_view>& arguments,
            bool findsText, std::ostream& out, std::ostream& err) {
    ListOptions options;
    if (int status = ReadListArguments(command, arguments, findsText, options, err);
        status != kToolDone)
        return status;
    std::vector<std::uint8_t> bytes;
    InventoryRead read = ReadInventoryFor(err, bytes);
    if (read == InventoryRead::Failed) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    std::vector<ListedItem> items = SelectItems(records, options);
    if (findsText && items.empty()) {
        if (read == InventoryRead::Read) err << "trovian: no item matches\n";
        return kToolFailed;
    }
    out << ListOutput(items, records.size(), options);
    return kToolDone;
}

}  // namespace

int ListCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                std::ostream& err) {
    return RunList("list", arguments, false, out, err);
}

int FindCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                std::ostream& err) {
    return RunList("find", arguments, true, out, err);
}

}  // namespace trovian
