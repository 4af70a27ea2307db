// set, attach, detach and adopt: the extras of one item, from the shell.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "commands/extras_commands.h"
#include "commands/field_assignments.h"
#include "commands/tool_commands.h"
#include "data/attachment_files.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/digits.h"
#include "data/exit_status.h"
#include "data/extra_fields.h"
#include "data/extras_change.h"
#include "data/extras_store.h"
#include "data/inventory_extras.h"
#include "data/opened_inventory.h"
#include "exchange/csv.h"
#include "platform/cp437.h"

namespace trovian {

namespace {

// An item number as `list` prints it, from 1 to count.
std::optional<int> ItemNumber(std::string_view text, int count) {
    // The bounds are tested while the number is unsigned, so a value too large for int is refused
    // before the cast. With a count of 5, "5" gives 5 while "0" and "6" give nothing; with a count
    // of 0, no number is accepted.
    std::optional<unsigned> number = DigitsValue(text);
    if (!number || *number < 1 || *number > static_cast<unsigned>(count)) return std::nullopt;
    return static_cast<int>(*number);
}

// The inventory locked for one command, its records and their extras.
class ExtrasSession {
  public:
    // Reads the records and opens the store (made only with create): false,
    // with the reason on err, when that fails.
    bool Open(std::ostream& err, bool create) {
        // The item count is used only once the inventory is known to have opened.
        if (inventory_.Failed(err)) return false;
        // Sized beforehand because the read takes the vector itself as the place to fill, starting
        // at record 1.
        records_.resize(Inventory.ItemCount);
        if (std::error_code error = ReadRecords(RecordFile::Data, 1, records_)) {
            err << "trovian: cannot read " << kDataFileName << ": " << Reason(error) << '\n';
            return false;
        }
        return OpenStore(err, create);
    }
    // May run twice in a session: first through Open without creating, then from a command that is
    // about to store the first extra. The second run matches again, which gives the session its
    // item keys for the new database.
    bool OpenStore(std::ostream& err, bool create) {
        if (std::error_code error = store_.Open(create)) {
            err << "trovian: cannot open " << kExtrasFileName << ": " << Reason(error) << '\n';
            return false;
        }
        // Refills matched_, so anything taken from it by pointer or reference should not be relied
        // on across a second call.
        if (std::error_code error = MatchExtras(store_, records_, matched_)) {
            err << "trovian: cannot read " << kExtrasFileName << ": " << Reason(error) << '\n';
            return false;
        }
        return true;
    }
    // The item numbered by text, or nothing with the reason on err.
    std::optional<int> Item(std::string_view text, std::ostream& err) const {
        std::optional<int> number = ItemNumber(text, static_cast<int>(records_.size()));
        if (!number)
            err << "trovian: no item " << text << ": the inventory has "
                << Counted(records_.size(), "item") << '\n';
        return number;
    }
    // Items are numbered from 1 and the vector from 0. The number is not checked here, so it must
    // have come from Item.
    const InventoryRecord& Record(int number) const { return records_[number - 1]; }
    // An edit made: the files that neither the extras nor the undo step
    // refer to any more go.
    ~ExtrasSession() {
        // Runs on every way out of a command, including failures after the store has opened. The
        // members still exist in a destructor's body, so the cleanup happens while the inventory
        // is still held. Its error is dropped, since no status can be returned from here.
        if (!store_.IsOpen()) return;
        [[maybe_unused]] std::error_code ignored =
            RemoveUnreferencedFiles(store_, AttachmentsFolder());
    }
    // Keys follow the order of the records, so the same number serves for both.
    const ItemKey& Key(int number) const { return matched_.keys[number - 1]; }
    // Keeps the extras as they are for undo before an edit of them; false,
    // with the reason on err, when that fails (the edit is then not made).
    bool KeepForUndo(std::ostream& err, std::string_view nothing) {
        // Needs an open store, and must come before the write it protects. The digest is taken
        // from the records as this session read them.
        if (std::error_code error = store_.KeepForUndo(InventoryDigest(records_))) {
            err << "trovian: cannot write " << kExtrasFileName << ": " << Reason(error) << "; "
                << nothing << '\n';
            return false;
        }
        return true;
    }
    ExtrasStore& Store() { return store_; }
    const InventoryExtras& Matched() const { return matched_; }

  private:
    // Declared first so that it is destroyed last: the store closes before the inventory is let
    // go.
    OpenedInventory inventory_;
    std::vector<InventoryRecord> records_;
    ExtrasStore store_;
    InventoryExtras matched_;
};

// Local time at a fixed width of 19 characters, so later times also sort later as text while the
// clock's offset stays the same. The buffer has room to spare.
std::string NowText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void StoreFailed(std::ostream& err, std::error_code error, std::string_view what) {
    err << "trovian: cannot write " << kExtrasFileName << ": " << Reason(error) << "; " << what
        << '\n';
}

}  // namespace

// Works on a copy of the item's extras and writes it in one call once all assignments have been
// accepted. The first argument is the item number and must be present; the rest are the
// assignments.
int SetCommand(const std::vector<std::string_view>& arguments, std::ostream& err) {
    int status = kToolDone;
    std::optional<FieldAssignments<ExtraFieldInfo>> assignments =
        ReadFieldAssignments<ExtraFieldInfo>("set", std::span(arguments).subspan(1),
                                             ExtraFieldTable, status, err);
    // The status was filled in by the reader of the assignments, which has the reason for
    // stopping.
    if (!assignments) return status;

    ExtrasSession session;
    if (!session.Open(err, false)) return kToolFailed;
    std::optional<int> number = session.Item(arguments[0], err);
    if (!number) return kToolFailed;
    const StoredItem* stored = session.Matched().ForRecord(*number);
    // An item without stored extras starts from empty ones. The copy also stays valid when
    // OpenStore refills the matches further down.
    ItemExtras extras = stored ? stored->extras : ItemExtras{};
    // One refused value ends the command before anything is written, so with three assignments and
    // a fault in the second, the first is not kept either.
    for (const auto& [info, value] : *assignments) {
        if (std::optional<std::string> fault = SetExtraField(extras, info->field, value)) {
            err << "trovian: set: " << info->key << ": " << *fault << "; nothing set\n";
            return kToolFailed;
        }
    }
    // Clearing fields of an item that has none would otherwise create a database for nothing. It
    // counts as done, not as a failure.
    if (stored == nullptr && extras.IsEmpty()) {
        err << "Item " << *number << " has no extras to clear\n";
        return kToolDone;
    }
    // The database is made by the first extra that is set.
    if (!session.Store().IsOpen() && !session.OpenStore(err, true)) return kToolFailed;
    // Comes after the checks, so a refused command does not replace what is kept for undo.
    if (!session.KeepForUndo(err, "nothing set")) return kToolFailed;
    if (std::error_code error =
            session.Store().WriteExtras(session.Key(*number), session.Record(*number), extras)) {
        StoreFailed(err, error, "nothing set");
        return kToolFailed;
    }
    err << "Item " << *number << ": " << Counted(assignments->size(), "extra") << " set\n";
    return kToolDone;
}

// Reads the whole command line before opening the session, so a usage mistake never touches the
// inventory. Files are then attached one by one, each with its own record in the database.
int AttachCommand(const std::vector<std::string_view>& arguments, std::ostream& err) {
    std::optional<std::string> kind;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A --kind with nothing after it fails this test and falls to the next branch, which
        // prints the usage. When the option is repeated, the last one counts, and it applies to
        // all files wherever it stands.
        if (arguments[i] == "--kind" && i + 1 < arguments.size()) {
            kind = std::string(arguments[++i]);
            if (std::ranges::find(AttachmentKinds, *kind) == std::end(AttachmentKinds)) {
                err << "trovian: attach: the kind is one of photo, receipt, manual, appraisal\n";
                return kToolUsage;
            }
        } else if (arguments[i].starts_with("--")) {
            err << "Usage: trovian attach N FILE... [--kind photo|receipt|manual|appraisal]\n";
            return kToolUsage;
        } else {
            files.emplace_back(arguments[i]);
        }
    }
    if (files.empty()) {
        err << "Usage: trovian attach N FILE... [--kind photo|receipt|manual|appraisal]\n";
        return kToolUsage;
    }
    ExtrasSession session;
    if (!session.Open(err, false)) return kToolFailed;
    std::optional<int> number = session.Item(arguments[0], err);
    if (!number) return kToolFailed;
    if (!session.Store().IsOpen() && !session.OpenStore(err, true)) return kToolFailed;
    // Done once ahead of the loop, so what is kept is the state before the first file, however
    // many follow.
    if (!session.KeepForUndo(err, "nothing attached")) return kToolFailed;
    const std::string folder = AttachmentsFolder();
    int attached = 0;
    for (const std::string& file : files) {
        StoredFile stored;
        // The file is copied before the database mentions it, so an attachment is not recorded for
        // a copy that could not be made.
        if (std::error_code error = StoreAttachmentFile(file, folder, stored)) {
            err << "trovian: cannot attach " << file << ": " << Reason(error) << '\n';
            break;
        }
        Attachment attachment;
        attachment.sha256 = stored.sha256;
        attachment.originalName = std::filesystem::path(file).filename().string();
        // A name that is not UTF-8 is not stored as text; the digest stands in for it.
        if (!IsUtf8(attachment.originalName)) attachment.originalName = stored.sha256;
        attachment.mediaType = MediaTypeOf(file);
        // Without --kind, each file gets a kind from its own media type, so one command can attach
        // files of different kinds.
        attachment.kind = kind.value_or(DefaultKindFor(attachment.mediaType));
        attachment.size = stored.size;
        attachment.attachedAt = NowText();
        if (std::error_code error = session.Store().AddAttachment(
                session.Key(*number), session.Record(*number), attachment)) {
            StoreFailed(err, error, file + " not attached");
            // The copy was made but nothing refers to it now, so it is taken away again. Copies
            // that other attachments refer to stay.
            RemoveUnreferencedFiles(session.Store(), folder);
            break;
        }
        ++attached;
        err << "Item " << *number << ": " << attachment.originalName << " attached as "
            << attachment.kind << " (" << attachment.mediaType << ")\n";
    }
    // The loop ends at the first failure and keeps what came before. If the second of three files
    // fails, attached is 1, the third is not tried and the command reports failure.
    return attached == static_cast<int>(files.size()) ? kToolDone : kToolFailed;
}

int DetachCommand(const std::vector<std::string_view>& arguments, std::ostream& err) {
    ExtrasSession session;
    if (!session.Open(err, false)) return kToolFailed;
    std::optional<int> number = session.Item(arguments[0], err);
    if (!number) return kToolFailed;
    // Stays 0 both when there is no database and when nothing matches, so one message below serves
    // both cases.
    int removed = 0;
    if (session.Store().IsOpen()) {
        if (!session.KeepForUndo(err, "nothing detached")) return kToolFailed;
        if (std::error_code error =
                session.Store().RemoveAttachment(session.Key(*number), arguments[1], removed)) {
            StoreFailed(err, error, "nothing detached");
            return kToolFailed;
        }
    }
    if (removed == 0) {
        err << "trovian: item " << *number << " has no attachment " << arguments[1] << '\n';
        return kToolFailed;
    }
    // The detachment is already written, so a file that cannot be removed is reported but does not
    // change the status.
    if (std::error_code error = RemoveUnreferencedFiles(session.Store(), AttachmentsFolder()))
        err << "trovian: the file stays in " << kAttachmentsFolderName << ": " << Reason(error)
            << '\n';
    err << "Item " << *number << ": " << arguments[1] << " detached\n";
    return kToolDone;
}

// Moves stored extras whose item is gone to an item that has none. The first argument counts
// orphans and the second counts items, both from 1, in two separate numberings.
int AdoptCommand(const std::vector<std::string_view>& arguments, std::ostream& err) {
    ExtrasSession session;
    if (!session.Open(err, false)) return kToolFailed;
    const InventoryExtras& matched = session.Matched();
    // The position in matched.orphans is the number that OrphanLines prints, so a number read from
    // a check holds as long as the inventory and its extras do not change in between.
    std::optional<int> orphan = ItemNumber(arguments[0], static_cast<int>(matched.orphans.size()));
    if (!orphan) {
        err << "trovian: no orphan " << arguments[0] << ": there "
            << (matched.orphans.size() == 1 ? "is " : "are ")
            << Counted(matched.orphans.size(), "orphan") << " (see trovian check)\n";
        return kToolFailed;
    }
    std::optional<int> number = session.Item(arguments[1], err);
    if (!number) return kToolFailed;
    // Extras are not merged: the item must have none, or the move is refused before anything is
    // kept or written.
    if (matched.ForRecord(*number) != nullptr) {
        err << "trovian: item " << *number << " has extras of its own; nothing adopted\n";
        return kToolFailed;
    }
    if (!session.KeepForUndo(err, "nothing adopted")) return kToolFailed;
    // The orphan's key is still valid here because nothing since Open has matched again. The
    // item's present record goes along with its key.
    if (std::error_code error = session.Store().MoveItem(
            matched.Orphan(*orphan)->key, session.Key(*number), session.Record(*number))) {
        StoreFailed(err, error, "nothing adopted");
        return kToolFailed;
    }
    err << "Item " << *number << " has the extras of orphan " << *orphan << '\n';
    return kToolDone;
}

// Makes one line for each orphan, numbered from 1. The names come from the record stored with the
// extras, since the inventory no longer has a matching one, and are converted from code page 437
// for output.
std::vector<std::string> OrphanLines(const InventoryExtras& matched) {
    std::vector<std::string> lines;
    for (std::size_t k = 1; k <= matched.orphans.size(); ++k) {
        const StoredItem& item = *matched.Orphan(static_cast<int>(k));
        lines.push_back(std::string(kExtrasFileName) + ": orphan " + std::to_string(k) + ": " +
                        Cp437ToUtf8(TrimmedText(item.record, ItemField::BrandName)) + ", " +
                        Cp437ToUtf8(TrimmedText(item.record, ItemField::ItemName)) + ", serial " +
                        Cp437ToUtf8(TrimmedText(item.record, ItemField::SerialNumber)) +
                        ": no item has its record any more (trovian adopt " + std::to_string(k) +
                        " N)");
    }
    return lines;
}

}  // namespace trovian
