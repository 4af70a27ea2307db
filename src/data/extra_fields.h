// The extras one by one: their names on the command line, in files and on
// screen, and how each is read from text and written as text. One table
// serves `set`, export and import, `show` and the F6 form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/extras_store.h"

namespace trovian {

enum class ExtraField { Room, Quantity, Replacement, Warranty, BoughtAt, Condition, Notes };

struct ExtraFieldInfo {
    ExtraField field;
    std::string_view key;     // on the command line: room=Kitchen
    std::string_view header;  // the column of export and import
    std::string_view label;   // on screen and in `show`
};
inline constexpr ExtraFieldInfo ExtraFieldTable[] = {
    {ExtraField::Room, "room", "Room", "Room"},
    {ExtraField::Quantity, "quantity", "Quantity", "Quantity"},
    {ExtraField::Replacement, "replacement", "Replacement Value", "Replacement"},
    {ExtraField::Warranty, "warranty", "Warranty Until", "Warranty"},
    {ExtraField::BoughtAt, "bought-at", "Bought At", "Bought at"},
    {ExtraField::Condition, "condition", "Condition", "Condition"},
    {ExtraField::Notes, "notes", "Notes", "Notes"},
};

// The column of the attachments' names, after the extras.
inline constexpr std::string_view kAttachmentsHeader = "Attachments";
// Between two names in that column.
inline constexpr std::string_view kAttachmentSeparator = "; ";

const ExtraFieldInfo* ExtraFieldByHeader(std::string_view header);

// The most a quantity may be.
inline constexpr std::int64_t kLargestQuantity = 1'000'000'000;
// The most a replacement value may be, in cents.
inline constexpr std::int64_t kLargestReplacementCents = 100'000'000'000;

// Sets the field from text; empty text clears it. A quantity is a whole
// number from 1, a replacement value dollars with at most two decimals
// (a leading "$" and thousands commas allowed), a warranty a real date as
// YYYY-MM-DD. On a fault the extras stay as they were and the answer says
// what is wrong.
std::optional<std::string> SetExtraField(ItemExtras& extras, ExtraField field,
                                         std::string_view text);
// A text in the screen's code page (CP437), where it has every character
// and no line break: nothing otherwise.
std::optional<std::string> ScreenText(std::string_view utf8);

// The original names of the item's attachments, separated.
std::string AttachmentNames(const StoredItem& item);
// The field as text, empty when unset: the replacement value as "1299.00".
std::string ExtraFieldText(const ItemExtras& extras, ExtraField field);

}  // namespace trovian
