"""The rule of check_symbols.py on demangled names of each kind nm prints."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_symbols import foreign_name  # noqa: E402

ACCEPTED = [
    "voxbox::windowsum(double const*, unsigned long, unsigned long, unsigned long, unsigned long, "
    "double*, voxbox::control const*)",
    "voxbox::detail::norm_v(double const*, unsigned long)",
    "voxbox::error::identifier[abi:cxx11]() const",
    "voxbox::interrupted::~interrupted()",
    "typeinfo name for voxbox::error",
    "vtable for voxbox::interrupted",
    "guard variable for voxbox::detail::f()::table",
    "void voxbox::detail::run_slab_workers<voxbox::detail::adaptive_slab_task>(int, "
    "voxbox::detail::adaptive_slab_task const&)",
    "std::vector<double, std::allocator<double> >::_M_default_append(unsigned long)",
    "std::vector<voxbox::detail::slab_window, std::allocator<voxbox::detail::slab_window> >::"
    "_M_fill_assign(unsigned long, voxbox::detail::slab_window const&)",
    "std::thread::_State_impl<std::thread::_Invoker<std::tuple<voxbox::detail::g(int)::"
    "{lambda(int)#1}, int> > >::~_State_impl()",
    "std::__detail::__to_chars_10_impl<unsigned int>(char*, unsigned int, unsigned int)::__digits",
    "DW.ref.__gxx_personality_v0",
]

REJECTED = [
    "norm_v(double const*, unsigned long)",                  # a global function
    "bessel_i0",                                             # a global variable
    "typeinfo for slab_task",                                # a global type's type information
    "void run_slab_workers<task>(int, task const&)",         # a global template instantiation
    "voxbox::detail::merge(slab_window const&)",             # ours, over a global type
    "std::vector<slab_window, std::allocator<slab_window> >::~vector()",  # std over a global type
    "operator new(unsigned long)",                           # the global allocation function
    "embedded_host::call(char const*)",                      # another namespace of ours
]


class ForeignName(unittest.TestCase):
    def test_accepted(self):
        for name in ACCEPTED:
            with self.subTest(name=name):
                self.assertIsNone(foreign_name(name))

    def test_rejected(self):
        for name in REJECTED:
            with self.subTest(name=name):
                self.assertIsNotNone(foreign_name(name))


if __name__ == "__main__":
    unittest.main()
