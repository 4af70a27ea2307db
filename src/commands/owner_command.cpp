// trovian owner [FIELD=VALUE...]: the policyholder's name, address, policy
// number, insurer, phone and email.
#include "commands/owner_command.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "commands/field_assignments.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/extras_store.h"
#include "data/inventory_extras.h"
#include "data/opened_inventory.h"

namespace trovian {
namespace {

// One row drives the whole command: the key is what an assignment is matched by, the label is what
// the listing prints, and the pointer to member lets both the listing and the setting loop reach
// the right string without a branch for each field.
struct OwnerField {
    std::string_view key;
    std::string_view label;  // as owner lists it
    std::string Policyholder::*text;
};
// The rows' order is the order of the listing. The usage text in kToolCommands names the keys
// separately, so a new row needs a word there too.
constexpr OwnerField kOwnerFields[] = {
    {"name", "Name", &Policyholder::name},
    {"address", "Address", &Policyholder::address},
    {"policy", "Policy number", &Policyholder::policy},
    {"insurer", "Insurer", &Policyholder::insurer},
    {"phone", "Phone", &Policyholder::phone},
    {"email", "Email", &Policyholder::email},
};

// A control character would reach the terminal that lists it as a command.
bool HasControlCharacter(std::string_view text) {
    // The cast matters where char is signed: without it the bytes of a UTF-8 "é" (0xC3 0xA9) would
    // compare as negative numbers, below 0x20, and the text would be refused.
    return std::ranges::any_of(
        text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

int ShowOwner(std::ostream& out, std::ostream& err) {
    Policyholder owner;
    if (std::error_code error = ReadPolicyholder(owner)) {
        err << "trovian: cannot read " << kExtrasFileName << ": " << Reason(error) << '\n';
        return kToolFailed;
    }
    // An owner with nothing set is not a failure: the hint goes to err, out stays empty and the
    // status is done.
    if (owner.IsEmpty()) {
        err << "No policyholder is set; set one with trovian owner name=... address=...\n";
        return kToolDone;
    }
    for (const OwnerField& field : kOwnerFields) {
        const std::string& text = owner.*(field.text);
        if (text.empty()) continue;
        // A database written elsewhere may hold what owner refuses.
        std::string shown = text;
        // Works on the copy, one blank for each control byte, so a stored "a\nb" is listed as "a
        // b" and the field keeps to its one line.
        std::ranges::replace_if(
            shown, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
        out << field.label << ": " << shown << '\n';
    }
    return kToolDone;
}

}  // namespace

int OwnerCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                 std::ostream& err) {
    if (arguments.empty()) return ShowOwner(out, err);
    int status = kToolDone;
    std::optional<FieldAssignments<OwnerField>> assignments =
        ReadFieldAssignments<OwnerField>("owner", arguments, kOwnerFields, status, err);
    if (!assignments) return status;
    // All the values are checked before anything is opened, so one refused value leaves the other
    // fields of the same command unset as well.
    for (const auto& [field, value] : *assignments) {
        if (HasControlCharacter(value)) {
            err << "trovian: owner: " << field->key
                << ": the text holds a control character (a line break, a tab); write the "
                   "address's lines with commas between them; nothing set\n";
            return kToolFailed;
        }
    }

    OpenedInventory inventory;
    if (inventory.Failed(err)) return kToolFailed;
    ExtrasStore store;
    // "phone=" alone makes this true, "phone= name=Ann" false.
    const bool clearsOnly = std::ranges::all_of(
        *assignments, [](const auto& assignment) { return assignment.second.empty(); });
    // The database is made by the first policyholder field that is set.
    if (std::error_code error = store.Open(!clearsOnly)) {
        err << "trovian: cannot open " << kExtrasFileName << ": " << Reason(error) << '\n';
        return kToolFailed;
    }
    // Open(false) can succeed with no store open; there is then no field to clear, and that counts
    // as done.
    if (!store.IsOpen()) {
        err << "No policyholder is set; nothing to clear\n";
        return kToolDone;
    }
    Policyholder owner;
    if (std::error_code error = store.ReadPolicyholder(owner)) {
        err << "trovian: cannot read " << kExtrasFileName << ": " << Reason(error) << '\n';
        return kToolFailed;
    }
    // The new values are laid over the record just read, so the fields not named keep what they
    // held when the record is written back.
    for (const auto& [field, value] : *assignments)
        owner.*(field->text) = std::string(value);
    if (std::error_code error = store.WritePolicyholder(owner)) {
        err << "trovian: cannot write " << kExtrasFileName << ": " << Reason(error)
            << "; nothing set\n";
        return kToolFailed;
    }
    err << "Policyholder: " << Counted(assignments->size(), "field") << " set\n";
    return kToolDone;
}

}  // namespace trovian
