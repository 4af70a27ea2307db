// set, attach, detach and adopt: the extras of one item from the shell.
// arguments are what follows the command's name; each writes what it did,
// or why not, to err.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_extras.h"

namespace trovian {

// set N FIELD=VALUE...: an empty value clears the field.
int SetCommand(const std::vector<std::string_view>& arguments, std::ostream& err);
// attach N FILE... [--kind photo|receipt|manual|appraisal]
int AttachCommand(const std::vector<std::string_view>& arguments, std::ostream& err);
// detach N NAME: by the attachment's original name or its SHA-256.
int DetachCommand(const std::vector<std::string_view>& arguments, std::ostream& err);
// adopt K N: orphan K's extras go to item N, which has none.
int AdoptCommand(const std::vector<std::string_view>& arguments, std::ostream& err);

// One line per orphan, numbered as adopt takes them, with its brand, name
// and serial.
std::vector<std::string> OrphanLines(const InventoryExtras& matched);

}  // namespace trovian
