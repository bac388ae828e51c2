# SPDX-License-Identifier: MIT
# dorix_add_qtest(<name> SOURCES <files...> LIBS <targets...> [SANDBOX])
# A Qt Test executable registered with CTest. With SANDBOX it runs inside the device sandbox,
# for code that reaches the device's fixed paths.
function(dorix_add_qtest name)
    cmake_parse_arguments(ARG "SANDBOX" "" "SOURCES;LIBS" ${ARGN})
    if(NOT DORIX_BUILD_TESTS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE DORIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               CURRENT_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(ARG_SANDBOX)
        # The device's paths are mapped by the sandbox; the build and source trees are visible
        # read-only at their own paths, so that the test finds its libraries and fixtures.
        add_test(NAME ${name}
                 COMMAND /usr/bin/python3 ${DORIX_SIM} exec
                         --fbstub $<TARGET_FILE:fbstub> --wexo $<TARGET_FILE:wexo>
                         --bind-ro ${PROJECT_SOURCE_DIR} --bind-ro ${PROJECT_BINARY_DIR}
                         --chdir ${CMAKE_CURRENT_BINARY_DIR}
                         -- $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    dorix_sanitizer_env(${name})
endfunction()

# dorix_add_e2e(<name> <pytest file>): an end-to-end test of the real binary in the device sandbox.
function(dorix_add_e2e name file)
    if(NOT DORIX_BUILD_TESTS)
        return()
    endif()
    add_test(NAME ${name} COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${file})
    set_tests_properties(${name} PROPERTIES
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        ENVIRONMENT "DORIX_BIN=$<TARGET_FILE:dorix>;DORIX_WEXO=$<TARGET_FILE:wexo>;DORIX_FBSTUB=$<TARGET_FILE:fbstub>;DORIX_SIM=${DORIX_SIM};DORIX_SANITIZE=${DORIX_SANITIZE};DORIX_TS_MODULES=${CMAKE_BINARY_DIR}/sim/tslib;PYTHONPATH=${PROJECT_SOURCE_DIR}/sim")
    dorix_sanitizer_env(${name})
endfunction()

# dorix_add_pytest(<name> <pytest file> [ENV <VAR=value>...]): a pytest file that checks build
# outputs or source files and needs no sandbox.
function(dorix_add_pytest name file)
    cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
    if(NOT DORIX_BUILD_TESTS)
        return()
    endif()
    add_test(NAME ${name} COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${file})
    if(ARG_ENV)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
endfunction()

# dorix_sanitizer_env(<test>): in a sanitizer build, a test reads the checked-in suppressions and
# fails on a finding. Sandboxed tests hand the options on to the programs inside.
function(dorix_sanitizer_env test)
    set(env)
    if(DORIX_SANITIZE MATCHES "thread")
        list(APPEND env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/sanitizers/tsan.supp:second_deadlock_stack=1:history_size=4:ignore_noninstrumented_modules=1")
    endif()
    if(DORIX_SANITIZE MATCHES "address")
        list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/sanitizers/lsan.supp")
    endif()
    if(DORIX_SANITIZE MATCHES "undefined")
        list(APPEND env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    if(env)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env})
    endif()
endfunction()
