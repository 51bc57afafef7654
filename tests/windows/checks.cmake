# The Windows program checked from this Linux build (label "windows"):
# - the parts without Qt are cross-compiled with mingw-w64 (tests/windows as a project of its own)
#   and their tests run under Wine, in a network namespace, with Wine's prefix in this build folder;
# - the Windows sources that use Qt get a mingw syntax check against Qt's headers, so they cannot
#   rot before a Windows build with Qt's SDK sees them.
# The sanitizer build runs the unit and integration tests only.
if(MOVANI_SANITIZE)
    return()
endif()
find_program(MOVANI_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(MOVANI_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(MOVANI_WINE64 wine64)
if(NOT MOVANI_MINGW_CXX OR NOT MOVANI_WINE64 OR NOT EXISTS /usr/src/googletest/googletest)
    message(WARNING "mingw-w64, wine64 or the GoogleTest sources are missing (scripts/setup "
                    "installs them): the Windows checks are left out.")
    return()
endif()

include(ExternalProject)
set(MOVANI_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
set(launcher)
if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(windows_parts
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${MOVANI_WINDOWS_BUILD}
    # Stamps inside too: removing the folder makes the next build start from scratch.
    PREFIX ${MOVANI_WINDOWS_BUILD}/external
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DCMAKE_BUILD_TYPE=Release ${launcher}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)

set(run ${CMAKE_CURRENT_LIST_DIR}/wine_run)
set(prefix ${MOVANI_WINDOWS_BUILD}/wine-prefix)
add_test(NAME windows_wine_prefix COMMAND ${run} ${prefix} init)
add_test(NAME windows_wine_stop COMMAND ${run} ${prefix} stop)
set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP wine LABELS windows TIMEOUT 300
                     SKIP_RETURN_CODE 77)
set_tests_properties(windows_wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)

# One test per group of cases, all from one program.
foreach(suite SealedFileTest WinSparkleTest WinSparkleLoad TitleBarTheme CommandLine Console
        SpoolerJob)
    add_test(NAME windows_${suite}
             COMMAND ${run} ${prefix} ${MOVANI_WINDOWS_BUILD}/windows_parts_test.exe
                     --gtest_filter=${suite}.*)
    set_tests_properties(windows_${suite} PROPERTIES
        FIXTURES_REQUIRED wine LABELS windows TIMEOUT 120 SKIP_RETURN_CODE 77
        # The registry and the prefix are shared: one Wine test at a time.
        RESOURCE_LOCK wine)
endforeach()

# The syntax check sees only the header folders named here, through links in the build folder,
# never the build machine's whole include tree.
set(shim ${CMAKE_BINARY_DIR}/windows-include)
file(MAKE_DIRECTORY ${shim})
get_target_property(qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
list(GET qt_core_includes 0 qt_root)
get_filename_component(qt_root ${qt_root} DIRECTORY)
file(CREATE_LINK ${qt_root} ${shim}/qt6 SYMBOLIC)
file(CREATE_LINK /usr/include/qcoro6 ${shim}/qcoro6 SYMBOLIC)
file(CREATE_LINK /usr/include/nlohmann ${shim}/nlohmann SYMBOLIC)
set(syntax_flags -std=c++20 -fsyntax-only -Wall -Wextra -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
    -DUNICODE -D_UNICODE -I${PROJECT_SOURCE_DIR}/app -I${PROJECT_SOURCE_DIR}/plugins/secure_storage
    -I${PROJECT_SOURCE_DIR}/plugins/auto_update -I${PROJECT_SOURCE_DIR}/plugins/printing
    -I${PROJECT_SOURCE_DIR}/host -isystem ${shim} -isystem ${shim}/qcoro6
    -isystem ${shim}/qcoro6/qcoro -isystem ${shim}/qcoro6/QCoro -isystem ${shim}/qt6)
foreach(module QtCore QtGui QtWidgets QtNetwork QtConcurrent QtPrintSupport QtPdf)
    list(APPEND syntax_flags -isystem ${shim}/qt6/${module})
endforeach()
foreach(source
        app/printing/spooler_windows.cpp
        app/state/station_lock_windows.cpp
        plugins/secure_storage/secure_storage_windows.cpp
        plugins/auto_update/auto_update_windows.cpp
        plugins/printing/print_plugin.cpp
        host/host_windows.cpp
        host/main.cpp
        host/plugins.cpp)
    string(MAKE_C_IDENTIFIER ${source} name)
    add_test(NAME windows_syntax_${name}
             COMMAND ${MOVANI_MINGW_CXX} ${syntax_flags} ${PROJECT_SOURCE_DIR}/${source})
    set_tests_properties(windows_syntax_${name} PROPERTIES LABELS windows TIMEOUT 120)
endforeach()
