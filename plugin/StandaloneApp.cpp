// JUCE builds its own stand-alone application class only where the plug-in does not bring one.
// This file brings one, derived from JUCE's own, so JUCE's class is compiled here and nowhere else.
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

#include <iostream>

/** The stand-alone program: JUCE's stand-alone application (its settings file, saved state, window
    position and audio set-up unchanged), which first makes sure there is a screen to put its
    window on. JUCE's window takes the main screen as given, so without one the program would
    scan the audio devices and then crash while placing the window; this one says what it needs
    and ends with status 1 before it opens a device or builds a window. */
class StandaloneApp : public juce::StandaloneFilterApp
{
public:
    void initialise (const juce::String& commandLine) override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << noDisplayMessage() << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        juce::StandaloneFilterApp::initialise (commandLine);
    }

private:
    juce::String noDisplayMessage()
    {
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        juce::String message;
        message << getApplicationName() << " needs a display to show its window, and found none";

       #if JUCE_LINUX || JUCE_BSD
        // X11 is the one windowing system JUCE 7 draws on here; DISPLAY names its server.
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        message << (display.isEmpty() ? juce::String (" (DISPLAY is not set)")
                                      : " (no X server answers at DISPLAY=" + display + ")");
        message << ".\nStart it on a desktop, over ssh with X forwarding (ssh -X), or on a virtual display:\n"
                << "    xvfb-run -a \"" << program << "\"";
       #else
        message << ".\nStart it on a desktop: " << program;
       #endif

        return message;
    }
};

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
