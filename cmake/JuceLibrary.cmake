# JUCE's own sources compile without warnings. They are JUCE's to mend, and a build printed well
# over a hundred of them (GCC on the listener lists, clang on the JACK code's missing prototypes),
# among which a warning of the project's own code went unseen. The project's code keeps JUCE's
# recommended warning flags: the library of JUCE's modules hands them on to whatever links it.
set(QM_NO_WARNINGS $<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>)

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
            PkgConfig::QM_CODECS
        INTERFACE
            juce::juce_recommended_warning_flags)
    target_compile_options(${name} PRIVATE ${QM_NO_WARNINGS})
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

# juce_add_plugin compiles JUCE's plug-in client sources into the plug-in's own targets, next to
# the project's code, so they are quietened file by file, for the targets of the calling folder.
function(qm_quiet_juce_plugin_client)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    file(GLOB sources "${modules}/juce_audio_plugin_client/*.cpp")
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "${QM_NO_WARNINGS}")
endfunction()
