# What keeps a clean build short on a small machine: a fast linker and precompiled Qt headers.

# lld links the many test programs several times faster than the default linker.
option(VQV_LLD "Link with lld when the compiler accepts it" ON)
if(VQV_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VQV_HAVE_LLD)
  if(VQV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# RelWithDebInfo keeps line tables and function names only (-g1): backtraces still name functions,
# files and lines, and compiling takes a fifth less time. VQV_DEBUG_INFO=-g gives full debug
# information (local variables and types) back.
set(VQV_DEBUG_INFO -g1 CACHE STRING "Debug information option of RelWithDebInfo builds")
string(REGEX REPLACE "(^| )-g[0-9]*( |$)" "\\1${VQV_DEBUG_INFO}\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
       "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

# The heavy Qt headers are parsed once per library instead of once per source file.
# VQV_PCH=OFF builds without them, to see that every file includes what it uses.
option(VQV_PCH "Precompile the heavy Qt headers" ON)
# ccache caches compiles that use a precompiled header only when it may ignore the header's fresh
# time stamps and the macros defined in it.
if(VQV_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# Everything the core library uses most; QtCore and QtNetwork only (the core has no widgets).
set(VQV_PCH_CORE
    <QByteArray> <QByteArrayView> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QList> <QObject> <QPointer> <QSaveFile> <QString> <QStringList> <QStringView> <QTimer>)
# The views and the desktop layers.
set(VQV_PCH_VIEWS
    ${VQV_PCH_CORE} <QCoroTask> <QApplication> <QCheckBox> <QColor> <QComboBox> <QFrame>
    <QGuiApplication> <QIcon> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPixmap>
    <QPushButton> <QRadioButton> <QRandomGenerator> <QTextCursor> <QTextDocument> <QTextEdit>
    <QUrl> <QWidget>)
# What tests add: Qt Test and the sockets and folders they set up.
set(VQV_PCH_TEST_EXTRA <QSignalSpy> <QTcpServer> <QTcpSocket> <QTemporaryDir> <QTest>)
set(VQV_PCH_TEST_CORE ${VQV_PCH_CORE} <QCoroTask> <QRandomGenerator> ${VQV_PCH_TEST_EXTRA})
set(VQV_PCH_TEST_VIEWS ${VQV_PCH_VIEWS} ${VQV_PCH_TEST_EXTRA})

# vqv_precompile(target HEADERS <A> <B> ...): precompiles the headers for `target`.
function(vqv_precompile target)
  cmake_parse_arguments(P "" "" "HEADERS" ${ARGN})
  if(VQV_PCH)
    target_precompile_headers(${target} PRIVATE ${P_HEADERS})
  endif()
endfunction()

# Uses the precompiled header of `from`. The compiler uses it only when `target` is compiled with
# the same options and the same values of the macros the header tests, and otherwise parses the
# headers again without a word (-Winvalid-pch shows it); Qt's interface options make libraries and
# programs alike position-independent (-fPIC).
function(vqv_reuse_precompiled target from)
  if(NOT VQV_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
  # A program's own collected moc output is empty (tests include theirs in their source file):
  # loading the precompiled header into it would cost seconds for nothing.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(folder ${target} BINARY_DIR)
    set_source_files_properties(${folder}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
