// Which build of the library a program runs: its version, compiler and the
// flags its sources were compiled with. Two modules report the same text
// when they link the same build of the library.
#ifndef VOXBOX_BUILD_INFO_H
#define VOXBOX_BUILD_INFO_H

namespace voxbox {

const char *build_info();

}  // namespace voxbox

#endif
