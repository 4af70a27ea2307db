// owner: the policyholder the report names, through the real executable in
// a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_file.h"
#include "data/extras_store.h"
#include "e2e/tmux_session.h"
#include "support/invariants.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

CommandResult Owner(std::vector<std::string> fields) {
    fields.insert(fields.begin(), {TROVIAN_EXECUTABLE, "owner"});
    return RunCommand(fields);
}

Policyholder Stored() {
    ExtrasStore store;
    Policyholder owner;
    EXPECT_FALSE(store.Open(false));
    if (store.IsOpen()) {
        EXPECT_FALSE(store.ReadPolicyholder(owner));
    }
    return owner;
}

TEST(OwnerCommandTest, SetsShowsAndClearsThePolicyholder) {
    TempDir dir;
    WriteBytes(kDataFileName, BytesOf({MakeItem("Tools", "Bosch", 10)}));

    // Nothing set: said so, and no database made by asking or by clearing.
    CommandResult none = Owner({});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.output,
              "No policyholder is set; set one with trovian owner name=... address=...\n");
    EXPECT_EQ(Owner({"phone="}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName));

    CommandResult set =
        Owner({"name=Ana N\u00fa\u00f1ez", "address=4 Elm Row, Springfield", "policy=HX-1182-77",
               "insurer=Acme Mutual", "phone=555 0100", "email=ana@example.org"});
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.output, "Policyholder: 6 fields set\n");
    EXPECT_EQ(Stored(), (Policyholder{"Ana N\u00fa\u00f1ez", "4 Elm Row, Springfield", "HX-1182-77",
                                      "Acme Mutual", "555 0100", "ana@example.org"}));

    // The others stay when one is set again or cleared.
    EXPECT_EQ(Owner({"phone=", "policy=HX-2"}).status, 0);
    CommandResult shown = Owner({});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.output,
              "Name: Ana N\u00fa\u00f1ez\nAddress: 4 Elm Row, Springfield\nPolicy number: HX-2\n"
              "Insurer: Acme Mutual\nEmail: ana@example.org\n");

    // Refused before anything is written: an unknown field, a text that is
    // not UTF-8, a control character (which would reach a terminal).
    const Policyholder before = Stored();
    struct Refusal {
        std::vector<std::string> fields;
        int status;
        std::string_view says;
    };
    for (const Refusal& refusal :
         {Refusal{{"name=B", "colour=red"}, 2, "\"colour=red\" is not FIELD=VALUE"},
          Refusal{{"name"}, 2, "\"name\" is not FIELD=VALUE"},
          Refusal{{"insurer=X", "name=B\xE9"}, 1, "name: the text is not UTF-8; nothing set"},
          Refusal{{"address=4 Elm Row\nSpringfield"}, 1, "address: the text holds a control"},
          Refusal{{"email=\x1b[2Jx"}, 1, "email: the text holds a control"}}) {
        SCOPED_TRACE(refusal.fields.back());
        CommandResult refused = Owner(refusal.fields);
        EXPECT_EQ(refused.status, refusal.status);
        EXPECT_NE(refused.output.find(refusal.says), std::string::npos) << refused.output;
        EXPECT_EQ(Stored(), before);
    }
}

}  // namespace
}  // namespace trovian::testing
