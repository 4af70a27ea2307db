// The inventory held open by a command-line action that changes it.
#pragma once

#include <iosfwd>
#include <system_error>

namespace trovian {

// The inventory open and locked while a command changes it, closed at the
// end however it goes (an empty file it made goes again).
class OpenedInventory {
  public:
    OpenedInventory();
    ~OpenedInventory();
    OpenedInventory(const OpenedInventory&) = delete;
    OpenedInventory& operator=(const OpenedInventory&) = delete;
    // Tells err why the inventory could not be opened ("in use" while
    // another program has it): true then, and the command stops.
    bool Failed(std::ostream& err) const;

  private:
    std::error_code error_;
};

}  // namespace trovian
