// owner: the policyholder that the report names, kept in the extras'
// database.
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

namespace trovian {

// owner FIELD=VALUE...: sets those fields (an empty value clears one);
// owner alone lists them on out.
int OwnerCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                 std::ostream& err);

}  // namespace trovian
