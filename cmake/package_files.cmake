# Run by cpack once the files are staged, before they are packed: adds
# what Debian asks of a package to the staged /usr: its changelog and DEP-5
# copyright file in share/doc/embers, lintian's overrides (each with its
# reason), and the manual pages compressed by gzip at its highest level
# without a name or time, so that the same sources make the same package.
# cmake --install leaves the pages as they are, as most projects do.
cmake_minimum_required(VERSION 3.25)
set(usr "${CPACK_TEMPORARY_DIRECTORY}/usr")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "package_files.cmake: no staged files in ${usr}")
endif()

function(gzip_file file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

set(doc "${usr}/share/doc/embers")
file(MAKE_DIRECTORY "${doc}" "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_EMBERS_CHANGELOG}" "${doc}/changelog")
gzip_file("${doc}/changelog")
file(COPY_FILE "${CPACK_EMBERS_PACKAGE_FILES}/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_EMBERS_PACKAGE_FILES}/lintian-overrides" "${usr}/share/lintian/overrides/embers")
file(GLOB pages "${usr}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_file("${page}")
endforeach()
