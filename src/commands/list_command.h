// trovian list, find and show: the inventory read from the shell, one line
// an item or one item whole.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

enum class ListFormat { Table, Csv, Json, Tsv };

struct ListOptions {
    // A column's name (ListColumnNames), or none for the file's order.
    std::optional<std::string> sortBy;
    bool reverse = false;
    // Category names as the list writes them; none: every category.
    std::vector<std::string> categories;
    // Code page 437 text matched against every field, as the browse search matches.
    std::optional<std::string> find;
    ListFormat format = ListFormat::Table;
    // Of the table, in characters.
    int width = 80;
};

// The names --sort takes and the JSON and TSV use, in the columns' order.
std::vector<std::string_view> ListColumnNames();

// One item of a list: its number in the data file, from 1, and its record.
struct ListedItem {
    int number = 0;
    const InventoryRecord* record = nullptr;
};
// The items the options keep, in their order.
std::vector<ListedItem> SelectItems(const std::vector<InventoryRecord>& records,
                                    const ListOptions& options);
// The list as the format writes it; the table fitted to options.width,
// with a total line naming how many of held items it shows.
std::string ListOutput(const std::vector<ListedItem>& items, std::size_t held,
                       const ListOptions& options);

// The command-line forms, after the command's name. Statuses as every
// command's: 0 done, 1 refused or failed (find: nothing matched; show: no
// such item), 2 bad usage.
int ListCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                std::ostream& err);
int FindCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                std::ostream& err);
int ShowCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                std::ostream& err);

// One item whole, a labelled line a field, as show prints it.
std::string ItemInFull(const ListedItem& item, std::size_t held);

}  // namespace trovian
