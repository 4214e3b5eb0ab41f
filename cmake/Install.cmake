include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quobrin)

install(TARGETS quobrin EXPORT Quobrin)
install(DIRECTORY include/quobrin TYPE INCLUDE)
install(EXPORT Quobrin NAMESPACE Quobrin:: FILE QuobrinConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(QuobrinConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuobrinConfigVersion.cmake DESTINATION ${package_dir})

# Relative to the file itself, so that `cmake --install --prefix` works.
file(RELATIVE_PATH pc_to_include ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/quobrin.pc.in quobrin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quobrin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
