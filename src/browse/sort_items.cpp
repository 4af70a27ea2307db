/*
 * Turns each record into a text key in one pass over the file, sorts the keys and passes the list
 * to the item display. Browse.SortKeys and Listing.RecordIndex run in parallel from place 1, so
 * each swap or move of a key is repeated on its record number. Both must already hold the item
 * count plus one entries, and ListTotal must be zero, before the reading starts.
 */
#include "browse/sort_items.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "browse/browse.h"
#include "browse/item_display.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "data/sort_keys.h"
#include "file_messages/file_failure.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {
namespace {

constexpr std::array<MenuEntry, SortKeyTable.size()> kSortMenu = [] {
    std::array<MenuEntry, SortKeyTable.size()> menu{};
    for (std::size_t i = 0; i < SortKeyTable.size(); ++i)
        menu[i] = MenuEntry{12 + static_cast<int>(i), SortKeyTable[i]};
    return menu;
}();

// A few milliseconds of work between two check points.
constexpr unsigned kComparisonsPerCheckPoint = 1u << 14;
constexpr int kRecordsPerCheckPoint = 1 << 10;

}  // namespace

std::string SortKey(const InventoryRecord& record, int kind) {
    switch (kind) {
        case SortByCategory:
            return record.Text(ItemField::Category);
        case SortByBrandName:
            return record.Text(ItemField::BrandName);
        case SortByPurchaseDate:
            return PurchaseDateKey(record.Text(ItemField::PurchaseDate));
        case SortByValue:
        default:
            // A kind outside the four is ordered by value as well.
            return ValueKey(record.Value());
    }
}

void ShellSort(std::vector<std::string>& keys, std::vector<int>& index, int n) {
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = 1; i <= n - gap; ++i) {
            // Equal keys do not swap. With n = 5 the gaps are 2, then 1, and the last pass alone
            // leaves the list fully ordered.
            for (int j = i; KeyBefore(keys[j + gap], keys[j]); j -= gap) {
                std::swap(keys[j], keys[j + gap]);
                std::swap(index[j], index[j + gap]);
                // Stops before the next comparison would read place 0 or lower.
                if (j - gap < 1) break;
            }
        }
    }
}

void SortList(std::vector<std::string>& keys, std::vector<int>& index, int n) {
    if (n <= kMaxItems) {
        ShellSort(keys, index, n);
        return;
    }
    // The halving gaps turn quadratic when keys interleave, as in large
    // files: sort the places, equal keys staying in order.
    std::vector<int> order(static_cast<std::size_t>(n));
    // Holds places from 1, so the comparison can index keys directly.
    std::iota(order.begin(), order.end(), 1);
    unsigned comparisons = 0;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (++comparisons % kComparisonsPerCheckPoint == 0) CheckPoint();
        return KeyBefore(keys[a], keys[b]);
    });
    std::vector<std::string> sortedKeys(keys.size());
    std::vector<int> sortedIndex(index.size());
    for (int place = 1; place <= n; ++place) {
        // With order {3, 1, 2}, place 1 takes the key that stood third. Each place occurs once in
        // order, so no key is moved from twice.
        sortedKeys[place] = std::move(keys[order[place - 1]]);
        sortedIndex[place] = index[order[place - 1]];
    }
    std::move(sortedKeys.begin() + 1, sortedKeys.begin() + n + 1, keys.begin() + 1);
    std::copy(sortedIndex.begin() + 1, sortedIndex.begin() + n + 1, index.begin() + 1);
}

void ChooseSortKey() {
    DrawBrowseMenuFrame("All items", 16);
    PrintAt(10, 32, "Sort by:", Cyan, Black);
    int& choice = Browse.SortChoice;
    if (!ChooseFromMenu(kSortMenu, 32, choice)) return;
    Listing.ListTitle += ", sorted by ";
    Listing.ListTitle += SortKeyTable[choice - 1];
    BuildSortedList();
}

bool SortAllItems() {
    bool read = ReadEveryItem([](int number, const InventoryRecord& record) {
        // A large file takes a while to read: a stop is served meanwhile.
        if (number % kRecordsPerCheckPoint == 0) CheckPoint();
        Browse.SortKeys[number] = SortKey(record, Browse.SortChoice);
        // Before the sort, place and record number are the same.
        Listing.RecordIndex[number] = number;
        Listing.ListTotal += record.Value();
    });
    if (read) SortList(Browse.SortKeys, Listing.RecordIndex, Inventory.ItemCount);
    return read;
}

void BuildSortedList() {
    ClearStatusLine();
    PrintAt(kStatusRow, 2, "Sorting... ", BlinkingYellow, Black);
    TheMachine().Show();
    // A press of F1 now is served when the item display waits for a key.
    SuspendTrap(TrapKey::F1);
    // After a failed read the list is incomplete and is not shown.
    if (SortAllItems()) ShowItemList();
}

}  // namespace trovian
