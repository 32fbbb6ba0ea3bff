# The example Windows Installer package: installer/example.wxs built by
# wixl with this build's reg2750-msi.dll, into
# build/windows/bin/kx2750-example.msi. Included by cmake/windows.cmake.
#
# reg2750_msi_package(<target> WXS <file.wxs> OUTPUT <file.msi>
#                     [FILES <file>...] [DEPENDS <target>...])
#
# lays the package's files out as the unpacked package has them (the .wxs
# and FILES in an installer/ folder, reg2750-msi.dll one folder up), runs
# wixl there and then msibuild: wixl (msitools 0.101) knows only
# Execute="deferred" and writes a rollback or commit custom action as an
# immediate one, which would run during the sequence, before the call,
# and never at rollback or commit. msibuild sets the types the source
# says (in-script, no impersonation, DLL from the Binary table; rollback
# or commit) for every custom action named Reg2750Rollback or
# Reg2750Commit. wixl and msibuild come from Debian's packages wixl and
# msitools (scripts/install-deps.sh windows). Without them nothing here is
# built, and the package tests report themselves SKIPPED.

find_program(REG2750_WIXL NAMES wixl)
find_program(REG2750_MSIBUILD NAMES msibuild)

# Custom action types: a DLL in the Binary table (1), in the script
# (0x400), rollback (0x100) or commit (0x200), not impersonated (0x800).
set(REG2750_MSI_ROLLBACK_TYPE 3329)
set(REG2750_MSI_COMMIT_TYPE 3585)

function(reg2750_msi_package target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WXS;OUTPUT" "FILES;DEPENDS")
  get_filename_component(wxs_name "${arg_WXS}" NAME)
  get_filename_component(output_name "${arg_OUTPUT}" NAME)
  set(stage "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(copies "")
  foreach(file IN LISTS arg_FILES)
    get_filename_component(name "${file}" NAME)
    list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${stage}/installer/${name}")
  endforeach()
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}/installer"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:reg2750-msi>" "${stage}/reg2750-msi.dll"
    COMMAND "${CMAKE_COMMAND}" -E copy "${arg_WXS}" "${stage}/installer/${wxs_name}"
    ${copies}
    COMMAND "${REG2750_WIXL}" -o "${arg_OUTPUT}" "${stage}/installer/${wxs_name}"
    COMMAND "${REG2750_MSIBUILD}" "${arg_OUTPUT}"
            -q "UPDATE CustomAction SET Type=${REG2750_MSI_ROLLBACK_TYPE} WHERE Action='Reg2750Rollback'"
            -q "UPDATE CustomAction SET Type=${REG2750_MSI_COMMIT_TYPE} WHERE Action='Reg2750Commit'"
    DEPENDS "${arg_WXS}" ${arg_FILES} reg2750-msi ${arg_DEPENDS}
    COMMENT "wixl ${wxs_name}: ${output_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${arg_OUTPUT}")
endfunction()

if(REG2750_WIXL AND REG2750_MSIBUILD)
  reg2750_msi_package(example-msi
    WXS "${REG2750_INSTALLER_DIR}/example.wxs"
    OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kx2750-example.msi"
    FILES "${REG2750_INSTALLER_DIR}/kx2750-placeholder.sys")
else()
  message(WARNING "wixl or msibuild not found: the example package is not built and its tests are "
                  "SKIPPED (scripts/install-deps.sh windows installs packages wixl and msitools)")
endif()
