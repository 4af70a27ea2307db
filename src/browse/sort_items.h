// All items sorted by one of four keys.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

// The sort keys in menu order.
enum SortKeyKind { SortByCategory = 1, SortByBrandName, SortByPurchaseDate, SortByValue };
inline constexpr std::array<std::string_view, 4> SortKeyTable = {"Category", "Brand Name",
                                                                 "Purchase Date", "Value"};

// The text that orders a record under a key; keys compare byte by byte as
// unsigned codes, a shorter key before a longer one it begins.
std::string SortKey(const InventoryRecord& record, int kind);

// Sorts keys[1..n] ascending with a Shell sort of halving gaps, moving
// index[1..n] along. Equal keys end in the order this procedure leaves
// them, which a user comparing two runs sees as the same list.
void ShellSort(std::vector<std::string>& keys, std::vector<int>& index, int n);
// The sort of the list: the Shell sort up to the inventory's limit; above
// it (a file made elsewhere) a merge sort, n log n at worst, that keeps
// equal keys in their order and serves check points as it goes.
void SortList(std::vector<std::string>& keys, std::vector<int>& index, int n);

// The "Sort by:" menu over the first browse menu. Enter sorts and shows the
// list; Esc leaves to the main menu.
void ChooseSortKey();
// Reads every record once for its key and value, sorts, and shows the list.
void BuildSortedList();
// The work of it: SortKeys, RecordIndex and ListTotal filled for every
// record and sorted. False when a record could not be read (reported).
bool SortAllItems();

}  // namespace trovian
