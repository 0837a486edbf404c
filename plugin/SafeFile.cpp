/*
 * Replaces a regular file whole or leaves it as it was: the bytes go to a temporary file beside
 * it, which is synced and then renamed over it. An OutputFile makes the temporary when
 * constructed, openStream() writes to it, commit() renames it, and the destructor removes one that
 * was not committed; the first problem recorded blocks the later steps. Devices are written
 * directly. Temporaries are also listed in shared slots, from which the signal handler removes
 * them if the process is stopped.
 */
#include "plugin/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kv
{

namespace
{
// The temporary files to remove if a signal ends the process: fixed slots, so the handler reads them
// without allocating or locking. A file that finds no free slot is still removed by its owner.
struct CleanupSlot
{
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
CleanupSlot cleanupSlots[64];
const char* signalledProgram = "";

int addCleanup(const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.getNumBytesAsUTF8() >= PATH_MAX)
        return -1;
    for (int i = 0; i < (int)std::size(cleanupSlots); ++i)
    {
        auto& slot = cleanupSlots[i];
        if (slot.used.load())
            continue;
        path.copyToUTF8(slot.path, sizeof(slot.path));
        // Set only after the path is complete, since the handler reads the path as soon as it sees
        // the flag.
        slot.used.store(true);
        return i;
    }
    return -1;
}

void dropCleanup(int slot)
{
    if (slot >= 0)
        cleanupSlots[slot].used.store(false);
}

// Keeps to calls that POSIX allows in a signal handler, so the message goes out by write() from
// plain C strings, without JUCE strings or stdio.
void onStopSignal(int sig)
{
    for (auto& slot : cleanupSlots)
        if (slot.used.load())
            ::unlink(slot.path);
    const char* tail = ": stopped by a signal; nothing was written\n";
    [[maybe_unused]] auto a = ::write(STDERR_FILENO, signalledProgram, std::strlen(signalledProgram));
    [[maybe_unused]] auto b = ::write(STDERR_FILENO, tail, std::strlen(tail));
    // With the default action back, the signal raised again ends the process, so its parent sees a
    // death by signal: a shell reports 130 (128 + 2) for SIGINT.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

juce::String errnoText(int error)
{
    return juce::String(std::strerror(error));
}

/** A stream on a device: every write goes straight through, so there is nothing to flush or sync (fsync
    fails on /dev/null), and a device has no positions to seek to (a WAV writer going back to its header
    is taken at its word). */
struct DeviceStream : juce::FileOutputStream
{
    explicit DeviceStream(const juce::File& f) : juce::FileOutputStream(f, 0) {}
    void flush() override {}
    bool setPosition(juce::int64) override { return true; }
};

/** Follows links (relative ones from their own folder) to the file they finally name; empty after 40. */
juce::File followLinks(juce::File f)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat st;
        // A name that does not exist ends the walk too, so a link to a file not yet made resolves
        // to that file, which is then created there and the link kept.
        if (::lstat(f.getFullPathName().toRawUTF8(), &st) != 0 || !S_ISLNK(st.st_mode))
            return f;
        char buf[PATH_MAX];
        const auto n = ::readlink(f.getFullPathName().toRawUTF8(), buf, sizeof(buf) - 1);
        if (n < 0)
            return f;
        buf[n] = 0;
        f = f.getParentDirectory().getChildFile(juce::String::fromUTF8(buf, (int)n));
    }
    return {};
}
} // namespace

// Leaves the object in one of three states: a problem is set, the target is a device, or an empty
// temporary is ready. Links are resolved first, because a rename onto a link would replace the
// link and not its file.
OutputFile::OutputFile(const juce::File& target) : resolved(followLinks(target))
{
    if (resolved == juce::File())
    {
        problem = "too many levels of links";
        return;
    }
    const auto path = resolved.getFullPathName();
    struct stat st;
    const bool exists = ::stat(path.toRawUTF8(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        problem = "it is a folder";
    else if (exists && S_ISCHR(st.st_mode))
        device = true;
    else if (exists && !S_ISREG(st.st_mode))
        problem = "it is not a regular file";
    else if (!resolved.getParentDirectory().isDirectory())
        problem = "its folder does not exist";
    else if (exists && ::access(path.toRawUTF8(), W_OK) != 0) // replacing must not get round a read-only file
        problem = errnoText(errno);
    else if (path.getNumBytesAsUTF8() >= PATH_MAX ||
             (long)resolved.getFileName().getNumBytesAsUTF8() >
                 ::pathconf(resolved.getParentDirectory().getFullPathName().toRawUTF8(), _PC_NAME_MAX))
        problem = "its name is too long";
    if (problem.isNotEmpty() || device)
        return;

    // A short hidden name in the same folder, so the rename never crosses file systems.
    const auto folder = resolved.getParentDirectory();
    for (int attempt = 0; attempt < 100 && temporary == juce::File(); ++attempt)
    {
        const auto candidate = folder.getChildFile(
            ".orlune-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".part");
        // O_EXCL creates the file only if the name is free, so an existing file is never taken
        // over; a clash (EEXIST) draws another name, and any other error ends the attempts.
        const int fd = ::open(candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
        {
            ::close(fd);
            temporary = candidate;
            cleanupSlot = addCleanup(candidate);
            if (exists) // the new file keeps the old one's permissions
                ::chmod(candidate.getFullPathName().toRawUTF8(), st.st_mode & 07777);
        }
        else if (errno != EEXIST)
        {
            problem = errnoText(errno);
            return;
        }
    }
    if (temporary == juce::File())
        problem = "no temporary file could be made beside it";
}

OutputFile::~OutputFile()
{
    removeTemporary();
}

void OutputFile::removeTemporary()
{
    if (temporary != juce::File() && !committed)
        ::unlink(temporary.getFullPathName().toRawUTF8());
    // Freed after the unlink, so a signal in between still finds the path. The index then becomes
    // -1, so a second call cannot free a slot that another file has taken since.
    dropCleanup(cleanupSlot);
    cleanupSlot = -1;
}

bool OutputFile::sameFileAs(const OutputFile& other) const
{
    // Equal paths settle it even when neither file exists; the device and inode numbers below also
    // catch hard links.
    if (resolved == other.resolved)
        return true;
    struct stat a, b;
    return ::stat(resolved.getFullPathName().toRawUTF8(), &a) == 0 &&
           ::stat(other.resolved.getFullPathName().toRawUTF8(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Returns null once a problem is set, and records a failure to open as one. JUCE opens an existing
// file at its end, so a second stream would append to the first one's bytes. Flush or destroy the
// stream before commit(), which syncs only what has reached the file.
std::unique_ptr<juce::FileOutputStream> OutputFile::openStream()
{
    if (problem.isNotEmpty())
        return nullptr;
    std::unique_ptr<juce::FileOutputStream> out;
    if (device)
        out = std::make_unique<DeviceStream>(resolved);
    else
        out = std::make_unique<juce::FileOutputStream>(temporary);
    if (!out->openedOk())
    {
        fail(out->getStatus().getErrorMessage());
        return nullptr;
    }
    return out;
}

void OutputFile::fail(const juce::String& why)
{
    if (problem.isNotEmpty())
        return;
    problem = why;
    // A write cut short by a full disk sets no error of its own (only the next write would).
    struct statvfs fs;
    // Reached with a problem only when the caller had no error text to give; a folder with no free
    // blocks left is then reported as a full disk.
    if (problem.isEmpty() &&
        ::statvfs(resolved.getParentDirectory().getFullPathName().toRawUTF8(), &fs) == 0 && fs.f_bavail == 0)
        problem = errnoText(ENOSPC);
    if (problem.isEmpty())
        problem = "a write failed";
}

bool OutputFile::commit()
{
    if (problem.isNotEmpty() || committed)
        return problem.isEmpty();
    if (device)
        return committed = true;
    const auto from = temporary.getFullPathName(), to = resolved.getFullPathName();
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on a file whose contents never arrived.
    const int fd = ::open(from.toRawUTF8(), O_RDONLY);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // Saved before close(), which may overwrite errno.
    const int syncError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
    {
        fail(errnoText(syncError));
        return false;
    }
    if (::rename(from.toRawUTF8(), to.toRawUTF8()) != 0)
    {
        fail(errnoText(errno));
        return false;
    }
    committed = true;
    dropCleanup(cleanupSlot);
    cleanupSlot = -1;
    // The rename itself reaches the disk with the folder.
    const int dir =
        ::open(resolved.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    // A failed folder sync is not reported, because the target has already been replaced by then.
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

juce::String writeFile(const juce::File& file, const void* data, size_t size)
{
    OutputFile out(file);
    if (auto stream = out.openStream())
    {
        if (!stream->write(data, size))
            out.fail(stream->getStatus().getErrorMessage());
        stream->flush();
        if (stream->getStatus().failed())
            out.fail(stream->getStatus().getErrorMessage());
    }
    // The stream was destroyed with the block above, so its file is closed by now. After a failure
    // this call changes nothing, and the destructor of out removes the temporary.
    out.commit();
    return out.error();
}

bool readFile(const juce::File& file, size_t limit, juce::MemoryBlock& out)
{
    out.reset();
    juce::FileInputStream in(file);
    if (file.isDirectory() || !in.openedOk())
        return false;
    // The extra byte tells a full file from one that is too long: with a limit of 1000, a file of
    // 1000 bytes ends at got = 1000 and is kept, while a longer one reaches 1001 and is refused.
    out.setSize(limit + 1);
    size_t got = 0;
    while (got <= limit)
    {
        const int n = in.read(static_cast<char*>(out.getData()) + got,
                              (int)juce::jmin<size_t>(limit + 1 - got, 1 << 20));
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    if (got > limit || in.getStatus().failed())
    {
        out.reset();
        return false;
    }
    out.setSize(got);
    return true;
}

ScratchFile::ScratchFile(const juce::String& suffix)
    : file(juce::File::getSpecialLocation(juce::File::tempDirectory)
               .getNonexistentChildFile(
                   "orlune-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()), suffix,
                   false))
{
    // Only a name has been chosen so far; listing it before the file exists does no harm, as
    // unlinking a missing file merely fails.
    cleanupSlot = addCleanup(file);
}

ScratchFile::~ScratchFile()
{
    file.deleteFile();
    dropCleanup(cleanupSlot);
}

void removeTemporariesOnSignal(const char* program)
{
    // Set before the handlers are installed, as they print it. Only the pointer is kept, so the
    // text must outlive them.
    signalledProgram = program;
    for (const int sig : {SIGINT, SIGTERM})
        std::signal(sig, onStopSignal);
}

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]), "a sigset_t fits SignalsHeld's buffer");

// Holds back SIGINT and SIGTERM while the object lives: one that arrives stays pending until the
// destructor restores the mask. The earlier mask is saved rather than the two signals simply
// unblocked, so an inner hold ending leaves an outer one in force.
SignalsHeld::SignalsHeld()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, reinterpret_cast<sigset_t*>(saved));
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved), nullptr);
}

} // namespace kv
