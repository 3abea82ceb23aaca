#!/usr/bin/env python3
"""Fails when a built file exports a name that is not voxbox's to export.

Usage: check_symbols.py [--nm NM] [--entry NAME]... FILE...

A program that links the library, or loads a module, must not meet our
internals under names of its own (a `norm_v` or `bessel_i0` of its own would
clash at link time or silently call ours). Each FILE is judged by its kind:

- A static library or object file: every defined external symbol
  (`nm -C --defined-only --extern-only`) must be ours and in voxbox::, or be
  an instantiation of a standard template (see `foreign_name`).
- A shared object (a module): its dynamic symbol table (`nm -D`) may hold
  only the entry points given with --entry (mexFunction for the MEX modules,
  PyInit__core for the Python extension), and at least one of them.

Prints every offending symbol and exits 1 when there is one.
"""

import argparse
import re
import subprocess
import sys

# Names the compiler makes for an entity (its type information, virtual
# table, static-local guard, thunks); the entity named after the prefix is
# judged instead.
GENERATED_PREFIX = re.compile(
    r"^(?:typeinfo name for |typeinfo for |vtable for |VTT for |construction vtable for "
    r"|guard variable for |TLS init function for |TLS wrapper function for "
    r"|reference temporary #\d+ for |non-virtual thunk to |virtual thunk to "
    r"|covariant return thunk to )")

# The compiler's hidden weak pointers to the exception personality routine
# and to type information (DW.ref.__gxx_personality_v0): never visible
# outside the module they are linked into, and not named by us.
COMPILER_REFERENCE = re.compile(r"^DW\.ref\.")

# Namespaces a name may start from: ours, and the standard library's
# (std::vector<double>::_M_default_append and the like are emitted weak in
# every object that instantiates them and merged by the linker).
OUR_ROOT = "voxbox"
STANDARD_ROOTS = {"std", "__gnu_cxx"}

# Words a demangled name holds that are not names of anything we define:
# built-in types and qualifiers, and the demangler's words for lambdas and
# unnamed types ({lambda(int)#1}, {unnamed type#1}).
BUILT_IN_WORDS = {
    "void", "bool", "char", "wchar_t", "char8_t", "char16_t", "char32_t", "short", "int",
    "long", "signed", "unsigned", "float", "double", "__int128", "__float128", "const",
    "volatile", "decltype", "nullptr", "auto", "true", "false", "lambda", "unnamed", "type",
}

# A name that starts a qualified name: not preceded by "::" (nor a part of a
# longer word, a destructor's ~, a suffix such as .cold, or a lambda's #1).
ROOT_WORD = re.compile(r"(?<![\w:.#$~])([A-Za-z_$][\w$]*)")


def entity_root(name):
    """The first namespace of the entity a demangled name defines.

    A function template instantiation's name starts with its return type
    ("void voxbox::detail::run_slab_workers<...>(...)"): the entity is the
    last word before the parameter list at bracket depth 0.
    """
    depth, word_start, entity = 0, 0, None
    for i, ch in enumerate(name):
        if ch in "<(":
            if depth == 0 and ch == "(" and entity is None:
                entity = name[word_start:i]
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif ch == " " and depth == 0:
            word_start = i + 1
    if entity is None:
        entity = name[word_start:]
    return entity.split("::", 1)[0]


def foreign_name(symbol):
    """Why a demangled archive symbol is not acceptable, or None when it is.

    Accepted: a name of ours in voxbox:: (after any compiler prefix), or an
    instantiation of a std:: or __gnu_cxx:: template; and in both, every name
    the symbol mentions (template arguments, parameter types) must itself
    start from voxbox::, std:: or __gnu_cxx:: or be built in, so that a global
    type of ours is caught wherever it appears.
    """
    if COMPILER_REFERENCE.match(symbol):
        return None
    name = GENERATED_PREFIX.sub("", symbol).replace("-in-", " ")
    name = re.sub(r"\[abi:\w+\]", "", name).replace("(anonymous namespace)::", "")
    root = entity_root(name)
    if root != OUR_ROOT and root not in STANDARD_ROOTS:
        return f"defines {root!r} outside voxbox::"
    for word in ROOT_WORD.findall(name):
        if word != OUR_ROOT and word not in STANDARD_ROOTS and word not in BUILT_IN_WORDS:
            return f"names {word!r} outside voxbox::"
    return None


def file_kind(path):
    with open(path, "rb") as f:
        head = f.read(18)
    if head.startswith(b"!<arch>\n"):
        return "archive"
    if head[:4] == b"\x7fELF":
        return {1: "archive", 3: "shared"}.get(int.from_bytes(head[16:18], "little"))
    return None


def symbols(nm, args, path):
    """(type, name) of each line nm prints for path."""
    out = subprocess.run([nm, *args, path], check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        # "<value> <type> <name>", the value blank for undefined symbols; an
        # archive adds "member.o:" headers and blank lines.
        parts = line.split(" ", 2)
        if len(parts) == 3 and len(parts[1]) == 1:
            found.append((parts[1], parts[2]))
    return found


def check_archive(nm, path):
    found = symbols(nm, ["-C", "--defined-only", "--extern-only"], path)
    problems = [f"{path}: {name}: {why}" for _, name in found
                if (why := foreign_name(name)) is not None]
    if not any(entity_root(GENERATED_PREFIX.sub("", n)) == OUR_ROOT for _, n in found):
        problems.append(f"{path}: no symbol in voxbox:: found (is it the library?)")
    return problems


def check_shared(nm, path, entries):
    problems, exported = [], set()
    for kind, name in symbols(nm, ["-D", "-C", "--defined-only"], path):
        # Absolute symbols here are the version nodes of the export script
        # (cmake/mex_exports.map), not code or data.
        if kind == "A":
            continue
        name = name.split("@", 1)[0]
        exported.add(name)
        if name not in entries:
            problems.append(f"{path}: {name}: exported, but not an entry point")
    if not exported & entries:
        problems.append(f"{path}: exports none of the entry points {sorted(entries)}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--entry", action="append", default=[],
                        help="a symbol a shared object may export (repeatable)")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    problems = []
    for path in args.files:
        kind = file_kind(path)
        if kind == "archive":
            problems += check_archive(args.nm, path)
        elif kind == "shared":
            if not args.entry:
                parser.error(f"{path} is a shared object: give its entry points with --entry")
            problems += check_shared(args.nm, path, set(args.entry))
        else:
            problems.append(f"{path}: neither an archive, an object file nor a shared object")
    for p in problems:
        print(p)
    print(f"{len(args.files)} files checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
