// One rule for every scalar parameter of every routine: a real, dense,
// one-element array of a numeric class or logical is read as a number;
// anything else is refused with that parameter's own identifier.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/protocol/routines.h"

namespace {

using voxbox::arg;
using voxbox::value_class;

// Storage for the arguments a case builds; it outlives the check.
struct store {
  // Sixty-four ones fill the 4x4x4 volume exactly. The 2x2 matrix and the 1x1 arrays of
  // eigpairfield point into the same storage and use only its start.
  std::vector<double> doubles = std::vector<double>(64, 1.0);
  float single_two = 2.0f;
  std::int32_t int32_two = 2;
  std::uint8_t uint8_two = 2;
  unsigned char logical_true = 1;
  char16_t chars[1] = {u'2'};
  double pair[2] = {2.0, 2.0};
  double two = 2.0;
};

// The two flags after the class mark complex and sparse data, both off here. The data pointer is
// untyped, so cls has to match the type it points to; a mismatch would have the bytes read as
// another type.
arg scalar(value_class cls, const void *data) { return arg{cls, false, false, {1, 1}, data}; }
arg volume(const store &s) { return arg{value_class::double_, false, false, {4, 4, 4}, s.doubles.data()}; }
arg matrix(const store &s) { return arg{value_class::double_, false, false, {2, 2}, s.doubles.data()}; }

// One scalar input of one routine. slot counts from 0 and indexes the vector that inputs builds,
// so it must name a position that vector has.
struct parameter {
  const char *routine;
  int slot;
  // Only the part after the colon: with routine "windowsum", "radiusNotScalar" is compared as
  // "windowsum:radiusNotScalar".
  const char *refused;  // the parameter's identifier for a value that is not a scalar
  std::function<std::vector<arg>(const store &)> inputs;  // a valid call
  std::function<void(const arg *, int)> check;
};

// Every slot listed here must accept both 2 and 1, because the accepted values are a 2 in four
// classes and a logical true. A parameter with a narrower range would need values of its own.
std::vector<parameter> parameters() {
  auto windowsum = [](const store &s) { return std::vector<arg>{matrix(s), scalar(value_class::double_, &s.two), scalar(value_class::double_, &s.two)}; };
  auto eig = [](const store &s) {
    // Nine 1x1 arrays take slots 0 to 8 and three empty 0x0 arrays slots 9 to 11, which puts the
    // two scalars in slots 12 and 13, the ones the table names.
    std::vector<arg> in(9, arg{value_class::double_, false, false, {1, 1}, s.doubles.data()});
    for (int k = 0; k < 3; ++k) in.push_back(arg{value_class::double_, false, false, {0, 0}, nullptr});
    in.push_back(scalar(value_class::double_, &s.two));
    in.push_back(scalar(value_class::double_, &s.two));
    return in;
  };
  auto blockwise = [](const store &s) {
    return std::vector<arg>{volume(s), scalar(value_class::double_, &s.two), scalar(value_class::double_, &s.two),
                            scalar(value_class::double_, &s.two), scalar(value_class::double_, &s.two)};
  };
  auto adaptive = [](const store &s) {
    return std::vector<arg>{volume(s), scalar(value_class::double_, &s.two), scalar(value_class::double_, &s.two),
                            scalar(value_class::double_, &s.two)};
  };
  // The wrappers give four checks one signature and fix their last argument, 4 for eigpairfield
  // and 1 for the others.
  auto ws = [](const arg *a, int n) { voxbox::check_windowsum(a, n, 1); };
  auto ep = [](const arg *a, int n) { voxbox::check_eigpairfield(a, n, 4); };
  auto vd = [](const arg *a, int n) { voxbox::check_voldenoise(a, n, 1); };
  auto vl = [](const arg *a, int n) { voxbox::check_voldenoise_local(a, n, 1); };
  return {
      {"windowsum", 1, "radiusNotScalar", windowsum, ws},
      {"windowsum", 2, "radiusNotScalar", windowsum, ws},
      {"eigpairfield", 12, "capNotScalar", eig, ep},
      {"eigpairfield", 13, "toleranceNotScalar", eig, ep},
      {"voldenoise", 1, "invalidSearchRadius", blockwise, vd},
      {"voldenoise", 2, "invalidBlockSize", blockwise, vd},
      {"voldenoise", 3, "invalidNoiseLevel", blockwise, vd},
      {"voldenoise", 4, "invalidRicianSwitch", blockwise, vd},
      {"voldenoise_local", 1, "invalidSearchRadius", adaptive, vl},
      {"voldenoise_local", 2, "invalidBlockSize", adaptive, vl},
      {"voldenoise_local", 3, "invalidRicianSwitch", adaptive, vl},
  };
}

// make receives the store because an arg only points at its value; a local inside the lambda would
// be gone before the check reads it.
struct value_case {
  const char *name;
  std::function<arg(const store &)> make;
  bool accepted;
};

// Each refused row departs from a plain scalar in its own way. Complex and sparse keep a 1x1
// extent and a real 2.0, so the flag alone must cause the refusal; char holds one element, so its
// class must. The empty and cell rows carry a null pointer, so they have to be refused without
// reading data.
const value_case values[] = {
    {"double", [](const store &s) { return scalar(value_class::double_, &s.two); }, true},
    {"single", [](const store &s) { return scalar(value_class::single, &s.single_two); }, true},
    {"int32", [](const store &s) { return scalar(value_class::int32, &s.int32_two); }, true},
    {"uint8", [](const store &s) { return scalar(value_class::uint8, &s.uint8_two); }, true},
    {"logical", [](const store &s) { return scalar(value_class::logical, &s.logical_true); }, true},
    {"complex", [](const store &s) { return arg{value_class::double_, true, false, {1, 1}, &s.two}; }, false},
    {"sparse", [](const store &s) { return arg{value_class::double_, false, true, {1, 1}, &s.two}; }, false},
    {"empty", [](const store &) { return arg{value_class::double_, false, false, {0, 0}, nullptr}; }, false},
    {"two elements", [](const store &s) { return arg{value_class::double_, false, false, {1, 2}, s.pair}; }, false},
    {"char", [](const store &s) { return scalar(value_class::char_, s.chars); }, false},
    {"cell", [](const store &) { return arg{value_class::other, false, false, {1, 1}, nullptr}; }, false},
};

// Crosses 11 parameters with 11 values, 121 checks in all, of which 55 must pass and 66 must be
// refused.
TEST(ScalarRule, EveryScalarParameterFollowsIt) {
  const store s;
  for (const parameter &p : parameters())
    for (const value_case &v : values) {
      // The valid call is rebuilt for every value, so exactly one slot differs from it and a
      // refusal can only come from that slot.
      std::vector<arg> in = p.inputs(s);
      in[p.slot] = v.make(s);
      // The trace counts inputs from 1, so slot 4 of voldenoise reads "voldenoise input 5".
      SCOPED_TRACE(std::string(p.routine) + " input " + std::to_string(p.slot + 1) + ": " + v.name);
      if (v.accepted) {
        EXPECT_NO_THROW(p.check(in.data(), static_cast<int>(in.size())));
        continue;
      }
      try {
        p.check(in.data(), static_cast<int>(in.size()));
        // Reached only when the check returns without throwing. An exception of a type other than
        // voxbox::error is not caught here and fails the test through GoogleTest.
        ADD_FAILURE() << "accepted";
      } catch (const voxbox::error &e) {
        EXPECT_EQ(e.identifier(), std::string(p.routine) + ":" + p.refused);
      }
    }
}

}  // namespace
