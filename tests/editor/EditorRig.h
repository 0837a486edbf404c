#pragma once

// A real processor with its real editor, and synthesised input for the editor's components.
//   EditorRig rig;                         // a fresh HOME, a processor and its editor
//   auto& tog = rig.widgetAt<tessui::Tog>(908, 54);
//   mouse::click(tog, 10, 10);             // mouse-down and mouse-up through the component's handlers
//   rig.tick();                            // one refresh pass, as the 33 ms timer runs it
// Pixels: rig.snapshot() paints the editor at 1280 x 760 with the software renderer.

#include "editor/SeqEditor.h"
#include "editor/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace juce
{
// The message loop's one-step pump (the Linux message queue); runDispatchLoopUntil needs modal loops,
// which the plug-in is built without.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace editor_rig
{

/** Runs the message loop for a while: timers, asynchronous callbacks, repaints. */
inline void pump(int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

/** Runs the message loop until a quarter second passes without a paint: the window's first paint can
    come late on a loaded machine. Given the paint count from before the window was made, it first
    waits for that window's first paint, which on a busy machine can arrive after a quiet quarter
    second. Ten seconds at most. */
inline void settle(int paintsBeforeTheWindow = -1)
{
    const auto end = juce::Time::currentTimeMillis() + 10000;
    while (tessui::paintCount() <= paintsBeforeTheWindow && juce::Time::currentTimeMillis() < end)
        pump(10);
    for (int before = -1; juce::Time::currentTimeMillis() < end && before != tessui::paintCount();)
    {
        before = tessui::paintCount();
        pump(250);
    }
}

/** Paints while f runs (and its repaints come): none from the editor itself. A loaded machine's X
    server may still show the window again (an expose paints it whole, once); that is told apart from a
    repaint the editor asked for, which paints part of it. */
template <typename F> void expectNoRepaint(F&& f, int waitMs = 100)
{
    auto& area = tessui::paintedArea();
    area.emplace();
    const int before = tessui::paintCount();
    f();
    pump(waitMs);
    const int paints = tessui::paintCount() - before;
    const auto painted = *area;
    area.reset();
    namespace layout = tessui::layout;
    const bool exposed = painted.containsRectangle(layout::grid) &&
                         painted.containsRectangle(layout::trackList) &&
                         painted.containsRectangle(layout::play);
    EXPECT_TRUE(paints == 0 || exposed) << paints << " paints of " << painted.getBounds().toString();
}

/** A HOME of its own for the test's lifetime, so the look file starts absent. */
struct TempHome
{
    TempHome()
    {
        old = juce::SystemStats::getEnvironmentVariable("HOME", {});
        // Named uniquely: tests in other processes make and remove homes of their own at the same time.
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("orlune-home-" + juce::Uuid().toDashedString());
        dir.createDirectory();
        setenv("HOME", dir.getFullPathName().toRawUTF8(), 1);
    }
    ~TempHome()
    {
        setenv("HOME", old.toRawUTF8(), 1);
        dir.deleteRecursively();
    }
    /** The look file where the editor looks first. */
    juce::File lookFile() const { return configDir().getChildFile("Orlune Techno/Look.txt"); }
    juce::File legacyLookFile() const { return configDir().getChildFile("Mirrow Audio/Look.txt"); }
    juce::File configDir() const { return dir.getChildFile(".config/Application Support"); }

    juce::String old;
    juce::File dir;
};

struct EditorRig
{
    /** wrapper: the shell the processor believes it runs in, as a plug-in wrapper announces it. */
    explicit EditorRig(
        juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
    {
        tessui::Col::set(false);
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        proc = std::make_unique<TessarineProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        open();
    }
    ~EditorRig()
    {
        editor.reset();
        proc.reset();
    }

    /** The processor's editor in a window of its own on the (virtual) screen, as a host shows it. */
    void open()
    {
        editor.reset(static_cast<TessarineEditor*>(proc->createEditor()));
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }
    tessui::Root& root() { return *editor->root; }
    tessui::Ctx& ctx() { return editor->root->ctx; }

    /** The widget whose canvas bounds contain (x, y). */
    template <typename T> T& widgetAt(int x, int y)
    {
        for (auto* w : root().widgets)
            if (w->getBounds().contains(x, y))
                if (auto* t = dynamic_cast<T*>(w))
                    return *t;
        ADD_FAILURE() << "no widget at " << x << ", " << y;
        throw std::runtime_error("no widget");
    }

    /** The widget whose component ID is id: its caption or label ("PLAY", "TEMPO"), or "scene 1",
        "page 2", "view ALL", "LOOK", "DRAG", "SCALE NOTES". */
    template <typename T> T& widget(const juce::String& id)
    {
        for (auto* w : root().widgets)
            if (w->getComponentID() == id)
                if (auto* t = dynamic_cast<T*>(w))
                    return *t;
        ADD_FAILURE() << "no widget " << id;
        throw std::runtime_error("no widget");
    }

    /** Refresh passes, as the editor's timer runs them. */
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            root().refreshAll();
    }

    /** The editor painted off-screen at its current size. */
    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }

    /** Plays blocks of 512 samples at 48 kHz through the processor (its play head, if any, set by the
        test), as a host's audio thread does; returns the largest output sample. */
    float run(int blocks)
    {
        if (!prepared)
            proc->prepareToPlay(48000.0, 512);
        prepared = true;
        juce::AudioBuffer<float> audio(2, 512);
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;
            proc->processBlock(audio, midi);
            peak = juce::jmax(peak, audio.getMagnitude(0, 512));
        }
        return peak;
    }

    /** The live project's bytes, read under the model lock. */
    tess::Project project()
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        return *proc->project;
    }

    TempHome home;
    bool prepared = false;
    std::unique_ptr<TessarineProcessor> proc;
    std::unique_ptr<TessarineEditor> editor;
};

/** True when two colours differ by at most tol in every channel. */
inline bool near(juce::Colour a, juce::Colour b, int tol = 3)
{
    return std::abs(a.getRed() - b.getRed()) <= tol && std::abs(a.getGreen() - b.getGreen()) <= tol &&
           std::abs(a.getBlue() - b.getBlue()) <= tol;
}

inline std::string hex(juce::Colour c)
{
    return c.toDisplayString(false).toStdString();
}

#define EXPECT_COLOUR(image, x, y, colour)                                                                   \
    EXPECT_TRUE(editor_rig::near((image).getPixelAt(x, y), colour))                                          \
        << "at " << (x) << ", " << (y) << ": " << editor_rig::hex((image).getPixelAt(x, y)) << " expected "  \
        << editor_rig::hex(colour)

/** The left button held from construction to destruction, as the window system reports it: the writes
    of a synthesised drag then join one undo step, as a real press's do. */
struct Held
{
    Held()
    {
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withFlags(juce::ModifierKeys::leftButtonModifier);
    }
    ~Held()
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    }
};

/** Synthesised mouse events, delivered straight to a component's handlers. */
namespace mouse
{

inline juce::MouseEvent event(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                              std::optional<juce::Point<float>> downAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, downAt.value_or(at), now, clicks, downAt.has_value());
}

inline juce::ModifierKeys left(juce::ModifierKeys extra = {})
{
    return extra.withFlags(juce::ModifierKeys::leftButtonModifier);
}

inline void down(juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    c.mouseDown(event(c, {x, y}, left(mods)));
}

inline void up(juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    c.mouseUp(event(c, {x, y}, mods));
}

inline void click(juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    down(c, x, y, mods);
    up(c, x, y, mods);
}

/** A drag from a press at `from` through each point, without the press or the release. */
inline void dragThrough(juce::Component& c, juce::Point<float> from,
                        std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = {})
{
    for (const auto& p : path)
        c.mouseDrag(event(c, p, left(mods), from));
}

inline void wheel(juce::Component& c, float deltaY, juce::ModifierKeys mods = {},
                  juce::Point<float> at = {5, 5})
{
    juce::MouseWheelDetails w{};
    w.deltaY = deltaY;
    c.mouseWheelMove(event(c, at, mods), w);
}

} // namespace mouse

/** The pop-up menu on screen (a real X window), or null. */
inline juce::Component* openMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

/** Answers the open pop-up menu as a user does with the keys: the n-th enabled item (from 1), or 0 to
    dismiss it. Returns false when no menu is open. */
inline bool answerMenu(int item)
{
    auto* menu = openMenu();
    if (menu == nullptr)
        return false;
    if (item <= 0)
        juce::PopupMenu::dismissAllActiveMenus();
    else
    {
        for (int i = 0; i < item; ++i)
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }
    // The menu's callback arrives through the message loop.
    pump(50);
    return true;
}

/** Moves the real pointer to the screen's top-left corner, so a menu about to open has no item under it
    (a long one would highlight that item, and the keys would count from there). */
inline void parkPointer()
{
    juce::Desktop::setMousePosition({2, 2});
    pump(20);
}

/** Answers the open pop-up menu with its n-th enabled item from the end (from 1), with the up key as a
    user does in a long menu. Returns false when no menu is open. */
inline bool answerMenuFromEnd(int item)
{
    auto* menu = openMenu();
    if (menu == nullptr)
        return false;
    for (int i = 0; i < item; ++i)
        menu->keyPressed(juce::KeyPress(juce::KeyPress::upKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    pump(50);
    return true;
}

/** A child of c of type T (and matching, when given), searched depth first. */
template <typename T> T* findChild(juce::Component& c, std::function<bool(T&)> match = nullptr)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*>(child); t != nullptr && (!match || match(*t)))
            return t;
        if (auto* deeper = findChild<T>(*child, match))
            return deeper;
    }
    return nullptr;
}

/** The file dialog on screen, waiting up to waitMs for it to open; null when none does. */
inline juce::FileChooserDialogBox* openDialog(int waitMs = 0)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int waited = 0;; waited += 20)
    {
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(i));
                box && box->isShowing())
                return box;
        if (waited >= waitMs)
            return nullptr;
        pump(20);
    }
}

/** Answers a file dialog with one of its buttons ("Save", "Open", "Cancel") as a user's click does, after
    typing a file name when one is given. */
inline void answerDialog(juce::FileChooserDialogBox& box, const juce::String& button,
                         const juce::String& name = {})
{
    if (name.isNotEmpty())
        findChild<juce::FileBrowserComponent>(box)->setFileName(name);
    auto* b =
        findChild<juce::TextButton>(box, [&](juce::TextButton& t) { return t.getButtonText() == button; });
    ASSERT_NE(b, nullptr) << button;
    b->triggerClick();
    pump(150);
}

/** Goes ahead when the file dialog asks before replacing a file (nothing when it does not ask). */
inline void confirmOverwrite()
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumComponents() == 0)
        return;
    if (auto* go = findChild<juce::TextButton>(*desktop.getComponent(desktop.getNumComponents() - 1),
                                               [](juce::TextButton& t)
                                               { return t.getButtonText().containsIgnoreCase("overwrite"); }))
    {
        go->triggerClick();
        pump(150);
    }
}

} // namespace editor_rig
