set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Fields that an initialiser leaves out are meant to be zero.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -Wno-psabi)
# GCC 12 warns of overlapping copies inside std::string (its bug 105329).
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(QUOBRIN_WERROR)
  add_compile_options(-Werror)
endif()

# The code tables are built at compile time.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fconstexpr-steps=100000000>
                    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fconstexpr-ops-limit=1000000000>)

if(QUOBRIN_SANITIZERS)
  add_compile_options(-fsanitize=${QUOBRIN_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${QUOBRIN_SANITIZERS})
endif()

# Tracing comparisons finds magic bytes, of which bit streams have few, and makes pixel loops several times slower.
if(QUOBRIN_SANITIZERS MATCHES fuzzer)
  add_compile_options(-fno-sanitize-coverage=trace-cmp,stack-depth)
endif()

add_link_options(LINKER:--as-needed)
