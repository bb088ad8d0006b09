// What a user does with the program's two windows, as key presses and clicks through the X
// server. Places are found as a user finds them: the keyboard where the window has a way
// (Tab along the cycle chain, Return, the underlined shortcut letters), else from the
// screenshot (the white text fields, the grid's tiles) and the window's geometry.
#pragma once

#include "tests/e2e/xdisplay.h"

#include <string>
#include <vector>

extern const char *const kLoginTitle;   // "Korvanest · Login"
extern const char *const kBrowserTitle; // "Korvanest"

struct Box {
    int x = 0, y = 0, width = 0, height = 0; // screen coordinates
    bool found() const { return width > 0; }
    int cx() const { return x + width / 2; }
    int cy() const { return y + height / 2; }
    int right() const { return x + width - 1; }
    int bottom() const { return y + height - 1; }
};

// The browser window's places, read from a screenshot of it.
struct BrowserLayout {
    Box window;
    Box directory, title, description, size; // the text fields (white boxes)
    Box typeCycle, qualitySlider, controlRow, startButton, photoView;
    std::vector<Box> tiles; // the grid's tiles in view, in display order (rows top first)
    bool ok() const { return directory.found() && title.found() && size.found(); }
};

// The white text fields of a picture: boxes of pure white at least minWidth x minHeight.
std::vector<Box> whiteBoxes(const ScreenImage &image, int minWidth, int minHeight);
// Reads the browser window's layout from the screen.
BrowserLayout browserLayout(XInput &x, const WindowBox &window);

class Desktop {
public:
    explicit Desktop(XInput &x)
        : x_(x)
    { }
    XInput &x() { return x_; }

    // Saves the whole screen as NAME.png in the build folder's screenshots.
    void shot(const std::string &name);

    // The log-in window: Tab into the user name, type it, Return to the password, type it,
    // Return on to the remember switch, Space to toggle it when asked, then the "_Login" key.
    void logIn(const std::string &user, const std::string &password, bool toggleRemember);
    // Presses the log-in window's underlined key l with the fields as they are.
    void pressLogin();

    // Waits for the browser window, gives it the size a user would drag it to, and reads its
    // layout once it has drawn.
    bool openBrowser(int timeoutMs, int width = 1400, int height = 950);
    WindowBox browser() const { return browser_; }
    BrowserLayout &layout() { return layout_; }
    // Reads the layout again (after the grid changed).
    void relayout();

    // Clicks into a text field, selects all it holds and types the text; Return when asked.
    void fill(const Box &field, const std::string &text, bool acknowledge);
    void setDirectory(const std::string &path); // and Return: the grid shows it
    void setTitle(const std::string &title);
    void setDescription(const std::string &text);
    void setMaximumSize(const std::string &text);
    // Clicks the track beside the knob once per step (it starts at 85): toward lower values
    // for steps < 0.
    void stepQuality(int steps);
    // Clicks the access cycle once (Private <-> Public).
    void toggleAccess();
    // The underlined shortcut of a button: n New Album, e Export, s Skip, t Use as thumbnail.
    void shortcut(const std::string &key);
    // Clicks "Select all" (the first button of the row; it has no shortcut).
    void selectAll();
    // Answers the requester whose title holds titlePart with its default button (Return) and
    // waits until the screen is still again; false when none came or it did not go.
    bool answerRequester(const std::string &titlePart, int timeoutMs);
    // Clicks the bold Start button.
    void start();
    // Waits until the job is over: the button row is back in place of the gauge.
    bool waitJobEnd(int timeoutMs);
    bool jobRunning();
    // Waits until the grid shows count tiles (0: any) and has stopped drawing (the loader is
    // done).
    bool waitTiles(size_t count, int timeoutMs);
    // The pixels of each tile in view.
    std::vector<ScreenImage> tileImages();
    // Waits until the gauge has replaced the button row.
    bool waitJobStart(int timeoutMs);
    // Clicks a tile of the grid in view (its picture part), with modifiers.
    void clickTile(size_t index, unsigned modifiers = ModNone);
    // Marks the tiles with these display indices: each is clicked and exported ("_Export").
    void markTiles(const std::vector<size_t> &indices);
    // Makes the tile the cover ("Use as _thumbnail").
    void chooseCover(size_t index);
    // Closes the browser window as with the window manager's close button.
    void closeBrowser();

    // Milliseconds from a click at (px, py) until the pixels of the probe box change, as a user
    // sees the answer; -1 when nothing changed within timeoutMs.
    long clickLatency(int px, int py, const Box &probe, int timeoutMs, unsigned modifiers = 0);

private:
    XInput &x_;
    WindowBox browser_;
    BrowserLayout layout_;
};
