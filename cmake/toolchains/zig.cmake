# Shared by the zig toolchains: zig's C and C++ compilers (the ziglang package
# of the Python package index, in the venv VOXBOX_ZIG_PYTHON belongs to) for
# VOXBOX_ZIG_TARGET, with zig's own libc headers, C++ runtime and linker.
set(VOXBOX_ZIG_PYTHON "$ENV{VOXBOX_ZIG_PYTHON}" CACHE FILEPATH "Python interpreter with the ziglang package")
# CMake wants one program per compiler: small wrappers, in the build tree.
# zig links no Mach-O bundles: a module (CMake's -bundle on macOS) becomes a
# dynamic library, which a host's dlopen loads alike.
foreach(lang cc c++)
  set(wrapper ${CMAKE_BINARY_DIR}/zig-${lang})
  file(WRITE ${wrapper} "#!/bin/sh
for a; do shift; [ \"$a\" = -bundle ] && a=-shared; set -- \"$@\" \"$a\"; done
exec '${VOXBOX_ZIG_PYTHON}' -m ziglang ${lang} -target ${VOXBOX_ZIG_TARGET} \"$@\"
")
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER ${CMAKE_BINARY_DIR}/zig-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_BINARY_DIR}/zig-c++)
foreach(tool AR RANLIB)
  string(TOLOWER ${tool} name)
  file(WRITE ${CMAKE_BINARY_DIR}/zig-${name} "#!/bin/sh\nexec '${VOXBOX_ZIG_PYTHON}' -m ziglang ${name} \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/zig-${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  set(CMAKE_${tool} ${CMAKE_BINARY_DIR}/zig-${name} CACHE FILEPATH "" FORCE)
endforeach()
