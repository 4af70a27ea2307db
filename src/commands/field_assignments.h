// FIELD=VALUE arguments, as set and owner take them.
#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "data/exit_status.h"
#include "exchange/csv.h"

namespace trovian {

template <typename Field>
using FieldAssignments = std::vector<std::pair<const Field*, std::string_view>>;

// Each argument's field, found among fields by the key before its first
// '=', and its value: all are read before anything is written. A key not
// there is told on err with the keys, status kToolUsage; a value that is
// not UTF-8, status kToolFailed; then nothing comes back.
template <typename Field>
std::optional<FieldAssignments<Field>> ReadFieldAssignments(
    std::string_view command, std::span<const std::string_view> arguments,
    std::span<const Field> fields, int& status, std::ostream& err) {
    FieldAssignments<Field> assignments;
    for (std::string_view argument : arguments) {
        const std::size_t equals = argument.find('=');
        auto field = std::ranges::find(fields, argument.substr(0, equals), &Field::key);
        if (equals == std::string_view::npos || field == fields.end()) {
            err << "trovian: " << command << ": \"" << argument
                << "\" is not FIELD=VALUE with FIELD one of";
            for (const Field& known : fields)
                err << ' ' << known.key;
            err << '\n';
            status = kToolUsage;
            return std::nullopt;
        }
        std::string_view value = argument.substr(equals + 1);
        if (!IsUtf8(value)) {
            err << "trovian: " << command << ": " << field->key
                << ": the text is not UTF-8; nothing set\n";
            status = kToolFailed;
            return std::nullopt;
        }
        assignments.emplace_back(&*field, value);
    }
    return assignments;
}

}  // namespace trovian
