// orlune-bad-states: writes the corrupt state texts of support/BadStates.h to a folder, one file each,
// as a session file or the standalone app's settings would carry them, and "valid.txt", the text of a
// state that loads. For the hosts that read them as files (lilv, the standalone app).
//
//   orlune-bad-states FOLDER

#include "support/BadStates.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orlune-bad-states FOLDER\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    folder.deleteRecursively();
    if (!folder.createDirectory())
        return 1;
    const auto good = testing_support::changedState();
    if (!folder.getChildFile("valid.txt").replaceWithText(good.toBase64Encoding()))
        return 1;
    int n = 0;
    for (const auto& c : testing_support::badTexts(good))
    {
        const auto name = juce::String(++n).paddedLeft('0', 2) + " " +
                          juce::File::createLegalFileName(juce::String(c.name)).replaceCharacter(':', '-') +
                          ".txt";
        juce::FileOutputStream out(
            folder.getChildFile(name)); // (replaceWithData deletes a file for no bytes)
        if (!out.openedOk() || !out.write(c.bytes.getData(), c.bytes.getSize()))
            return 1;
    }
    std::cout << n << " corrupt state texts and valid.txt in " << folder.getFullPathName() << "\n";
    return 0;
}
