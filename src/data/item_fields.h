// The item form's one description, the field table, and the category list.
#pragma once

#include <array>
#include <string_view>

namespace trovian {

enum class ItemField {
    Category,
    BrandName,
    ModelNumber,
    SerialNumber,
    ItemName,
    PurchaseDate,
    Value,
    Description,
};

struct ItemFieldInfo {
    ItemField field;
    int Offset;  // in the record
    int Width;   // of the record field and of its entry
    int Row;
    int HelpLine;
    std::string_view Label;
};

// In record order, which is also the order of the form.
inline constexpr std::array<ItemFieldInfo, 8> ItemFieldTable = {{
    {ItemField::Category, 0, 17, 4, 122, "     Category:"},
    {ItemField::BrandName, 17, 25, 6, 135, "   Brand Name:"},
    {ItemField::ModelNumber, 42, 10, 8, 141, "      Model #:"},
    {ItemField::SerialNumber, 52, 20, 9, 149, "     Serial #:"},
    {ItemField::ItemName, 72, 30, 11, 160, "    Item Name:"},
    {ItemField::PurchaseDate, 102, 6, 13, 167, "Purchase Date:"},
    {ItemField::Value, 108, 8, 15, 174, "        Value:"},
    {ItemField::Description, 116, 74, 18, 181, "  Description-"},
}};

inline constexpr int kLabelColumn = 2;
inline constexpr int kEntryColumn = 17;
// The description is entered two rows below its label, inside a frame.
inline constexpr int kDescriptionRow = 20;
inline constexpr int kDescriptionColumn = 4;

constexpr const ItemFieldInfo& FieldInfo(ItemField field) {
    return ItemFieldTable[static_cast<int>(field)];
}

// Where a field's entry and shown content stand on the item form.
struct FormPlace {
    int row;
    int col;
};
constexpr FormPlace EntryPlace(ItemField field) {
    if (field == ItemField::Description) return {kDescriptionRow, kDescriptionColumn};
    return {FieldInfo(field).Row, kEntryColumn};
}

// In the picker's order, which is not alphabetical.
inline constexpr std::array<std::string_view, 14> CategoryList = {
    "Appliances",
    "Cash",
    "Clothing",
    "Computer Hardware",
    "Computer Software",
    "Electronics",
    "Furniture",
    "Jewelry",
    "Other",
    "Office Equipment",
    "Tools",
    "Vehicles",
    "Weapons",
    "Yard Equipment",
};

}  // namespace trovian
