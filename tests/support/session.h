// Scripted sessions: the whole program on the headless machine, keys in,
// screen, tones, lock states and the data file's bytes out.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"
#include "platform/headless_machine.h"
#include "platform/key_codes.h"
#include "support/temp_dir.h"

namespace trovian::testing {

using Step = HeadlessMachine::Step;
using Probe = HeadlessMachine::Probe;

inline KeyEvent Char(int ch) {
    return KeyEvent{false, static_cast<std::uint8_t>(ch)};
}
inline KeyEvent Extended(int scanCode) {
    return KeyEvent{true, static_cast<std::uint8_t>(scanCode)};
}
inline KeyEvent WithShift(KeyEvent key) {
    return key.shift = true, key;
}
inline KeyEvent WithCtrl(KeyEvent key) {
    return key.ctrl = true, key;
}
inline KeyEvent WithAlt(KeyEvent key) {
    return key.alt = true, key;
}

namespace keys {
inline const KeyEvent Enter = Char(kEnter);
inline const KeyEvent Esc = Char(kEsc);
inline const KeyEvent Space = Char(kSpace);
inline const KeyEvent Backspace = Char(kBackspace);
inline const KeyEvent Tab = Char(kTab);
inline const KeyEvent F1 = Extended(kF1);
inline const KeyEvent F2 = Extended(kF2);
inline const KeyEvent Up = Extended(kUp);
inline const KeyEvent Down = Extended(kDown);
inline const KeyEvent Left = Extended(kLeft);
inline const KeyEvent Right = Extended(kRight);
inline const KeyEvent Home = Extended(kHome);
inline const KeyEvent End = Extended(kEnd);
inline const KeyEvent PgUp = Extended(kPgUp);
inline const KeyEvent PgDn = Extended(kPgDn);
inline const KeyEvent Ins = Extended(kIns);
inline const KeyEvent Del = Extended(kDel);
}  // namespace keys

inline void Append(std::vector<Step>& steps, const KeyEvent& key) {
    steps.push_back(key);
}
inline void Append(std::vector<Step>& steps, std::string_view typed) {
    for (char ch : typed)
        steps.push_back(Char(static_cast<unsigned char>(ch)));
}
inline void Append(std::vector<Step>& steps, Probe probe) {
    steps.push_back(std::move(probe));
}
inline void Append(std::vector<Step>& steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
}
inline void Append(std::vector<Step>& steps, int repeat) = delete;

// A script from keys, typed text, probes and other scripts, in order.
template <class... Parts>
std::vector<Step> Keys(Parts&&... parts) {
    std::vector<Step> steps;
    (Append(steps, std::forward<Parts>(parts)), ...);
    return steps;
}
std::vector<Step> Repeat(const KeyEvent& key, int times);

// From the title page to the main menu.
inline const std::vector<Step> kPastTitle = {Char('x')};

// An item with every text field filled from one word.
InventoryRecord MakeItem(std::string_view category, std::string_view brand, double value);

// Part of a screen row as CP437 bytes.
std::string TextOf(const ScreenBuffer& screen, int row, int col, int length);

class SessionTest : public ::testing::Test {
  protected:
    SessionTest();
    ~SessionTest() override;

    // Runs the program from start-up with the data file as it is now, until
    // the user quits or the script ends. Returns the exit status on a quit.
    std::optional<int> Run(std::vector<Step> script);

    // The data file's records, written before a run.
    void WriteItems(const std::vector<InventoryRecord>& items);
    void WriteItemCount(int count);
    std::vector<unsigned char> DataBytes() const;
    bool DataFileExists() const;

    // The screen: a row's text as CP437 bytes, part of a row, one cell.
    std::string Row(int row) const;
    std::string Text(int row, int col, int length) const;
    Cell At(int row, int col) const { return machine.Screen().At(row, col); }
    // A probe that records the screen of the moment into a row's text.
    Probe SnapRow(int row, std::string& into);
    Probe SnapScreen(ScreenBuffer& into);

    int CountTones(int hz) const;

    TempDir dir;
    HeadlessMachine machine;
    bool withHelpFile = true;
};

}  // namespace trovian::testing
