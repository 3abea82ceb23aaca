// The message table: every routine's reasons for refusing a call and their
// messages, each routine's written in its folder's <routine>_protocol.h and
// gathered here from the routine table. Tests and help files are checked
// against it.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "lib/protocol/routines.h"

namespace voxbox {

namespace {

struct routine_table {
  const char *routine;
  const message_entry *entries;
  std::size_t count;
};

template <std::size_t N>
constexpr routine_table table(const char *routine, const message_entry (&entries)[N]) {
  return {routine, entries, N};
}

#define VOXBOX_TABLE_ROW(name, results) table(#name, name##_messages),
const routine_table tables[] = {VOXBOX_ROUTINES(VOXBOX_TABLE_ROW)};
#undef VOXBOX_TABLE_ROW

}  // namespace

error::error(const char *routine, const char *reason, const std::string &message)
    : std::runtime_error(message), routine_(routine), reason_(reason) {}

const message_entry *message_table(const std::string &routine, std::size_t *count) {
  for (const routine_table &t : tables)
    if (routine == t.routine) {
      *count = t.count;
      return t.entries;
    }
  *count = 0;
  return nullptr;
}

void fail(const char *routine, const char *reason, int number) {
  if (routine == nullptr) routine = "";
  if (reason == nullptr) reason = "";
  std::size_t count = 0;
  const message_entry *entries = message_table(routine, &count);
  for (std::size_t k = 0; k < count; ++k) {
    if (std::strcmp(entries[k].reason, reason) != 0) continue;
    std::string message = entries[k].message;
    const std::size_t at = message.find("%d");
    if (at != std::string::npos) message.replace(at, 2, std::to_string(number));
    throw error(routine, reason, message);
  }
  // The reasons every routine shares keep their message for a routine the
  // table lacks (a host's own probe). Any other reason missing from its table
  // is a fault of this library, not of the call; it still ends the call as an
  // error every host reports.
  for (const message_entry &shared : {out_of_memory, interrupted_entry})
    if (std::strcmp(shared.reason, reason) == 0) throw error(routine, reason, shared.message);
  throw error(routine, reason, std::string("No message for ") + routine + ":" + reason + ".");
}

}  // namespace voxbox
