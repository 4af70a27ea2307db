// The CSV columns of the inventory.
#pragma once

#include <string_view>

#include "data/item_fields.h"

namespace trovian {

// In record order: header names of export and import.
struct CsvColumn {
    ItemField field;
    std::string_view Name;
};
inline constexpr CsvColumn CsvColumns[] = {
    {ItemField::Category, "Category"},
    {ItemField::BrandName, "Brand Name"},
    {ItemField::ModelNumber, "Model Number"},
    {ItemField::SerialNumber, "Serial Number"},
    {ItemField::ItemName, "Item Name"},
    {ItemField::PurchaseDate, "Purchase Date"},
    {ItemField::Value, "Value"},
    {ItemField::Description, "Description"},
};

}  // namespace trovian
