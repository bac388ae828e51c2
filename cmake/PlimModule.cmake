# SPDX-License-Identifier: MIT
# dorix_add_plim_module(<executable>)
# Describes the module "vond.plim" 1.0 (src/app/plim_module.h) for page authors' tools:
#     ${CMAKE_BINARY_DIR}/vond/plim/qmldir
#     ${CMAKE_BINARY_DIR}/vond/plim/plim.qmltypes
# so that `qmllint -I ${CMAKE_BINARY_DIR}` and qmlls resolve `import vond.plim 1.0`. Both files
# are installed to share/dorix/qml/vond/plim: apart from the QML import path of the device's Qt,
# since the process registers the module itself and must never read it from disk.
# The qmltypes carry the full method signatures only when the metatypes of the service
# libraries are known (qt_extract_metatypes in their folders); without them the build still
# succeeds but the services come out empty, which tests/lint catches.
# The import directory to hand to the tools (-I), and the module inside it.
set(DORIX_PLIM_IMPORT_DIR ${CMAKE_BINARY_DIR})
set(DORIX_PLIM_QML_DIR ${DORIX_PLIM_IMPORT_DIR}/vond/plim)
set(DORIX_PLIM_QMLTYPES ${DORIX_PLIM_QML_DIR}/plim.qmltypes)
set(DORIX_PLIM_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/dorix/qml)

function(dorix_add_plim_module target)
    if(NOT DORIX_QT5)
        qt_add_qml_module(${target}
            URI vond.plim
            VERSION 1.0
            OUTPUT_DIRECTORY ${DORIX_PLIM_QML_DIR}
            TYPEINFO plim.qmltypes
            NO_LINT NO_CACHEGEN NO_IMPORT_SCAN)
    else()
        dorix_qt5_plim_types(${target})
    endif()
    # The build's qmldir may point the process at its resources ("prefer"), which means nothing
    # beside the installed description.
    set(installed_qmldir ${CMAKE_CURRENT_BINARY_DIR}/plim_install/qmldir)
    file(WRITE ${installed_qmldir} "module vond.plim\ntypeinfo plim.qmltypes\n")
    install(FILES ${installed_qmldir} ${DORIX_PLIM_QMLTYPES}
            DESTINATION ${DORIX_PLIM_INSTALL_DIR}/vond/plim)
    dorix_install_page_tool_settings()
endfunction()

# The installed example pages find the installed module without options: qmllint through
# .qmllint.ini (the checked-in settings, plus the import path) and qmlls 6.4 through .qmlls.ini,
# both searched from a page's folder upwards. The paths are absolute, written at install time.
function(dorix_install_page_tool_settings)
    set(examples ${CMAKE_INSTALL_DATADIR}/dorix/examples)
    install(CODE "
        set(qml \"\${CMAKE_INSTALL_PREFIX}/${DORIX_PLIM_INSTALL_DIR}\")
        set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${examples}\")
        file(READ \"${PROJECT_SOURCE_DIR}/.qmllint.ini\" lint)
        string(REGEX REPLACE \"\nAdditionalQmlImportPaths=[^\n]*\" \"\nAdditionalQmlImportPaths=\${qml}\"
               lint \"\${lint}\")
        message(STATUS \"Installing: \${dir}/.qmllint.ini\")
        file(WRITE \"\${dir}/.qmllint.ini\" \"\${lint}\")
        message(STATUS \"Installing: \${dir}/.qmlls.ini\")
        file(WRITE \"\${dir}/.qmlls.ini\" \"[General]\nbuildDir=\${qml}\n\")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${dir}/.qmllint.ini\" \"\${dir}/.qmlls.ini\")
    ")
endfunction()

# Qt 5.15 has no qt5_add_qml_module; its moc and qmltyperegistrar make the same qmltypes. The
# registration code they would also write is not used: Qt 5 registers by hand (plim_module.cpp).
function(dorix_qt5_plim_types target)
    get_target_property(moc Qt5::moc IMPORTED_LOCATION)
    get_filename_component(qt_bin ${moc} DIRECTORY)
    find_program(DORIX_QT5_QMLTYPEREGISTRAR qmltyperegistrar HINTS ${qt_bin} NO_DEFAULT_PATH)
    if(NOT DORIX_QT5_QMLTYPEREGISTRAR)
        message(FATAL_ERROR "qmltyperegistrar of Qt 5 not found beside ${moc}")
    endif()
    find_file(DORIX_QT5_CORE_METATYPES qt5core_metatypes.json
              PATHS ${QT5_INSTALL_PREFIX} ${_qt5Core_install_prefix}
              PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/metatypes lib/metatypes)
    if(NOT DORIX_QT5_CORE_METATYPES)
        message(FATAL_ERROR "qt5core_metatypes.json not found")
    endif()

    set(headers ${PROJECT_SOURCE_DIR}/src/config/qml_config.h
                ${PROJECT_SOURCE_DIR}/src/services/qml_system.h
                ${PROJECT_SOURCE_DIR}/src/services/qml_slide.h
                ${PROJECT_SOURCE_DIR}/src/audio/qml_media.h
                ${PROJECT_SOURCE_DIR}/src/addressbook/qml_addrmodel.h
                ${PROJECT_SOURCE_DIR}/src/app/plim_module.h)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/plim_types)
    set(includes "$<TARGET_PROPERTY:Qt5::Qml,INTERFACE_INCLUDE_DIRECTORIES>")
    set(jsons)
    foreach(header ${headers})
        get_filename_component(name ${header} NAME_WE)
        set(out ${work}/moc_${name}.cpp)
        add_custom_command(OUTPUT ${out}.json
            COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
            COMMAND Qt5::moc --output-json "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
                    -o ${out} ${header}
            DEPENDS ${header}
            COMMAND_EXPAND_LISTS VERBATIM)
        list(APPEND jsons ${out}.json)
    endforeach()
    add_custom_command(OUTPUT ${work}/plim_metatypes.json
        COMMAND Qt5::moc --collect-json -o ${work}/plim_metatypes.json ${jsons}
        DEPENDS ${jsons} VERBATIM)
    add_custom_command(OUTPUT ${DORIX_PLIM_QMLTYPES}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DORIX_PLIM_QML_DIR}
        COMMAND ${DORIX_QT5_QMLTYPEREGISTRAR} --import-name vond.plim --major-version 1
                --minor-version 0 --generate-qmltypes ${DORIX_PLIM_QMLTYPES}
                --foreign-types ${DORIX_QT5_CORE_METATYPES}
                -o ${work}/plim_qmltyperegistrations.cpp ${work}/plim_metatypes.json
        DEPENDS ${work}/plim_metatypes.json VERBATIM)
    file(WRITE ${DORIX_PLIM_QML_DIR}/qmldir "module vond.plim\ntypeinfo plim.qmltypes\n")
    add_custom_target(${target}_plim_qmltypes ALL DEPENDS ${DORIX_PLIM_QMLTYPES})
endfunction()
