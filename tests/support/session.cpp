/*
 * Runs the whole program inside the test process, fed by a script, and gives tests the means to
 * prepare the data file and look at the results. A test writes its items first, then calls Run,
 * then reads the screen, tones or file bytes. The inventory state outlives a single test, so it is
 * reset around each test and before each run.
 */
#include "support/session.h"

#include <filesystem>

#include "data/data_file.h"
#include "shell/shell_state.h"

namespace trovian::testing {

std::vector<Step> Repeat(const KeyEvent& key, int times) {
    return std::vector<Step>(static_cast<std::size_t>(times), key);
}

// Only category, brand and value vary. The item name is derived from the brand, so Acme gives
// "Acme item".
InventoryRecord MakeItem(std::string_view category, std::string_view brand, double value) {
    InventoryRecord item;
    item.SetText(ItemField::Category, category);
    item.SetText(ItemField::BrandName, brand);
    item.SetText(ItemField::ModelNumber, "M-1");
    item.SetText(ItemField::SerialNumber, "S-1");
    item.SetText(ItemField::ItemName, std::string(brand) + " item");
    item.SetText(ItemField::PurchaseDate, "070490");
    item.SetValue(value);
    item.SetText(ItemField::Description, "A thing");
    return item;
}

SessionTest::SessionTest() {
    ResetInventoryState();
}

SessionTest::~SessionTest() {
    ResetInventoryState();
}

// Each run starts from a reset state and reopens the data file, so a second Run in one test sees
// what the first left on disk, as a restarted program would.
std::optional<int> SessionTest::Run(std::vector<Step> script) {
    ResetInventoryState();
    std::error_code error = OpenDataFile();
    // This check is not fatal: the test is marked as failed, but the script still runs.
    EXPECT_FALSE(error) << error.message();
    machine.Script(std::move(script));
    StartOptions options;
    if (withHelpFile)
        options.helpPlaces = {std::filesystem::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp"};
    try {
        return RunTrovian(machine, options);
    } catch (const ScriptEnded&) {
        // The machine throws ScriptEnded when the keys run out, which unwinds the program from
        // wherever it was waiting. An empty result therefore means that the user never quit.
        return std::nullopt;
    }
}

void SessionTest::WriteItems(const std::vector<InventoryRecord>& items) {
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& item : items) {
        // Records follow one another with nothing between them. An empty list writes no bytes at
        // all.
        bytes.insert(bytes.end(), item.AllBytes().begin(), item.AllBytes().end());
    }
    WriteBytes(std::string(kDataFileName), bytes);
}

void SessionTest::WriteItemCount(int count) {
    // All the records are equal, so this suits tests of the count and not of order.
    std::vector<InventoryRecord> items(static_cast<std::size_t>(count),
                                       MakeItem("Tools", "Acme", 1));
    WriteItems(items);
}

std::vector<unsigned char> SessionTest::DataBytes() const {
    return ReadBytes(std::string(kDataFileName));
}

bool SessionTest::DataFileExists() const {
    return std::filesystem::exists(std::string(kDataFileName));
}

std::string SessionTest::Row(int row) const {
    return Text(row, 1, kScreenColumns);
}

// Columns count from 1. A col of 5 and a length of 3 read columns 5, 6 and 7.
std::string TextOf(const ScreenBuffer& screen, int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c)
        text.push_back(static_cast<char>(screen.At(row, c).ch));
    return text;
}

std::string SessionTest::Text(int row, int col, int length) const {
    return TextOf(machine.Screen(), row, col, length);
}

// The probe keeps a reference to into and fills it when the script reaches it, so the string has
// to outlive the run. A probe used twice keeps the later text.
Probe SessionTest::SnapRow(int row, std::string& into) {
    return [this, row, &into](HeadlessMachine&) { into = Row(row); };
}

Probe SessionTest::SnapScreen(ScreenBuffer& into) {
    return [&into](HeadlessMachine& m) { into = m.Screen(); };
}

int SessionTest::CountTones(int hz) const {
    int count = 0;
    for (const Tone& tone : machine.Tones())
        count += tone.hz == hz;
    return count;
}

}  // namespace trovian::testing
