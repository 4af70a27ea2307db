/*
 * Builds the table of scripted changes and decides whether a data file matches the inventory
 * before or after one of them. Judge first checks that the bytes are sound records, then finds the
 * first record that differs and compares what follows it according to the kind of change.
 */
#include "support/operations.h"

#include <algorithm>

#include "support/invariants.h"

namespace trovian::testing {

std::vector<Operation> Operations() {
    using namespace keys;
    // All items sorted by category, the first one on screen.
    const std::vector<Step> browsing = Keys(kPastTitle, Enter, Enter, Enter);
    return {
        {"adding", 12, Change::Add, Keys(kPastTitle, Down, Enter, Repeat(Enter, 7)), Enter, 13},
        {"modifying", 12, Change::Modify, Keys(browsing, Extended(kF4), Up, Up, Enter, "25000"),
         Enter, 12},
        {"deleting", 12, Change::Delete, Keys(browsing, Extended(kF8)), Char('y'), 11},
        {"deleting the only item", 1, Change::Delete, Keys(browsing, Extended(kF8)), Char('y'), 0},
    };
}

std::string Judge(const std::vector<InventoryRecord>& before,
                  const std::vector<unsigned char>& bytes, Change change) {
    // This comes first because the record count handed to CheckDataBytes is taken from the bytes
    // themselves.
    if (bytes.size() % InventoryRecord::Size != 0)
        return "a half record: " + std::to_string(bytes.size()) + " bytes";
    std::vector<InventoryRecord> after = RecordsOf(bytes);
    if (std::string wrong = CheckDataBytes(bytes, static_cast<int>(after.size())); !wrong.empty())
        return wrong;
    if (after == before) return "old";
    // Index of the first difference, or the shorter length if there is none. With A B C before and
    // A C after it is 1.
    std::size_t first = 0;
    while (first < after.size() && first < before.size() && after[first] == before[first])
        ++first;
    bool isNew = false;
    switch (change) {
        // The old records must all stand unchanged, with exactly one more behind them. Its
        // contents are checked only by CheckDataBytes.
        case Change::Add:
            isNew = after.size() == before.size() + 1 && first == before.size();
            break;
        // Equal lengths and unequal contents put first inside both lists, so first + 1 is at most
        // the end.
        case Change::Modify:
            isNew = after.size() == before.size() &&
                    std::equal(after.begin() + first + 1, after.end(), before.begin() + first + 1);
            break;
        // In the A B C example, C from index 1 is compared with C from index 2. Deleting one of
        // two equal neighbours passes as well, since the difference then shows up one place later.
        case Change::Delete:
            isNew = after.size() + 1 == before.size() &&
                    std::equal(after.begin() + first, after.end(), before.begin() + first + 1);
            break;
    }
    return isNew ? "new"
                 : "neither the old inventory nor the new: " + std::to_string(after.size()) +
                       " records";
}

}  // namespace trovian::testing
