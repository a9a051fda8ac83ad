# Fails the configure step when a target's include directory is not a folder of this project
# or its build tree: a typo such as "$ {DIR} /.." would otherwise put the file-system root (or
# a folder that does not exist) on the include path, and headers would be found by accident.
function(colonnade_check_include_dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(paths ${target} ${property})
            if(NOT paths)
                continue()
            endif()
            foreach(path IN LISTS paths)
                if(path MATCHES "^\\$<") # generator expressions are resolved at build time
                    continue()
                endif()
                cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
                cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${normal}" NORMALIZE in_source)
                cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${normal}" NORMALIZE in_build)
                if(NOT (in_source OR in_build) OR (in_source AND NOT IS_DIRECTORY "${normal}"))
                    message(FATAL_ERROR
                        "Target ${target} has the include directory \"${path}\", which is not "
                        "a folder of this project (${PROJECT_SOURCE_DIR}) or its build tree")
                endif()
            endforeach()
        endforeach()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        colonnade_check_include_dirs(${subdir})
    endforeach()
endfunction()
