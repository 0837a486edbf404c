/*
 * Tests a settings file in two stages and turns the outcome into a SettingsCheck for the caller to
 * act on. The text is read within a size limit and parsed; if that fails, the file is moved aside.
 * If it parses, the session inside is decoded and test-loaded, and a failure there copies the file
 * aside instead. A missing file, or one that passes both stages, gives a default result. Removing
 * stale temporary files is separate and shares no state with the check.
 */
#include "plugin/StandaloneSettings.h"
#include "plugin/SafeFile.h"
#include "plugin/WrapperState.h"

namespace tess
{

namespace
{
/** The saved session's text, and whether the file has one at all; false when its VALUE is not text. */
bool findSession(const juce::XmlElement& xml, juce::XmlElement*& value)
{
    value = nullptr;
    // The loop runs on after a match, so with duplicate entries the last one is tested.
    for (auto* e : xml.getChildWithTagNameIterator("VALUE"))
        if (e->getStringAttribute("name") == "filterState")
            value = e;
    return value == nullptr || value->getFirstChildElement() == nullptr;
}
} // namespace

juce::File unreadableCopyOf(const juce::File& settings)
{
    const auto name = [&](int n)
    {
        return settings.getSiblingFile(settings.getFileNameWithoutExtension() + " (unreadable" +
                                       (n > 1 ? " " + juce::String(n) : juce::String()) + ")" +
                                       settings.getFileExtension());
    };
    // For App.settings the names tried are App (unreadable).settings, then App (unreadable
    // 2).settings, until one is free. Nothing is created here, so the name is free only as of this
    // moment.
    int n = 1;
    while (name(n).exists())
        ++n;
    return name(n);
}

SettingsCheck checkSettingsFile(const juce::File& settings)
{
    if (!settings.existsAsFile())
        return {};
    juce::MemoryBlock text;
    std::unique_ptr<juce::XmlElement> xml;
    // xml stays null if reading, the text test or parsing fails, so one branch below handles them
    // all.
    if (kv::readFile(settings, (size_t)kMaxSettingsText, text))
    {
        const auto* chars = static_cast<const char*>(text.getData());
        if (settingsTextIsSafe(chars, text.getSize()))
            xml = juce::XmlDocument::parse(juce::String::fromUTF8(chars, (int)text.getSize()));
    }
    SettingsCheck check;
    check.kept = unreadableCopyOf(settings);
    if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
    {
        if (settings.moveFileTo(check.kept))
            check.notice =
                "Couldn't read the saved settings, so this is a new session. The old file is kept as " +
                check.kept.getFileName();
        else
        {
            check.avoidFile = true;
            check.kept = settings;
            check.notice = "Couldn't read the saved settings (" + settings.getFullPathName() +
                           "), so this is a new session, and it can't be saved there";
        }
        return check;
    }

    juce::XmlElement* session = nullptr;
    juce::MemoryBlock blob;
    if (findSession(*xml, session) &&
        (session == nullptr || (decodeStateText(session->getStringAttribute("val"), blob) &&
                                loadsWhole(blob.getData(), (int)blob.getSize()))))
        return {};
    check.dropSession = true;
    // The original stays in place because its other settings are still to be loaded. A failed copy
    // clears kept, but the session is dropped all the same.
    if (!settings.copyFileTo(check.kept))
        check.kept = juce::File();
    check.notice = "Couldn't read the saved session, so this is a new one. " +
                   (check.kept.exists() ? "The old settings are kept as " + check.kept.getFileName()
                                        : juce::String("The old settings couldn't be kept"));
    return check;
}

void removeStaleTemporaries(const juce::File& settings, juce::RelativeTime olderThan)
{
    const auto pattern = settings.getFileNameWithoutExtension() + "_temp*" + settings.getFileExtension();
    const auto cutoff = juce::Time::getCurrentTime() - olderThan;
    for (const auto& f : settings.getParentDirectory().findChildFiles(juce::File::findFiles, false, pattern))
        if (f.getLastModificationTime() < cutoff)
            f.deleteFile();
}

} // namespace tess
