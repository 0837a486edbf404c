/*
 * Lists the user's session files and moves session bytes between disk and memory, through free
 * functions that share no state. Reading hands a file's bytes to findStates and takes the first
 * result, so the file may hold more than the session. Writing stores its bytes unchecked. Both
 * report failure as false with a reason in why.
 */
#include "plugin/SessionLibrary.h"
#include "plugin/StateSearch.h"

#include <algorithm>

namespace tess
{

namespace
{
constexpr juce::int64 kMaxReadBytes = 16 << 20; // a host's project that holds the state among others
}

juce::File userLibraryFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Orlune Sequencer")
        .getChildFile("Sessions");
}

std::vector<UserSession> userSessions(const juce::File& folder)
{
    std::vector<UserSession> out;
    const auto add = [&out](const juce::File& dir, const juce::String& category)
    {
        // The cap applies while collecting, before the sort: files at the top take places first,
        // and past kMaxUserSessions the scan's order, not the names, decides which are left out.
        for (const auto& f :
             dir.findChildFiles(juce::File::findFiles, false, juce::String("*") + kSessionExtension))
            if ((int)out.size() < kMaxUserSessions)
                out.push_back({f.getFileNameWithoutExtension(), category, f});
    };
    add(folder, {});
    for (const auto& dir : folder.findChildFiles(juce::File::findDirectories, false))
        if (!dir.isHidden())
            add(dir, dir.getFileName());
    std::stable_sort(out.begin(), out.end(),
                     [](const UserSession& a, const UserSession& b)
                     {
                         // An empty category against "House" gives true and the reverse false,
                         // keeping the order strict as stable_sort requires.
                         if (a.category != b.category)
                             return a.category.isEmpty() ||
                                    (!b.category.isEmpty() && a.category.compareNatural(b.category) < 0);
                         return a.name.compareNatural(b.name) < 0;
                     });
    return out;
}

bool readSessionFile(const juce::File& file, juce::MemoryBlock& state, juce::String& why)
{
    if (!file.existsAsFile())
    {
        why = file.isDirectory() ? "it is a folder" : "the file is not there";
        return false;
    }
    // Checked before loading, so an oversized file is never read into memory; exactly 16 MiB still
    // passes.
    if (file.getSize() > kMaxReadBytes)
    {
        why = "it is far larger than any session";
        return false;
    }
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
    {
        why = "the file cannot be read";
        return false;
    }
    const auto states = findStates(data.getData(), data.getSize());
    if (states.empty())
    {
        why = "it is not an Orlune Sequencer session";
        return false;
    }
    state = states.front();
    return true;
}

bool writeSessionFile(const juce::File& file, const juce::MemoryBlock& bytes, juce::String& why)
{
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        why = "its folder " + folder.getFullPathName() + " cannot be made";
        return false;
    }
    if (file.isDirectory())
    {
        why = "a folder has that name";
        return false;
    }
    // Its destructor deletes the temporary file, so the early returns below leave no partial copy
    // behind.
    juce::TemporaryFile temp(file);
    bool written = false;
    {
        // The scope closes the stream before the rename, as Windows refuses to move an open file.
        juce::FileOutputStream out(temp.getFile());
        written = out.openedOk() && out.write(bytes.getData(), bytes.getSize());
        // Buffered bytes may fail only when flushed, so the status is read afterwards.
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (!written)
    {
        why = "the folder " + folder.getFullPathName() + " cannot be written to";
        return false;
    }
    if (!temp.overwriteTargetFileWithTemporary())
    {
        why = "it cannot be replaced";
        return false;
    }
    return true;
}

} // namespace tess
