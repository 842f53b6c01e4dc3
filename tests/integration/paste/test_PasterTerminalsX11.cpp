// Pastes into real terminals: xfce4-terminal (VTE) pastes the clipboard with Ctrl+Shift+V and
// xterm the PRIMARY selection with Shift+Insert. The terminal's shell writes every byte it
// receives to a file, raw, so a Ctrl+V that reached it as a control character (0x16) would be
// there; the user's clipboard and selection come back byte for byte, as xclip reads them.
#include "DictationKit/SafeText.h"
#include "DictationKit/Text.h"
#include "tests/integration/paste/PasterX11Fixture.h"

namespace {

class PasterTerminalsX11 : public PasterX11Test {
  protected:
    // The environment of the terminals: the test's display and folders, and no session bus, so
    // that they start no helpers of their own.
    std::map<std::string, std::string> terminalEnv() {
        auto env = x.env();
        const auto home = dir.path() / "home";
        const auto runtime = dir.path() / "runtime";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env["HOME"] = home.string();
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_DATA_HOME"] = (home / ".local/share").string();
        env["XDG_CACHE_HOME"] = (home / ".cache").string();
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        env["NO_AT_BRIDGE"] = "1";
        env["LC_ALL"] = "C.UTF-8";
        return env;
    }

    // The shell of a terminal: every byte typed or pasted, unprocessed, into `out`. The file
    // exists once the terminal is in raw mode.
    static std::string rawCat(const std::string& out) {
        return "stty raw -echo && exec cat > '" + out + "'";
    }

    // The visible window of class `className`, activated; 0 when it never showed up.
    std::uint32_t activateTerminal(const std::string& className, const std::string& out) {
        const auto found = (dir.path() / "found").string();
        Process::run({"xdotool", "search", "--sync", "--onlyvisible", "--class", className},
                     x.env(), found, 20000);
        std::ifstream in(found);
        std::uint32_t window = 0;
        if (!(in >> window) || !x.activateWindow(window)) {
            return 0;
        }
        for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::filesystem::exists(out) ? window : 0;
    }

    // What the terminal wrote, once it holds `size` bytes or 10 s have passed.
    static std::string waitForBytes(const std::string& path, std::size_t size) {
        std::string got;
        for (int i = 0; i < 500; ++i) {
            got = contentsOf(path);
            if (got.size() >= size) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }

    // The user selects `bytes`: an xclip owner of PRIMARY; returns when the selection is its.
    std::unique_ptr<Process> selectPrimary(const std::string& bytes) {
        const auto before = primary->changeCount();
        auto p = std::make_unique<Process>(
            std::vector<std::string>{"xclip", "-selection", "primary", "-quiet", "-t",
                                     "UTF8_STRING", "-i", file("selected", bytes)},
            x.env());
        EXPECT_TRUE(pumpUntil([&] { return primary->changeCount() != before; }))
            << "the selection never showed up";
        return p;
    }
    std::optional<std::string> primaryOut() {
        const auto out = (dir.path() / "primary-out").string();
        if (Process::run({"xclip", "-selection", "primary", "-o", "-t", "UTF8_STRING"}, x.env(),
                         out) != 0) {
            return std::nullopt;
        }
        return contentsOf(out);
    }
};

TEST_F(PasterTerminalsX11, ThePhraseLandsInTheTerminalAndTheClipboardAndSelectionComeBack) {
    const std::string copied = "the user's clipboard — grüße\nline two";
    const std::string selected = "the user's selection ✓";
    const struct {
        const char* name;
        std::vector<std::string> argv;
        const char* className;
        const char* keys;
        bool usesPrimary;
    } cases[] = {
        {"xfce4-terminal (VTE)",
         {"xfce4-terminal", "--disable-server", "-x", "sh", "-c", rawCat("")},
         "xfce4-terminal",
         "keys=ctrl+shift+v ",
         false},
        {"xterm", {"xterm", "-e", "sh", "-c", rawCat("")}, "xterm", "keys=shift+insert ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        const auto out = (dir.path() / (std::string(c.className) + ".out")).string();
        auto argv = c.argv;
        argv.back() = rawCat(out);
        Process terminal(argv, terminalEnv());
        ASSERT_NE(activateTerminal(c.className, out), 0u) << "the terminal never came up";

        auto clipboardOwner = xclipIn(copied, "UTF8_STRING");
        auto selectionOwner = selectPrimary(selected);
        const std::string phrase = std::string("dictated into ") + c.name + ": héllo, 1 + 1 = 2";
        const auto primaryBefore = primary->changeCount();
        pasteAndWaitForWrite(phrase);
        advance(50);  // the paste delay: the keys go now
        EXPECT_EQ(result, PasteOutcome::pasted);
        const auto got = waitForBytes(out, phrase.size());
        EXPECT_EQ(got, phrase);
        EXPECT_EQ(got.find('\x16'), std::string::npos) << "Ctrl+V reached the terminal";
        EXPECT_NE(line("paste rdp=false").find(c.keys), std::string::npos)
            << line("paste rdp=false");
        EXPECT_EQ(primary->changeCount() != primaryBefore, c.usesPrimary)
            << "only the Shift+Insert target gets the text on PRIMARY";

        advance(300);  // the restore delay
        EXPECT_EQ(xclipOut("UTF8_STRING"), copied);
        EXPECT_EQ(primaryOut(), selected);
        EXPECT_EQ(contentsOf(out), phrase) << "nothing more reached the terminal";
    }
}

// A Write reply of several lines pasted into an interactive bash is held whole in its line
// buffer by the terminal's bracketed paste, never run line by line; a reply that tries to end
// the bracket early (ESC [ 201 ~) loses its ESC before the clipboard, so it cannot. Ctrl+T is
// bound to write the line buffer to a file, so the test sees what bash holds without running it.
TEST_F(PasterTerminalsX11, ALinesReplyWaitsInTheShellsLineForEnter) {
    const struct {
        const char* name;
        std::vector<std::string> argv;
        const char* className;
    } cases[] = {
        {"xterm", {"xterm", "-e"}, "xterm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = dir.path() / c.className;
        std::filesystem::create_directories(folder);
        const auto ready = (folder / "ready").string();
        const auto lineFile = (folder / "line").string();
        const auto first = (folder / "first-ran").string();
        const auto second = (folder / "second-ran").string();
        const std::string bashrc =
            "PS1='$ '\n"
            "bind 'set enable-bracketed-paste on'\n"
            "bind -x '\"\\C-t\": printf %s \"$READLINE_LINE\" > " +
            lineFile + "'\n: > " + ready + "\n";
        const auto rc = file(std::string(c.className) + ".bashrc", bashrc);
        auto argv = c.argv;
        for (const char* arg : {"bash", "--noprofile", "--rcfile"}) {
            argv.emplace_back(arg);
        }
        argv.push_back(rc);
        argv.emplace_back("-i");
        Process terminal(argv, terminalEnv());
        ASSERT_NE(activateTerminal(c.className, ready), 0u) << "the terminal never came up";

        const std::string reply =
            "touch " + first + "\n# \x1b[201~ the bracket ends here?\ntouch " + second;
        const SafeText::Cleaned cleaned = SafeText::forPaste(reply);
        ASSERT_EQ(cleaned.removed, 1u);
        pasteAndWaitForWrite(cleaned.text);
        advance(50);  // the paste delay: the keys go now
        EXPECT_EQ(result, PasteOutcome::pasted);

        // Ask bash for its line until the whole reply is in it.
        std::string held;
        for (int i = 0; i < 100 && held != cleaned.text; ++i) {
            Process::run({"xdotool", "key", "ctrl+t"}, x.env());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held = Text::replaceAll(contentsOf(lineFile), "\r", "\n");
        }
        EXPECT_EQ(held, cleaned.text);
        EXPECT_FALSE(std::filesystem::exists(first)) << "a line of the reply ran on its own";
        EXPECT_FALSE(std::filesystem::exists(second));

        // Enter runs what the user now chose to run: every line of it.
        Process::run({"xdotool", "key", "Return"}, x.env());
        for (int i = 0; i < 100 && !std::filesystem::exists(second); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(std::filesystem::exists(first));
        EXPECT_TRUE(std::filesystem::exists(second));
        advance(300);  // the restore delay
    }
}

}  // namespace
