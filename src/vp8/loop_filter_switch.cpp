#include "vp8/loop_filter_switch.h"

namespace quobrin::vp8 {
namespace {

thread_local bool loopFilterEnabled = true;

}  // namespace

void SetLoopFilterOnThisThread(bool enabled) { loopFilterEnabled = enabled; }

#ifdef QUOBRIN_WRAP_VPX
// The linker's --wrap sends libvpx's calls of its two row filters here. They are private to libvpx and their arguments
// differ among its versions, but all are integers or pointers and there are at most eight, so eight words pass them on.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming)
extern "C" {

using Word = void*;
using RowFilter = void(Word, Word, Word, Word, Word, Word, Word, Word);
RowFilter __real_vp8_loop_filter_row_normal;
RowFilter __real_vp8_loop_filter_row_simple;

void __wrap_vp8_loop_filter_row_normal(Word a, Word b, Word c, Word d, Word e, Word f, Word g, Word h) {
  if (loopFilterEnabled) __real_vp8_loop_filter_row_normal(a, b, c, d, e, f, g, h);
}

void __wrap_vp8_loop_filter_row_simple(Word a, Word b, Word c, Word d, Word e, Word f, Word g, Word h) {
  if (loopFilterEnabled) __real_vp8_loop_filter_row_simple(a, b, c, d, e, f, g, h);
}
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)
#endif

}  // namespace quobrin::vp8
