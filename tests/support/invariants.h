// What must hold whatever the user typed: checks that the fuzz, kill, fault
// and bad-file tests share. Each returns an empty string when all is well,
// or what it found wrong.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/inventory_record.h"
#include "platform/screen_buffer.h"

namespace trovian::testing {

// A record the program can have written: a category of the list (never the
// deletion marker), text bytes that the field editor lets through, and an
// amount the money entry can give.
std::string CheckRecord(const InventoryRecord::Bytes& bytes);

// The data file: whole records, as many as itemCount, each one as above.
std::string CheckDataBytes(const std::vector<unsigned char>& bytes, int itemCount);
std::string CheckDataFile(const std::filesystem::path& file, int itemCount);

// A screen the program draws: the standard frame with a known title and
// its rule colour, blank outer columns, no stray control bytes, and blink
// only in the one blinking colour.
std::string CheckScreen(const ScreenBuffer& screen);

// The records of a data file, in order.
std::vector<InventoryRecord> RecordsOf(const std::vector<unsigned char>& bytes);
// An inventory as the bytes of its data file.
std::vector<unsigned char> BytesOf(const std::vector<InventoryRecord>& items);

// An inventory of count items, all different, every one a record the
// program can have written.
std::vector<InventoryRecord> MakeInventory(int count);

}  // namespace trovian::testing
