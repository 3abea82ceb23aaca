// Every routine's reasons for refusing a call and their messages: the one
// place they are written. Tests and help files are checked against them.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "lib/protocol/checks.h"

namespace voxbox {

namespace {

const message_entry out_of_memory = {"outOfMemory", "Out of memory."};
// The call was stopped by its caller (in GNU Octave, Ctrl-C).
const message_entry interrupted = {"interrupted", "Interrupted."};
const message_entry patchgather_messages[] = {
    {"invalidNumberOfInputs", "Invalid number of input arguments."},
    {"tooManyOutputs", "Too many output arguments."},
    {"invalidX", "X should be a 2-D or 3-D double matrix."},
    {"invalidBlockSize", "Invalid block size."},
    {"invalidStepSize", "Invalid step size."},
    {"blockTooLarge", "Block size too large."},
    out_of_memory,
    interrupted,
};

const message_entry patchscatter_messages[] = {
    {"invalidNumberOfInputs", "Invalid number of input arguments."},
    {"tooManyOutputs", "Too many output arguments."},
    {"invalidB", "B should be a double matrix."},
    {"invalidOutputSize", "Invalid output matrix size."},
    {"invalidOutputDimensions", "Output matrix can only be 2-D or 3-D."},
    {"invalidBlockSize", "Invalid block size."},
    {"invalidStepSize", "Invalid step size."},
    {"blockTooLarge", "Block size too large."},
    {"tooFewElements", "B has fewer elements than block length times block count."},
    out_of_memory,
    interrupted,
};

const message_entry patchtally_messages[] = {
    {"invalidNumberOfInputs", "Invalid number of input arguments."},
    {"tooManyOutputs", "Too many output arguments."},
    {"invalidOutputSize", "Invalid output matrix size."},
    {"invalidOutputDimensions", "Output matrix can only be 2-D or 3-D."},
    {"invalidBlockSize", "Invalid block size."},
    {"invalidStepSize", "Invalid step size."},
    {"blockTooLarge", "Block size too large."},
    out_of_memory,
    interrupted,
};

const message_entry windowsum_messages[] = {
    {"invalidNumberOfInputs", "Three inputs are required: the image and the two radii."},
    {"tooManyOutputs", "Only one output is returned."},
    {"invalidImage", "Double class image is only supported."},
    {"tooManyDimensions", "Gray scale is only supported."},
    {"sparseImage", "Sparse image is not supported."},
    {"radiusNotScalar", "Radius must be a real numeric scalar."},
    {"invalidRadius", "Radius must be finite, greater than -1 and within the size range."},
    out_of_memory,
    interrupted,
};

const message_entry eigpairfield_messages[] = {
    {"invalidNumberOfInputs", "Fourteen inputs are required."},
    {"tooManyOutputs", "At most four outputs are returned."},
    {"invalidInput", "Input %d must be a real double array."},
    {"tooFewElements", "Input %d has fewer elements than the rows times columns of input 1."},
    {"capNotScalar", "The iteration cap must be a real numeric scalar."},
    {"invalidCap", "The iteration cap must be finite and not negative."},
    {"toleranceNotScalar", "The tolerance must be a real numeric scalar."},
    out_of_memory,
    interrupted,
};

#define VOXBOX_DENOISE_MESSAGES(count_message)                                                    \
  {"invalidNumberOfInputs", count_message},                                                       \
      {"tooManyOutputs", "At most one output is allowed."},                                       \
      {"invalidVolume", "The volume must be a real, dense double array."},                        \
      {"tooManyDimensions", "The volume must have at most three dimensions."},                    \
      {"volumeTooLarge", "The volume must have fewer than 2^31 elements."},                       \
      {"extentTooLarge", "Each extent of the volume must be below 2^31 - 1024."},                 \
      {"invalidSearchRadius", "The search radius must be a finite number of at least 0."},        \
      {"invalidBlockSize", "The block half-size must be a finite number of at least 0."},         \
      {"blockTooLarge",                                                                           \
       "The block must not hold more voxels than the volume or 2^20, whichever is more."},        \
      {"invalidRicianSwitch", "The Rician switch must be a finite number."}

const message_entry voldenoise_messages[] = {
    VOXBOX_DENOISE_MESSAGES("Exactly five inputs are required."),
    {"invalidNoiseLevel", "The noise level must be a finite number above 0."},
    out_of_memory,
    interrupted,
};

const message_entry voldenoise_local_messages[] = {
    VOXBOX_DENOISE_MESSAGES("Exactly four inputs are required."),
    // Refusal of the hosts that offer the noise map (the Python calls).
    {"noiseMapNeedsRician", "The noise map is estimated with the Rician switch on only."},
    out_of_memory,
    interrupted,
};

#undef VOXBOX_DENOISE_MESSAGES

struct routine_table {
  const char *routine;
  const message_entry *entries;
  std::size_t count;
};

template <std::size_t N>
constexpr routine_table table(const char *routine, const message_entry (&entries)[N]) {
  return {routine, entries, N};
}

const routine_table tables[] = {
    table("patchgather", patchgather_messages),
    table("patchscatter", patchscatter_messages),
    table("patchtally", patchtally_messages),
    table("windowsum", windowsum_messages),
    table("eigpairfield", eigpairfield_messages),
    table("voldenoise", voldenoise_messages),
    table("voldenoise_local", voldenoise_local_messages),
};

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
  // A reason missing from its table is a fault of this library, not of the
  // call; it still ends the call as an error every host reports.
  throw error(routine, reason, std::string("No message for ") + routine + ":" + reason + ".");
}

}  // namespace voxbox
