/*
 * Turns the text of an extra into its stored value and back, one field at a time. Numbers go
 * through helpers that answer nothing for text they cannot read in full, and the setter assigns
 * only after that check, so a refused text leaves the extras untouched. Empty text stands for an
 * unset field in both directions. Text for the screen takes its own path through iconv and is
 * refused whole when the conversion fails.
 */
#include "data/extra_fields.h"

#include <iconv.h>

#include "data/money_format.h"
#include "data/purchase_date.h"

namespace trovian {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The limit is checked after each digit, so number never exceeds most before the next
// multiplication and, with the limits used here, cannot overflow. A sign or a blank is refused;
// leading zeros are accepted.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t most) {
    if (text.empty()) return std::nullopt;
    std::int64_t number = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        number = number * 10 + (c - '0');
        if (number > most) return std::nullopt;
    }
    return number;
}

// Works in whole numbers, so no cent is lost to rounding: "$1,299.5" gives the digits "1299" and
// the fraction "5", then 1299 * 100 + 50 = 129950. A point needs a digit on both sides, so ".50"
// and "5." are refused.
std::optional<std::int64_t> Cents(std::string_view text) {
    if (text.starts_with('$')) text.remove_prefix(1);
    std::string_view whole = text, fraction;
    if (std::size_t point = text.find('.'); point != std::string_view::npos) {
        whole = text.substr(0, point);
        fraction = text.substr(point + 1);
        if (fraction.empty() || fraction.size() > 2) return std::nullopt;
    }
    // Thousands commas only in groups of three.
    std::string digits;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == ',') {
            if (digits.empty() || whole.size() - i - 1 < 3 || (whole.size() - i - 1) % 4 != 3)
                return std::nullopt;
            continue;
        }
        digits += whole[i];
    }
    if (digits.empty()) return std::nullopt;
    std::optional<std::int64_t> dollars = WholeNumber(digits, kLargestReplacementCents / 100);
    if (!dollars) return std::nullopt;
    std::int64_t cents = 0;
    // A missing decimal counts as zero: "5" becomes 5, then 5 * 10 + 0 = 50 cents.
    for (std::size_t i = 0; i < 2; ++i) {
        char c = i < fraction.size() ? fraction[i] : '0';
        if (!IsDigit(c)) return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    std::int64_t total = *dollars * 100 + cents;
    // The dollars alone were held to 1000000000, so 1000000000.01 passes that check and is caught
    // only here.
    if (total > kLargestReplacementCents) return std::nullopt;
    return total;
}

}  // namespace

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// and is never freed.
const ExtraFieldInfo* ExtraFieldByHeader(std::string_view header) {
    for (const ExtraFieldInfo& info : ExtraFieldTable) {
        if (info.header == header) return &info;
    }
    return nullptr;
}

std::optional<std::string> SetExtraField(ItemExtras& extras, ExtraField field,
                                         std::string_view text) {
    switch (field) {
        case ExtraField::Room:
            extras.room = text;
            return std::nullopt;
        case ExtraField::BoughtAt:
            extras.boughtAt = text;
            return std::nullopt;
        case ExtraField::Condition:
            extras.condition = text;
            return std::nullopt;
        case ExtraField::Notes:
            extras.notes = text;
            return std::nullopt;
        case ExtraField::Quantity: {
            if (text.empty()) {
                extras.quantity.reset();
                return std::nullopt;
            }
            std::optional<std::int64_t> quantity = WholeNumber(text, kLargestQuantity);
            // WholeNumber lets 0 through, so the lower bound is checked here.
            if (!quantity || *quantity < 1)
                return "\"" + std::string(text) + "\" is not a whole number from 1 to " +
                       std::to_string(kLargestQuantity);
            extras.quantity = quantity;
            return std::nullopt;
        }
        case ExtraField::Replacement: {
            if (text.empty()) {
                extras.replacementCents.reset();
                return std::nullopt;
            }
            std::optional<std::int64_t> cents = Cents(text);
            if (!cents)
                return "\"" + std::string(text) + "\" is not an amount from 0 to " +
                       FormatCents(kLargestReplacementCents) + " with at most two decimals";
            extras.replacementCents = cents;
            return std::nullopt;
        }
        case ExtraField::Warranty:
            if (!text.empty() && !IsoDate(text))
                return "\"" + std::string(text) + "\" is not a date as YYYY-MM-DD";
            extras.warrantyUntil = text;
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> ScreenText(std::string_view utf8) {
    if (utf8.find_first_of("\r\n\t") != std::string_view::npos) return std::nullopt;
    iconv_t convert = iconv_open("CP437", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(utf8);
    // CP437 takes one byte for a character and UTF-8 at least one, so the input's length is room
    // enough.
    std::string out(in.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    const bool whole = iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
    iconv_close(convert);
    if (!whole) return std::nullopt;
    // room now counts the bytes left unused: "é" is 2 bytes in and 1 out, so 1 is cut off.
    out.resize(out.size() - room);
    return out;
}

std::string AttachmentNames(const StoredItem& item) {
    std::string names;
    for (const Attachment& attachment : item.attachments) {
        if (!names.empty()) names += kAttachmentSeparator;
        names += attachment.originalName;
    }
    return names;
}

// An unset number gives empty text rather than a zero, so a replacement value of 0 stays distinct
// from none.
std::string ExtraFieldText(const ItemExtras& extras, ExtraField field) {
    switch (field) {
        case ExtraField::Room:
            return extras.room;
        case ExtraField::Quantity:
            return extras.quantity ? std::to_string(*extras.quantity) : "";
        case ExtraField::Replacement:
            return extras.replacementCents ? FormatCents(*extras.replacementCents) : "";
        case ExtraField::Warranty:
            return extras.warrantyUntil;
        case ExtraField::BoughtAt:
            return extras.boughtAt;
        case ExtraField::Condition:
            return extras.condition;
        case ExtraField::Notes:
            return extras.notes;
    }
    return {};
}

}  // namespace trovian
