#include "tools/XScreen.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    xscreen::ignoreXErrors();
    // Editors, menus and timers need the framework's message manager and a display (Xvfb in the tests).
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
