/*
 * Turns the words after list or find into a ListOptions, stopping at the first bad one with a
 * message and a status. ArgumentReader walks the words and matches each against an option, in
 * either spelling. The text to find is kept aside until the loop ends, then converted to code page
 * 437, the form the records are searched in. The table's width is settled last, from the
 * environment, the terminal or a fixed fallback.
 */
#include "commands/list_arguments.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "data/counted.h"
#include "data/exit_status.h"
#include "data/item_fields.h"
#include "data/read_whole_file.h"
#include "data/text_match.h"
#include "exchange/csv.h"
#include "exchange/export_command.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

constexpr int kWidthWithoutTerminal = 80;

struct FormatName {
    std::string_view name;
    ListFormat format;
};
constexpr FormatName kFormatNames[] = {
    {"table", ListFormat::Table},
    {"csv", ListFormat::Csv},
    {"json", ListFormat::Json},
    {"tsv", ListFormat::Tsv},
};

template <class Names>
std::string OneOf(const Names& names) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// An option's value, given as "--opt VALUE" or "--opt=VALUE".
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string_view>& arguments)
        : arguments_(arguments) {}
    bool Done() const { return at_ >= arguments_.size(); }
    // Callers check Done() first; there is no bounds check here.
    std::string_view Next() { return arguments_[at_++]; }
    // Whether argument is option; its value, if it takes one, in value.
    bool Is(std::string_view argument, std::string_view option,
            std::optional<std::string_view>* value, bool& missing) {
        missing = false;
        // A null value marks an option that takes none, so "--reverse=x" matches nothing and ends
        // as an unknown option.
        if (argument == option) {
            if (!value) return true;
            if (Done()) {
                // The result is still true, as the option was recognised; callers must test
                // missing before they read value, which is left unset.
                missing = true;
                return true;
            }
            *value = Next();
            return true;
        }
        if (value && argument.starts_with(option) && argument.size() > option.size() &&
            argument[option.size()] == '=') {
            *value = argument.substr(option.size() + 1);
            return true;
        }
        return false;
    }

  private:
    // A reference, so the vector must outlive the reader.
    const std::vector<std::string_view>& arguments_;
    std::size_t at_ = 0;
};

}  // namespace

// Options are filled as they are read, so after a failure some may already be set; use them only
// when kToolDone comes back.
int ReadListArguments(std::string_view command, const std::vector<std::string_view>& arguments,
                      bool findsText, ListOptions& options, std::ostream& err) {
    ArgumentReader reader(arguments);
    std::optional<std::string_view> pattern;
    bool optionsEnded = false;
    while (!reader.Done()) {
        std::string_view argument = reader.Next();
        std::optional<std::string_view> value;
        bool missing = false;
        auto needsValue = [&](std::string_view option) {
            err << "trovian: " << command << ": " << option << " needs a value\n";
            return kToolUsage;
        };
        // A lone "-" counts as text, and after "--" so does every word, which lets find look for a
        // text that begins with a dash.
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            if (!findsText || pattern) {
                err << "trovian: " << command << ": unexpected argument " << QuotedCell(argument)
                    << '\n';
                return kToolUsage;
            }
            pattern = argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (reader.Is(argument, "--reverse", nullptr, missing)) {
            options.reverse = true;
        } else if (reader.Is(argument, "--sort", &value, missing)) {
            if (missing) return needsValue("--sort");
            std::vector<std::string_view> names = ListColumnNames();
            auto name = std::ranges::find_if(
                names, [&](std::string_view n) { return SameLetters(n, *value); });
            if (name == names.end()) {
                err << "trovian: " << command << ": no field " << QuotedCell(*value)
                    << " to sort by: use one of " << OneOf(names) << '\n';
                return kToolUsage;
            }
            // The list's own spelling is stored, not the user's, because the column is later
            // looked up by exact comparison. A second --sort replaces the first.
            options.sortBy = std::string(*name);
        } else if (reader.Is(argument, "--category", &value, missing)) {
            if (missing) return needsValue("--category");
            auto name = std::ranges::find_if(
                CategoryList, [&](std::string_view n) { return SameLetters(n, *value); });
            if (name == CategoryList.end()) {
                err << "trovian: " << command << ": " << QuotedCell(*value)
                    << " is not one of the fourteen categories: use one of " << OneOf(CategoryList)
                    << '\n';
                return kToolUsage;
            }
            // Repeated options add up, and SelectItems keeps an item whose category is any one of
            // them. It compares exactly, hence the list's spelling here too.
            options.categories.emplace_back(*name);
        } else if (!findsText && reader.Is(argument, "--find", &value, missing)) {
            if (missing) return needsValue("--find");
            // In list, only --find sets pattern, so a value already there means a second one.
            if (pattern) {
                err << "trovian: " << command << ": --find is given twice; give one text\n";
                return kToolUsage;
            }
            pattern = *value;
        } else if (reader.Is(argument, "--format", &value, missing)) {
            if (missing) return needsValue("--format");
            // Compared exactly: "CSV" is refused where "csv" is taken.
            auto format = std::ranges::find(kFormatNames, *value, &FormatName::name);
            if (format == std::end(kFormatNames)) {
                err << "trovian: " << command << ": no format " << QuotedCell(*value)
                    << ": use table, csv, json or tsv\n";
                return kToolUsage;
            }
            options.format = format->format;
        } else {
            err << "trovian: " << command << ": unknown option " << QuotedCell(argument) << '\n';
            return kToolUsage;
        }
    }
    if (findsText && !pattern) {
        err << "trovian: " << command << ": give the TEXT to find\n";
        return kToolUsage;
    }
    if (pattern) {
        // Characters that code page 437 lacks cannot be in a stored text, so the search ends here
        // without reading the inventory.
        Cp437Result text = Utf8ToCp437(*pattern);
        if (text.error) {
            err << "trovian: no item can match " << QuotedCell(*pattern) << ": " << *text.error
                << '\n';
            return kToolFailed;
        }
        options.find = text.text;
    }
    options.width = ListWidth();
    return kToolDone;
}

int ListWidth() {
    if (const char* columns = std::getenv("COLUMNS")) {
        std::string_view text = columns;
        int width = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
        // The whole of COLUMNS must be a positive number that fits an int: "120" is used, while
        // "120x", "0" and an empty value fall through to the terminal.
        if (error == std::errc{} && end == text.data() + text.size() && width > 0) return width;
    }
    struct winsize size {};
    // Output sent to a pipe or file has no terminal to ask, and a terminal may report 0 columns;
    // both end at the fallback.
    if (isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0)
        return size.ws_col;
    return kWidthWithoutTerminal;
}

}  // namespace trovian
