// What the command benchmarks share: a private folder that is the current
// one while a benchmark runs, and a full inventory of varied records in it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/data_file.h"

namespace trovian {

// A private directory, the current one while the benchmark runs: another
// run's is never touched.
class BenchDir {
  public:
    BenchDir() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trovian-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~BenchDir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

  private:
    std::filesystem::path previous_, path_;
};

// Trovian.Dat of the current folder with the inventory's limit of records:
// every category, quoted and accented texts, dates of every month and
// year, values up to a million.
inline void WriteFullInventory() {
    std::ofstream file(std::string(kDataFileName), std::ios::binary);
    for (int i = 0; i < kMaxItems; ++i) {
        InventoryRecord record;
        record.SetText(ItemField::Category, CategoryList[i % CategoryList.size()]);
        record.SetText(ItemField::BrandName, i % 3 ? "Acme, Inc." : "Br\x84nd \"Best\"");
        record.SetText(ItemField::ModelNumber, std::string("M").append(std::to_string(i)));
        record.SetText(ItemField::SerialNumber,
                       std::string("SN-").append(std::to_string(i * 7919)));
        record.SetText(ItemField::ItemName, std::string("Caf\x82 item ").append(std::to_string(i)));
        // Built by snprintf: GCC 12's restrict warning trips on a chain of string +.
        char date[16];
        std::snprintf(date, sizeof date, "%02d%02d%02d", 1 + i % 12, 1 + i % 28, i % 100);
        record.SetText(ItemField::PurchaseDate, date);
        record.SetValue(static_cast<double>(i * 104729 % 100000000) / 100);
        record.SetText(ItemField::Description,
                       "A description that fills most of its line, "
                       "with a comma and \x9C");
        file.write(reinterpret_cast<const char*>(record.AllBytes().data()), InventoryRecord::Size);
    }
}

}  // namespace trovian
