# Runs PROGRAM with --help and with --version where no display exists: both must print and
# exit 0. The help must list every option in OPTIONS; the version line must carry VERSION.
set(ENV{TMPDIR} ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(noDisplay ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              --unset=QT_QPA_PLATFORM)
execute_process(COMMAND ${noDisplay} timeout 60 ${PROGRAM} --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "--help: exit ${rc}, said: ${help}${err}")
endif()
foreach(option --help --version ${OPTIONS})
    string(FIND "${help}" "${option}" at)
    if(at LESS 0)
        message(FATAL_ERROR "--help does not list ${option}:\n${help}")
    endif()
endforeach()
execute_process(COMMAND ${noDisplay} timeout 60 ${PROGRAM} --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE version ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT version MATCHES " ${VERSION}\n$")
    message(FATAL_ERROR "--version: exit ${rc}, said: ${version}${err}")
endif()
