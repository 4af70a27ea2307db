#include "maintain/delete_item.h"

#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "file_messages/file_failure.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"
#include "ui/yes_no_question.h"

namespace trovian {
namespace {

// True for y, false for n; every other key leaves the question waiting.
bool ConfirmDeletion() {
    ClearStatusLine();
    PrintAt(kStatusRow, 2, "DELETE- ", BlinkingYellow, Black);
    SetForeground(LightRed);
    Print("Are you sure you want to delete this item?   ");
    SetForeground(LightGreen);
    Print("y/n");
    WarningBeeps();
    return AwaitYesNo();
}

}  // namespace

ListRedraw DeleteItem(const InventoryRecord& shown) {
    if (!ConfirmDeletion()) return ListRedraw::Status;
    ClearStatusLine();
    // The only item goes the same safe way: the rebuilt file is then empty.
    const bool onlyItem = Inventory.ItemCount == 1;
    if (!onlyItem) {
        PrintAt(kStatusRow, 2, "Resorting the file--   ", Yellow, Black);
        SetForeground(Brown);
        Print("Stand by...");
        TheMachine().Show();
    }
    // A help request made during the rebuild waits for its end.
    SuspendTrap(TrapKey::F1);
    // The record deleted is the one the screen showed, or none: a file
    // rewritten meanwhile, in place or by rename, is read anew.
    RebuildFailure failure = CompactDataFile(Listing.CurrentRecord(), CheckPoint, &shown);
    EnableTrap(TrapKey::F1);
    CheckPoint();

    if (failure) {
        ReportWriteFailure((failure.replaced ? "Item deleted; " : "Item kept; ") + failure.what,
                           failure.error);
    } else if (onlyItem) {
        ShowStatusMessage("The Inventory Data File is now empty--   ");
    }
    return ListRedraw::MainMenu;
}

}  // namespace trovian
