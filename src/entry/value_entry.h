// Keying in an amount of money, cents first, as on a cash register.
#pragma once

namespace trovian {

// The amount occupies the ten columns that end at lastColumn of row.
// Returns dollars: the typed digits as cents, 0 when none.
double EnterValue(int row, int lastColumn);

}  // namespace trovian
