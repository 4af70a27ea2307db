#include "browse/sort_items.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "browse/browse.h"
#include "browse/item_display.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "file_messages/file_failure.h"
#include "data/purchase_date.h"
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

constexpr int kValueKeyWidth = 17;

// A few milliseconds of work between two check points.
constexpr unsigned kComparisonsPerCheckPoint = 1u << 14;
constexpr int kRecordsPerCheckPoint = 1 << 10;

// The key is the year, then month and day. A two-digit year stands for
// its place in the hundred years from 1969 to 2068 (69 is 00, 99 is 30,
// 00 is 31, 68 is 99), so that items bought since 2000 sort after those of
// the 1990s; these are the same hundred texts, so every other year keeps
// its place among them, as the stored bytes would have it.
std::string DateKey(const std::string& date) {
    std::string year = date.substr(4, 2);
    if (!PurchaseCentury(year).empty()) {
        constexpr int kFirstYear = 69;
        const int place = (std::stoi(year) + 100 - kFirstYear) % 100;
        year = {static_cast<char>('0' + place / 10), static_cast<char>('0' + place % 10)};
    }
    return year + date.substr(0, 4);
}

// The value in cents, zero-padded to 17 digits; nothing or less is "0",
// shorter than and the start of every other value key.
std::string ValueKey(double dollars) {
    if (!(dollars > 0)) return "0";
    double cents = std::round(dollars * 100);
    char digits[400];
    char* end = digits;
    if (cents < 1e18) {
        end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(cents)).ptr;
    } else {
        // Far more than a value can be, from a file made elsewhere.
        end = std::to_chars(digits, digits + sizeof digits, cents, std::chars_format::fixed, 0).ptr;
    }
    std::string key(kValueKeyWidth - std::min<int>(kValueKeyWidth, end - digits), '0');
    key.append(digits, end);
    return key;
}

}  // namespace

std::string SortKey(const InventoryRecord& record, int kind) {
    switch (kind) {
        case SortByCategory:
            return record.Text(ItemField::Category);
        case SortByBrandName:
            return record.Text(ItemField::BrandName);
        case SortByPurchaseDate:
            return DateKey(record.Text(ItemField::PurchaseDate));
        case SortByValue:
        default:
            return ValueKey(record.Value());
    }
}

void ShellSort(std::vector<std::string>& keys, std::vector<int>& index, int n) {
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = 1; i <= n - gap; ++i) {
            for (int j = i; keys[j] > keys[j + gap]; j -= gap) {
                std::swap(keys[j], keys[j + gap]);
                std::swap(index[j], index[j + gap]);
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
    std::iota(order.begin(), order.end(), 1);
    unsigned comparisons = 0;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (++comparisons % kComparisonsPerCheckPoint == 0) CheckPoint();
        return keys[a] < keys[b];
    });
    std::vector<std::string> sortedKeys(keys.size());
    std::vector<int> sortedIndex(index.size());
    for (int place = 1; place <= n; ++place) {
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
    if (SortAllItems()) ShowItemList();
}

}  // namespace trovian
