# Unoptimised (the sanitizer build), test programs spend most
# of their compile time reading Qt's and GoogleTest's headers. The programs
# of one kind read them once, from a header precompiled with the first of
# them. Optimised, code generation takes most of it instead, and loading
# the header (150 to 190 MB each) costs more than it saves: there they
# read the headers themselves.
#
# GCC takes a precompiled header only where the code-generation flags are
# the ones it was made with, every define it was made with is given the same
# way, and no other define is one its headers test; otherwise it reads the
# headers again and says so under -Winvalid-pch, an error with
# QUORVANE_WERROR. So a kind is the programs that use the same Qt modules in
# the same folder (Qt Test's defines name the folder), the first of them
# defines nothing of its own, and each build makes its own. A kind of fewer
# than three programs gains nothing: making the header costs about what two
# programs save. The program's own sources get none, so a missing include
# there still fails the build, and nothing Qt-free is given Qt's headers.
#
# The headers of a kind: what most of its programs include themselves.
set(quorvane_pch_gtest <gtest/gtest.h> <map> <memory> <optional> <string> <string_view> <vector>)
set(quorvane_pch_qt_core <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QObject> <QString> <QTimer>
    <chrono> <functional> <memory>)
set(quorvane_pch_qt_test ${quorvane_pch_qt_core} <QSignalSpy> <QTemporaryDir> <QTest>)
set(quorvane_pch_support_test ${quorvane_pch_qt_test})
set(quorvane_pch_browser_core_test ${quorvane_pch_qt_test})
set(quorvane_pch_browser_widgets_test ${quorvane_pch_qt_test} <QApplication>)

# TARGET takes the precompiled header of KIND (quorvane_pch_KIND above).
function(quorvane_shared_pch target kind)
    if(NOT DEFINED quorvane_pch_${kind})
        message(FATAL_ERROR "No precompiled header kind '${kind}'")
    endif()
    if(NOT CMAKE_BUILD_TYPE STREQUAL Debug)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY quorvane_pch_owner_${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        set_property(GLOBAL PROPERTY quorvane_pch_owner_${kind} ${target})
        target_precompile_headers(${target} PRIVATE ${quorvane_pch_${kind}})
    endif()
    # A test program's moc output is included by its own source, which
    # leaves the file moc collects the rest in empty: loading the header
    # there would cost more than it saves.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL EXECUTABLE)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()
