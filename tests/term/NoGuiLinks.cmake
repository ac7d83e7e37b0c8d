# Fails when PROGRAM loads, directly or through another library, a Qt module other than QtCore
# and QtNetwork: the terminal program runs where no display library is installed.
# cmake -DPROGRAM=path -DOBJDUMP=path -P NoGuiLinks.cmake
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "linux+elf")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${PROGRAM}"
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(refused)
foreach(library IN LISTS resolved unresolved)
  get_filename_component(name "${library}" NAME)
  if(name MATCHES "^libQt6" AND NOT name MATCHES "^libQt6(Core|Network)\\.so")
    list(APPEND refused "${name}")
  endif()
endforeach()
if(refused)
  message(FATAL_ERROR "${PROGRAM} loads ${refused}")
endif()
message(STATUS "${PROGRAM} loads no Qt module besides QtCore and QtNetwork")
