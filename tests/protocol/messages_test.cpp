// Every help file lists exactly its routine's reasons and messages, in the
// order of the checks, as the message table holds them; a thrown error carries
// its table's message.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/protocol/routines.h"

namespace {

#define VOXBOX_NAME(name, results) #name,
const char *const routines[] = {VOXBOX_ROUTINES(VOXBOX_NAME)};
#undef VOXBOX_NAME

// The "routine:reason  message" lines of a help file.
std::vector<std::pair<std::string, std::string>> help_errors(const std::string &routine) {
  std::ifstream file(std::string(VOXBOX_SOURCE_DIR) + "/hosts/octave/" + routine + ".m");
  EXPECT_TRUE(file) << routine;
  const std::regex line("%\\s+" + routine + ":(\\w+)\\s{2,}(.*\\S)\\s*");
  std::vector<std::pair<std::string, std::string>> found;
  std::string text;
  std::smatch m;
  while (std::getline(file, text))
    if (std::regex_match(text, m, line)) found.emplace_back(m[1], m[2]);
  return found;
}

TEST(Messages, HelpFilesListTheTable) {
  for (const char *routine : routines) {
    std::size_t count = 0;
    const voxbox::message_entry *table = voxbox::message_table(routine, &count);
    ASSERT_NE(table, nullptr) << routine;
    std::vector<std::pair<std::string, std::string>> expected;
    for (std::size_t k = 0; k < count; ++k) {
      // Help files name the input's number K.
      std::string message = std::regex_replace(table[k].message, std::regex("%d"), "K");
      expected.emplace_back(table[k].reason, message);
    }
    EXPECT_EQ(help_errors(routine), expected) << routine;
  }
}

TEST(Messages, ErrorCarriesIdentifierAndNumberedMessage) {
  try {
    voxbox::fail("eigpairfield", "tooFewElements", 7);
    FAIL() << "no error";
  } catch (const voxbox::error &e) {
    EXPECT_EQ(e.identifier(), "eigpairfield:tooFewElements");
    EXPECT_STREQ(e.what(), "Input 7 has fewer elements than the rows times columns of input 1.");
  }
}

TEST(Messages, NoiseMapIsRefusedWithTheRicianSwitchOff) {
  EXPECT_NO_THROW(voxbox::check_voldenoise_local_noise_map({3, 1, true}));
  try {
    voxbox::check_voldenoise_local_noise_map({3, 1, false});
    FAIL() << "no error";
  } catch (const voxbox::error &e) {
    EXPECT_EQ(e.identifier(), "voldenoise_local:noiseMapNeedsRician");
    EXPECT_STREQ(e.what(), "The noise map is estimated with the Rician switch on only.");
  }
}

TEST(Messages, AReasonWithoutAMessageStillFailsAsAnError) {
  // A fault of the library, reported as an error every host catches, never a crash.
  struct row {
    const char *routine, *reason, *identifier, *message;
  };
  const row rows[] = {
      {"windowsum", "noSuchReason", "windowsum:noSuchReason", "No message for windowsum:noSuchReason."},
      {"windowsum", nullptr, "windowsum:", "No message for windowsum:."},
      {nullptr, "noSuchReason", ":noSuchReason", "No message for :noSuchReason."},
      // The reasons every routine shares keep their message without a table.
      {nullptr, "outOfMemory", ":outOfMemory", "Out of memory."},
      {"nosuchroutine", "interrupted", "nosuchroutine:interrupted", "Interrupted."},
  };
  for (const row &r : rows) {
    try {
      voxbox::fail(r.routine, r.reason);
      ADD_FAILURE() << "no error for " << r.identifier;
    } catch (const voxbox::error &e) {
      EXPECT_EQ(e.identifier(), r.identifier);
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  std::size_t count = 1;
  EXPECT_EQ(voxbox::message_table("nosuchroutine", &count), nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
