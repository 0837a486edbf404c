#include "plugin/SafeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A scratch folder of the test's own, removed at the end. */
struct Folder
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("orlune-safefile-" + juce::Uuid().toDashedString());
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File operator[](const char* name) const { return dir.getChildFile(name); }
    int entries() const { return dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"); }
};

juce::String contents(const juce::File& f)
{
    return f.loadFileAsString();
}

bool writeText(kv::OutputFile& out, const char* text)
{
    const auto stream = out.openStream();
    return stream != nullptr && stream->write(text, std::strlen(text)) && (stream->flush(), true);
}
} // namespace

// Until commit() the target holds what it held; afterwards the whole new file, with the old one's
// permissions; nothing else is left in the folder either way.
TEST(SafeFile, TheTargetIsTheOldFileOrTheWholeNewOne)
{
    Folder f;
    const auto target = f["song.mid"];
    ASSERT_TRUE(target.replaceWithText("old"));
    ::chmod(target.getFullPathName().toRawUTF8(), 0640);
    {
        kv::OutputFile out(target);
        ASSERT_TRUE(out.error().isEmpty()) << out.error();
        ASSERT_TRUE(writeText(out, "new and longer"));
        EXPECT_EQ(contents(target), "old");
        EXPECT_EQ(f.entries(), 2); // the target and the file beside it
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(contents(target), "new and longer");
    struct stat st;
    ASSERT_EQ(::stat(target.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(f.entries(), 1);

    {
        kv::OutputFile abandoned(target);
        ASSERT_TRUE(writeText(abandoned, "half"));
    } // destroyed before commit, as when a later output fails
    EXPECT_EQ(contents(target), "new and longer");
    EXPECT_EQ(f.entries(), 1);

    kv::OutputFile failed(target);
    ASSERT_TRUE(writeText(failed, "written"));
    failed.fail("a later step failed");
    EXPECT_FALSE(failed.commit());
    EXPECT_EQ(failed.error(), "a later step failed");
    EXPECT_EQ(contents(target), "new and longer");
}

// What cannot be written is refused when the output is made, with the reason, and leaves nothing.
TEST(SafeFile, RefusesWhatItCannotWrite)
{
    Folder f;
    ASSERT_TRUE(f["folder"].createDirectory());
    ASSERT_EQ(::mkfifo(f["pipe"].getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ(::symlink("loop-b", f["loop-a"].getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("loop-a", f["loop-b"].getFullPathName().toRawUTF8()), 0);
    const std::pair<juce::File, const char*> cases[] = {
        {f["folder"], "it is a folder"},
        {f["pipe"], "it is not a regular file"},
        {f["missing/out.wav"], "its folder does not exist"},
        {f.dir.getChildFile(juce::String::repeatedString("n", 300) + ".mid"), "its name is too long"},
        {f["loop-a"], "too many levels of links"},
    };
    for (const auto& [target, reason] : cases)
    {
        kv::OutputFile out(target);
        EXPECT_EQ(out.error(), reason) << target.getFullPathName();
        EXPECT_EQ(out.openStream(), nullptr);
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(f.entries(), 4); // the folder, the pipe and the two links, unchanged
    EXPECT_TRUE(f["folder"].isDirectory());
}

// A link is followed: the file it names is replaced and the link stays; a dangling link's file is
// made. Two outputs through a link, or a hard link, to one file are the same file.
TEST(SafeFile, LinksAreFollowed)
{
    Folder f;
    ASSERT_TRUE(f["real.wav"].replaceWithText("old"));
    ASSERT_EQ(::symlink("real.wav", f["link.wav"].getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(
        ::link(f["real.wav"].getFullPathName().toRawUTF8(), f["hard.wav"].getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("later.wav", f["dangling.wav"].getFullPathName().toRawUTF8()), 0);

    kv::OutputFile viaLink(f["link.wav"]), direct(f["real.wav"]), hard(f["hard.wav"]), other(f["other.wav"]);
    EXPECT_EQ(viaLink.target(), f["real.wav"]);
    EXPECT_TRUE(viaLink.sameFileAs(direct));
    EXPECT_TRUE(hard.sameFileAs(direct));
    EXPECT_FALSE(other.sameFileAs(direct));
    ASSERT_TRUE(writeText(viaLink, "new"));
    ASSERT_TRUE(viaLink.commit());
    EXPECT_TRUE(f["link.wav"].isSymbolicLink());
    EXPECT_EQ(contents(f["link.wav"]), "new");

    kv::OutputFile dangling(f["dangling.wav"]);
    ASSERT_TRUE(writeText(dangling, "made"));
    ASSERT_TRUE(dangling.commit());
    EXPECT_EQ(contents(f["later.wav"]), "made");
    EXPECT_TRUE(f["dangling.wav"].isSymbolicLink());
}

// A device is written directly and never replaced; a failing one reports its error.
TEST(SafeFile, DevicesAreWrittenDirectly)
{
    EXPECT_EQ(kv::writeFile(juce::File("/dev/null"), "bytes", 5), "");
    EXPECT_TRUE(juce::File("/dev/null").exists());
    EXPECT_NE(kv::writeFile(juce::File("/dev/full"), "bytes", 5), "");
    kv::OutputFile a(juce::File("/dev/null"));
    EXPECT_TRUE(a.isDevice());
}

// A scratch file is removed with its owner.
TEST(SafeFile, ScratchFilesGoWithTheirOwner)
{
    juce::File file;
    {
        kv::ScratchFile scratch(".mid");
        file = scratch.getFile();
        ASSERT_TRUE(file.replaceWithText("spill"));
    }
    EXPECT_FALSE(file.exists());
}
