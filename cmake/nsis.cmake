# The example installer: installer/example.nsi built by makensis with this
# build's reg2750.dll, into build/windows/bin/kx2750-example-setup.exe.
# Included by cmake/windows.cmake.
#
# reg2750_nsis_installer(<target> SCRIPT <file.nsi> OUTPUT <file.exe>
#                        DLL <reg2750.dll to pack> [DEPENDS <target>...])
#
# builds one installer, warnings taken as errors, with installer/ on the
# include path (so reg2750.nsh is found from anywhere) and REG2750_DLL
# defined; the installer tests build their own installers with it.
# makensis comes from Debian's package nsis (scripts/install-deps.sh
# windows). Without it nothing here is built, and the installer tests
# report themselves SKIPPED.

find_program(REG2750_MAKENSIS NAMES makensis)
set(REG2750_INSTALLER_DIR "${PROJECT_SOURCE_DIR}/installer")

function(reg2750_nsis_installer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SCRIPT;OUTPUT;DLL" "DEPENDS")
  get_filename_component(script_name "${arg_SCRIPT}" NAME)
  get_filename_component(output_name "${arg_OUTPUT}" NAME)
  # makensis works in the script's folder; the OutFile given after the
  # script replaces the script's own. A -X command is read as a line of a
  # script, so the paths in it are quoted (a checkout's path may hold
  # blanks); a /D value is the rest of its argument. The packed DLL is a
  # dependency like the scripts: the installer is packed again when it
  # changes.
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND "${REG2750_MAKENSIS}" -V2 -WX
            "-X!addincludedir \"${REG2750_INSTALLER_DIR}\""
            "-DREG2750_DLL=${arg_DLL}"
            "${arg_SCRIPT}"
            "-XOutFile \"${arg_OUTPUT}\""
    DEPENDS "${arg_SCRIPT}" "${REG2750_INSTALLER_DIR}/reg2750.nsh" "${arg_DLL}" ${arg_DEPENDS}
    COMMENT "makensis ${script_name}: ${output_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${arg_OUTPUT}")
endfunction()

if(REG2750_MAKENSIS)
  reg2750_nsis_installer(example-installer
    SCRIPT "${REG2750_INSTALLER_DIR}/example.nsi"
    OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kx2750-example-setup.exe"
    DLL "$<TARGET_FILE:reg2750>"
    DEPENDS reg2750)
else()
  message(WARNING "makensis not found: the example installer is not built and its tests are "
                  "SKIPPED (scripts/install-deps.sh windows installs package nsis)")
endif()
