# Packs the release ZIP (run by the "package" target in script mode):
#   cmake -DDLL=... -DMSI_DLL=... -DSIM=... -DREADME=... -DINSTALLER_DIR=<dir>
#         -DSTAGE=<dir> -DZIP=<file.zip> -P package-zip.cmake
#
# The ZIP holds reg2750.dll, reg2750-msi.dll (the Windows Installer custom
# actions), reg2750-sim.exe (the preview, for the machine it is to run on),
# README.md, installer/reg2750.nsh and installer/example.nsi, and
# installer/example.wxs with installer/kx2750-placeholder.sys (from
# INSTALLER_DIR; the examples build as they lie in the unpacked ZIP, the
# DLLs one folder up) and SHA256SUMS
# (sha256sum's format, so "sha256sum -c SHA256SUMS" checks an unpacked copy);
# <file.zip>.sha256 is written next to it. Entry order and times are fixed,
# so packing the same files again gives the same bytes.
foreach(input DLL MSI_DLL SIM README INSTALLER_DIR STAGE ZIP)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "package-zip.cmake: ${input} not given")
  endif()
endforeach()
set(installer_files reg2750.nsh example.nsi example.wxs kx2750-placeholder.sys)
set(inputs "${DLL}" "${MSI_DLL}" "${SIM}" "${README}")
foreach(file IN LISTS installer_files)
  list(APPEND inputs "${INSTALLER_DIR}/${file}")
endforeach()
foreach(input IN LISTS inputs)
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "package-zip.cmake: ${input} does not exist")
  endif()
endforeach()

set(entries reg2750.dll reg2750-msi.dll reg2750-sim.exe README.md)
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/installer")
file(COPY_FILE "${DLL}" "${STAGE}/reg2750.dll")
file(COPY_FILE "${MSI_DLL}" "${STAGE}/reg2750-msi.dll")
file(COPY_FILE "${SIM}" "${STAGE}/reg2750-sim.exe")
file(COPY_FILE "${README}" "${STAGE}/README.md")
foreach(file IN LISTS installer_files)
  file(COPY_FILE "${INSTALLER_DIR}/${file}" "${STAGE}/installer/${file}")
  list(APPEND entries "installer/${file}")
endforeach()

set(sums "")
foreach(entry IN LISTS entries)
  file(SHA256 "${STAGE}/${entry}" hash)
  string(APPEND sums "${hash}  ${entry}\n")
endforeach()
file(WRITE "${STAGE}/SHA256SUMS" "${sums}")
list(APPEND entries SHA256SUMS)

# The same permissions and times on every machine, whatever the umask or
# the clock. zip -X stores no Unix extra fields (owner, access and change
# times), and with TZ=UTC the DOS time stamp of each entry is the fixed one.
find_program(ZIP_PROGRAM zip)
find_program(TOUCH_PROGRAM touch)
if(NOT ZIP_PROGRAM OR NOT TOUCH_PROGRAM)
  message(FATAL_ERROR "package-zip.cmake: zip and touch are needed (scripts/install-deps.sh windows)")
endif()
foreach(entry IN LISTS entries)
  file(CHMOD "${STAGE}/${entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${TOUCH_PROGRAM}" -d "2000-01-01 00:00:00" ${entries}
  WORKING_DIRECTORY "${STAGE}"
  RESULT_VARIABLE touched)

file(REMOVE "${ZIP}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP_PROGRAM}" -X -D -q -9 "${ZIP}" ${entries}
  WORKING_DIRECTORY "${STAGE}"
  RESULT_VARIABLE packed)
if(NOT touched EQUAL 0 OR NOT packed EQUAL 0)
  message(FATAL_ERROR "package-zip.cmake: packing ${ZIP} failed")
endif()

file(SHA256 "${ZIP}" zip_hash)
get_filename_component(zip_name "${ZIP}" NAME)
file(WRITE "${ZIP}.sha256" "${zip_hash}  ${zip_name}\n")
message(STATUS "Packed ${ZIP}: ${entries}")
