# Fails when the executable BINARY needs a Qt widget library, directly or through any library it
# loads: a centre does all it does without a window.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${BINARY}"
    RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
foreach(library IN LISTS resolved unresolved)
    if(library MATCHES "Qt6[A-Za-z]*Widgets")
        message(FATAL_ERROR "${BINARY} loads ${library}")
    endif()
endforeach()
