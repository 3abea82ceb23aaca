#!/bin/sh
# The library's bits must not depend on the C library, whose exponential
# differs in the last bit from machine to machine: lib/ and include/ call
# voxbox::detail::exp_cr (core/exp.h), never exp from <cmath>. Prints the offending
# lines. Usage: check_own_exp.sh REPO_ROOT
grep -rnP '^(?:(?!//).)*(?:::|(?<![\w:.>]))exp[fl]?\s*\(' "$1/lib" "$1/include"
test $? -eq 1
