# Toolchain for the libFuzzer build: clang 16 (cmake --toolchain fuzz/clang-toolchain.cmake).
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
# Clang 16 implements what libstdc++ 12 needs for std::expected (conditionally trivial special
# members) but does not announce it, so libstdc++ would hide the header's contents.
set(CMAKE_CXX_FLAGS_INIT "-D__cpp_concepts=202002L -Wno-builtin-macro-redefined")
