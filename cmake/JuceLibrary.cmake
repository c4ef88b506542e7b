# Builds the JUCE modules the system uses into one static library, so that the plug-in, the app,
# the tests and the benchmarks share one compiled copy. Extra compile definitions (for example the
# VST3 hosting switch of the host test) make a second, separate copy.
function(qm_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_audio_devices
            juce::juce_dsp
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags
            PkgConfig::QM_CODECS)
    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_USE_MP3AUDIOFORMAT=1
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_JACK=1
            JUCE_ALSA=1
            JUCE_MODAL_LOOPS_PERMITTED=0
            ${ARG_DEFINITIONS}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}
        INTERFACE
            $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    qm_sanitize_juce_library(${name})
endfunction()
