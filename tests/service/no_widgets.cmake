# Fails when PROGRAM needs a Qt Widgets library, directly or through any library it loads
# (ldd lists the whole closure).
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE closure RESULT_VARIABLE failed)
if(failed OR NOT closure MATCHES "libQt6Core")
    message(FATAL_ERROR "ldd could not list the libraries of ${PROGRAM}:\n${closure}")
endif()
if(closure MATCHES "libQt6Widgets|libQt6OpenGLWidgets|libQt6PrintSupport")
    message(FATAL_ERROR "${PROGRAM} links a widget library:\n${closure}")
endif()
