// The operations that change the inventory, as scripted sessions: the keys
// that lead up to each over a small inventory, and the key that makes it
// write. Fault and kill tests run them with calls failed or cut short.
#pragma once

#include <string>
#include <vector>

#include "support/session.h"

namespace trovian::testing {

enum class Change { Add, Modify, Delete };

struct Operation {
    const char* name;
    int items;
    Change change;
    std::vector<Step> lead;
    KeyEvent last;
    int recordsAfter;  // when nothing fails
};

// Adding, modifying, deleting and deleting the only item.
std::vector<Operation> Operations();

// What a data file holds after an operation was cut short: "old", "new", or
// what is wrong with it.
std::string Judge(const std::vector<InventoryRecord>& before,
                  const std::vector<unsigned char>& bytes, Change change);

}  // namespace trovian::testing
