include(CheckCSourceCompiles)
include(CMakePushCheckState)

find_package(Threads REQUIRED)

# Highway. Only its assertions, in debugging builds, need the library.
find_path(HWY_INCLUDE_DIR hwy/highway.h REQUIRED)
find_library(HWY_LIBRARY hwy REQUIRED)
add_library(quobrin_highway INTERFACE)
target_include_directories(quobrin_highway SYSTEM INTERFACE ${HWY_INCLUDE_DIR})
target_link_libraries(quobrin_highway INTERFACE ${HWY_LIBRARY})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|aarch64)")
  target_compile_definitions(quobrin_highway INTERFACE HWY_COMPILE_ONLY_STATIC)
else()
  # The targets that common/cpu.h knows: SSE4 and AVX2.
  target_compile_definitions(quobrin_highway INTERFACE "HWY_DISABLED_TARGETS=(HWY_SSSE3|HWY_AVX3|HWY_AVX3_DL)"
                                                       HWY_DISABLE_PCLMUL_AES HWY_DISABLE_F16C)
endif()

# libvpx. Switching its VP8 loop filter off, and placing its allocations, take its static library, if that can go into a
# shared one.
find_path(VPX_INCLUDE_DIR vpx/vp8dx.h REQUIRED)
find_library(VPX_STATIC_LIBRARY libvpx.a)
set(vpx_wrap -Wl,--wrap=vp8_loop_filter_row_normal -Wl,--wrap=vp8_loop_filter_row_simple -Wl,--wrap=vpx_memalign
             -Wl,--wrap=vpx_malloc -Wl,--wrap=vpx_calloc -Wl,--wrap=vpx_free)
if(VPX_STATIC_LIBRARY)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS "-fPIC -fno-sanitize=all")
  set(CMAKE_REQUIRED_LINK_OPTIONS -shared -Wl,-z,text -Wl,-z,defs -Wl,--exclude-libs,ALL ${vpx_wrap})
  set(CMAKE_REQUIRED_LIBRARIES ${VPX_STATIC_LIBRARY} m Threads::Threads)
  check_c_source_compiles([[
    #include <stddef.h>
    void* vpx_codec_vp8_dx(void);
    void __real_vp8_loop_filter_row_normal(void), __real_vp8_loop_filter_row_simple(void);
    void __wrap_vp8_loop_filter_row_normal(void) { __real_vp8_loop_filter_row_normal(); }
    void __wrap_vp8_loop_filter_row_simple(void) { __real_vp8_loop_filter_row_simple(); }
    void *__real_vpx_memalign(size_t, size_t), *__real_vpx_malloc(size_t);
    void *__real_vpx_calloc(size_t, size_t), __real_vpx_free(void*);
    void* __wrap_vpx_memalign(size_t a, size_t s) { return __real_vpx_memalign(a, s); }
    void* __wrap_vpx_malloc(size_t s) { return __real_vpx_malloc(s); }
    void* __wrap_vpx_calloc(size_t n, size_t s) { return __real_vpx_calloc(n, s); }
    void __wrap_vpx_free(void* p) { __real_vpx_free(p); }
    int main(void) { return !vpx_codec_vp8_dx(); }
  ]] QUOBRIN_WRAP_VPX)
  cmake_pop_check_state()
endif()

add_library(quobrin_vpx INTERFACE)
target_include_directories(quobrin_vpx SYSTEM INTERFACE ${VPX_INCLUDE_DIR})
if(QUOBRIN_WRAP_VPX)
  target_compile_definitions(quobrin_vpx INTERFACE QUOBRIN_WRAP_VPX)
  target_link_options(quobrin_vpx INTERFACE ${vpx_wrap} LINKER:--exclude-libs,libvpx.a)
  target_link_libraries(quobrin_vpx INTERFACE ${VPX_STATIC_LIBRARY} m)
else()
  message(WARNING "libvpx cannot be linked statically: hosts will not be able to switch the VP8 loop filter off, and four threads may be slower")
  find_library(VPX_LIBRARY vpx REQUIRED)
  target_link_libraries(quobrin_vpx INTERFACE ${VPX_LIBRARY})
endif()
