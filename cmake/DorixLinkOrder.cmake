# SPDX-License-Identifier: MIT
# dorix_libraries_first(<target> <Qt module>...)   e.g. Quick Qml Gui Core
#
# The dynamic linker looks each symbol that a library needs up in the process's libraries, in
# the order of the program's list of needed libraries, and Debian's Qt binds all of its symbols
# at load: some 43000 lookups at every start. Naming the libraries that define nearly all of
# them (Qt's, the C++ and C runtimes) at the head of that list spares each lookup the small
# libraries that the program links for itself; on an ARM926, which has no divide instruction for
# the hash buckets, that is a sixth of the time spent loading. The set of libraries is the same;
# none of the others defines a function that these define (only a few of the C++ library's type
# descriptions have a second, identical copy in Qt's network library, and either serves).
#
# Not with sanitizers, whose runtime has to come first.
function(dorix_libraries_first target)
    if(DORIX_SANITIZE)
        return()
    endif()
    set(files)
    foreach(module IN LISTS ARGN)
        list(APPEND files "$<TARGET_LINKER_FILE:Qt${DORIX_QT_MAJOR}::${module}>")
    endforeach()
    list(JOIN files " " files)
    # Before the objects, so listed whether or not --as-needed is in force.
    target_link_options(${target} PRIVATE
        "SHELL:-Wl,--push-state,--no-as-needed ${files} -l:libstdc++.so.6 -l:libc.so.6 -Wl,--pop-state")
endfunction()
