/*
 * Plays the user's part at the log-in and browser windows: it sends keys and clicks through XInput
 * and learns where to click from screenshots. openBrowser finds the browser window, sizes it and
 * stores its places in browser_ and layout_; the methods that click in that window then aim at
 * those stored boxes. So openBrowser must come first, and relayout or waitTiles after the grid or
 * window has changed. Whether a job runs is read from the screen too, by looking for the button
 * row's dark label text.
 */
#include "tests/e2e/desktop.h"

#include "tests/e2e/session.h"

#include <algorithm>
#include <cstdlib>

// The middle dot is written as its two UTF-8 bytes. The space after \xB7 also ends the escape,
// which would otherwise take in following hex digits. Both titles are const, so they are visible
// to other sources only because the header declares them extern first.
const char *const kLoginTitle = "Korvanest \xC2\xB7 Login";
const char *const kBrowserTitle = "Korvanest";

namespace {

// Pixels are compared as whole 32-bit words, so the top byte must be 0xFF as well.
const uint32_t kWhite = 0xFFFFFFFFu;

// Turns inclusive corners within the image into a screen box. Both corners belong to the box,
// hence the + 1: x0 = 10 and x1 = 39 give a width of 30, and right() leads back to the column of
// x1.
Box toScreen(const ScreenImage &image, int x0, int y0, int x1, int y1)
{
    Box b;
    b.x = image.x + x0;
    b.y = image.y + y0;
    b.width = x1 - x0 + 1;
    b.height = y1 - y0 + 1;
    return b;
}

} // namespace

// Flood-fills each connected white region, over the four direct neighbours, and keeps its bounding
// box if it is large and solid enough. The explicit stack avoids deep recursion on large fields.
// Pixels are marked as seen when pushed, not when popped, so none is queued or counted twice in
// filled.
std::vector<Box> whiteBoxes(const ScreenImage &image, int minWidth, int minHeight)
{
    std::vector<Box> out;
    std::vector<uint8_t> seen(image.pixels.size(), 0);
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            size_t i = (size_t)y * (size_t)image.width + (size_t)x;
            if (seen[i] || image.pixels[i] != kWhite)
                continue;
            int x0 = x, y0 = y, x1 = x, y1 = y;
            size_t filled = 0;
            stack.push_back({x, y});
            seen[i] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                filled++;
                x0 = std::min(x0, px);
                x1 = std::max(x1, px);
                y0 = std::min(y0, py);
                y1 = std::max(y1, py);
                const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; k++) {
                    int nx = px + dx[k], ny = py + dy[k];
                    if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height)
                        continue;
                    size_t j = (size_t)ny * (size_t)image.width + (size_t)nx;
                    if (!seen[j] && image.pixels[j] == kWhite) {
                        seen[j] = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
            // Solid fields only: a frame's white edge lines have a large box but few pixels.
            size_t area = (size_t)(x1 - x0 + 1) * (size_t)(y1 - y0 + 1);
            // More than half of the box must be white. A one-pixel frame of 100 x 20 has 236 white
            // pixels in an area of 2000, and 472 > 2000 fails; a text field with some dark letters
            // still passes.
            if (x1 - x0 + 1 >= minWidth && y1 - y0 + 1 >= minHeight && filled * 2 > area)
                out.push_back(toScreen(image, x0, y0, x1, y1));
        }
    }
    // A field's own inner white box inside its frame's: keep the outer one.
    std::vector<Box> outer;
    for (const Box &b : out) {
        bool inside = false;
        // Two regions cannot have the same bounding box here, since each fills more than half of
        // its own, so two boxes never drop each other.
        for (const Box &c : out)
            inside = inside
                || (&c != &b && c.x <= b.x && c.y <= b.y && c.right() >= b.right()
                    && c.bottom() >= b.bottom());
        if (!inside)
            outer.push_back(b);
    }
    return outer;
}

namespace {

// A tile is drawn as a raised box: a white line along its top and left edges around an
// interior of the tile's own grey. Its top-left corner is a white pixel with the interior
// diagonally below it and no white above or to the left.
std::vector<Box> findTiles(const ScreenImage &image, const Box &view)
{
    std::vector<Box> tiles;
    // The scan stays one pixel away from the image's border because the corner test reads the
    // neighbours on all four sides.
    int vx0 = std::max(1, view.x - image.x), vy0 = std::max(1, view.y - image.y);
    int vx1 = std::min(image.width - 2, vx0 + view.width - 1);
    int vy1 = std::min(image.height - 2, vy0 + view.height - 1);
    for (int y = vy0; y <= vy1; y++) {
        for (int x = vx0; x <= vx1; x++) {
            if (image.at(x, y) != kWhite || image.at(x - 1, y) == kWhite
                || image.at(x, y - 1) == kWhite)
                continue;
            if (image.at(x + 1, y + 1) == kWhite || image.at(x + 1, y) != kWhite
                || image.at(x, y + 1) != kWhite)
                continue;
            // w and h stop at the first pixel that is not white, and the box takes that pixel in
            // as the closing line: 120 white pixels along the top make a box 121 wide.
            int w = 0, h = 0;
            while (x + w < image.width && image.at(x + w, y) == kWhite)
                w++;
            while (y + h < image.height && image.at(x, y + h) == kWhite)
                h++;
            // The frame's dark lines close it on the right and at the bottom.
            if (w >= 40 && h >= 40)
                tiles.push_back(toScreen(image, x, y, x + w, y + h));
        }
    }
    // clickTile and tileImages count tiles in this order. Tiles of one row must share the same y
    // to come out left to right.
    std::sort(tiles.begin(), tiles.end(),
        [](const Box &a, const Box &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return tiles;
}

} // namespace

// Tells the fields apart by position and size: the topmost white box is the directory, the tallest
// below it the description. The remaining places are fixed offsets from those boxes or from the
// window's edges, so a change in the window's design must be followed here. If something is not
// found its box stays empty, which ok() reports for the directory, title and size.
BrowserLayout browserLayout(XInput &x, const WindowBox &window)
{
    BrowserLayout l;
    l.window = Box {window.x, window.y, window.width, window.height};
    ScreenImage image = x.grab(window);
    if (image.pixels.empty())
        return l;
    std::vector<Box> boxes = whiteBoxes(image, 30, 10);
    // Only the fields above the grid: the tiles' pictures are never pure white in these tests.
    for (const Box &b : boxes) {
        if (!l.directory.found() || b.y < l.directory.y)
            l.directory = b;
    }
    // The description has to be settled before the next loop, which places size to the right of it
    // and title above it.
    for (const Box &b : boxes) {
        if (b.y <= l.directory.y)
            continue;
        if (!l.description.found() || b.height > l.description.height)
            l.description = b;
    }
    for (const Box &b : boxes) {
        if (b.y <= l.directory.y || (b.x == l.description.x && b.y == l.description.y))
            continue;
        if (b.x > l.description.right()) {
            if (!l.size.found() || b.y < l.size.y)
                l.size = b;
        } else if (b.bottom() < l.description.y && b.height < 40) {
            if (!l.title.found() || b.y < l.title.y)
                l.title = b;
        }
    }
    // The offsets below start from these two boxes; without them the derived places and the tiles
    // stay empty.
    if (!l.description.found() || !l.size.found())
        return l;
    // With a description whose bottom() is 259, the cycle covers rows 264 to 287 and the photo
    // view starts at 289, just below it.
    l.typeCycle = Box {l.description.x + 4, l.description.bottom() + 5, 70, 24};
    l.qualitySlider = Box {l.size.x, l.size.bottom() + 6, l.size.width, l.size.height};
    l.controlRow = Box {window.x + 2, window.y + window.height - 28, window.width - 4, 26};
    l.startButton = Box {window.x + window.width - 90, window.y + window.height - 26, 80, 22};
    int viewTop = l.description.bottom() + 30;
    l.photoView = Box {window.x + 2, viewTop, window.width - 24, l.controlRow.y - viewTop - 4};
    l.tiles = findTiles(image, l.photoView);
    (void)boxes;
    return l;
}

void Desktop::shot(const std::string &name)
{
    x_.grab().savePng(shotPath(name));
}

void Desktop::logIn(const std::string &user, const std::string &password, bool toggleRemember)
{
    WindowBox login = x_.waitWindow(kLoginTitle, 30000);
    x_.focus(login);
    pauseMs(100);
    x_.key("Tab");
    x_.key("a", ModControl);
    x_.type(user);
    x_.key("Return");
    x_.key("a", ModControl);
    x_.type(password);
    // This Return takes the focus out of the password field. Otherwise the plain l from pressLogin
    // would be typed into the password.
    x_.key("Return");
    if (toggleRemember)
        x_.key("space");
    pressLogin();
}

void Desktop::pressLogin()
{
    x_.key("l");
}

bool Desktop::openBrowser(int timeoutMs, int width, int height)
{
    browser_ = x_.waitWindow(kBrowserTitle, timeoutMs);
    if (!browser_.found())
        return false;
    x_.focus(browser_);
    if (width > 0 && (browser_.width != width || browser_.height != height)) {
        x_.place(browser_, 40, 40, width, height);
        uint64_t deadline = nowMs() + 5000;
        // The new size takes effect some time after the request, so the geometry is polled for up
        // to 5 seconds; after that the layout is read at whatever size the window has.
        do {
            pauseMs(50);
            browser_ = x_.window(kBrowserTitle);
        } while (browser_.width != width && nowMs() < deadline);
    }
    // A screenshot taken while the window still draws could miss fields or tiles.
    x_.waitStill(browser_, 300, 5000);
    relayout();
    return layout_.ok();
}

void Desktop::relayout()
{
    // The window is looked up again because the layout holds screen coordinates, which go stale
    // when it moves or is resized.
    browser_ = x_.window(kBrowserTitle);
    layout_ = browserLayout(x_, browser_);
}

void Desktop::fill(const Box &field, const std::string &text, bool acknowledge)
{
    // Clicks near the top left corner, but never beyond the middle of a small field: one 30 wide
    // is clicked 15 in.
    x_.click(field.x + std::min(20, field.width / 2), field.y + std::min(10, field.height / 2));
    x_.key("a", ModControl);
    // Emptying the field before typing lets an empty text clear it, as setTitle("") needs.
    x_.key("BackSpace");
    x_.type(text);
    if (acknowledge)
        x_.key("Return");
}

void Desktop::setDirectory(const std::string &path)
{
    fill(layout_.directory, path, true);
}

void Desktop::setTitle(const std::string &title)
{
    fill(layout_.title, title, false);
    x_.key("Escape");
}

void Desktop::setDescription(const std::string &text)
{
    fill(layout_.description, text, false);
    x_.key("Escape");
}

void Desktop::setMaximumSize(const std::string &text)
{
    fill(layout_.size, text, true);
    x_.key("Escape");
}

void Desktop::stepQuality(int steps)
{
    const Box &s = layout_.qualitySlider;
    // Clicking 3 pixels from the track's end keeps the click beside the knob, on the side it
    // should move to. Steps of -3 give three clicks at the left end; 0 gives none.
    int px = steps < 0 ? s.x + 3 : s.right() - 3;
    for (int i = 0; i < std::abs(steps); i++)
        x_.click(px, s.cy());
}

void Desktop::toggleAccess()
{
    x_.click(layout_.typeCycle.cx(), layout_.typeCycle.cy());
}

void Desktop::shortcut(const std::string &key)
{
    x_.key(key);
}

namespace {

// Dark (text) pixels across the middle of the left fifth of the button row: the label of
// "Select all" while the buttons show; none on the gauge, whose text is centred far to the right.
int rowTextPixels(XInput &x, const Box &row)
{
    ScreenImage probe = x.grab(row.x + 6, row.cy() - 5, row.width / 5, 10);
    int dark = 0;
    for (uint32_t p : probe.pixels) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Sums the three channels: a grey of 80 gives 240 and counts as text, a grey of 128 gives
        // 384 and does not.
        if (r + g + b < 300)
            dark++;
    }
    return dark;
}

} // namespace

void Desktop::start()
{
    x_.click(layout_.startButton.cx(), layout_.startButton.cy());
}

bool Desktop::jobRunning()
{
    // Few dark pixels mean that the gauge has replaced the button label. The control row must
    // therefore be known from the layout and visible on the screen.
    return rowTextPixels(x_, layout_.controlRow) < 5;
}

bool Desktop::waitJobEnd(int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    // The gauge page comes first; a job of nothing may be over before it is seen.
    uint64_t seenBy = nowMs() + 2000;
    bool seen = false;
    while (nowMs() < deadline) {
        bool running = jobRunning();
        seen = seen || running;
        // Buttons on show count as the end only once the gauge was seen, or after 2 seconds
        // without it. Without that wait, a call right after start() could return before the gauge
        // appears.
        if (!running && (seen || nowMs() > seenBy))
            return true;
        pauseMs(50);
    }
    return false;
}

void Desktop::clickTile(size_t index, unsigned modifiers)
{
    if (index >= layout_.tiles.size())
        return;
    const Box &t = layout_.tiles[index];
    // A third of the way down hits the tile's picture part.
    x_.click(t.cx(), t.y + t.height / 3, 1, modifiers);
}

void Desktop::markTiles(const std::vector<size_t> &indices)
{
    // The layout is not read again between clicks, so the indices refer to the grid as last laid
    // out.
    for (size_t i : indices) {
        clickTile(i);
        shortcut("e");
    }
}

void Desktop::chooseCover(size_t index)
{
    clickTile(index);
    shortcut("t");
}

void Desktop::closeBrowser()
{
    x_.requestClose(x_.window(kBrowserTitle));
}

long Desktop::clickLatency(int px, int py, const Box &probe, int timeoutMs, unsigned modifiers)
{
    ScreenImage before = x_.grab(probe.x, probe.y, probe.width, probe.height);
    x_.movePointer(px, py);
    pauseMs(20);
    uint64_t begin = nowMs();
    x_.button(1, true, modifiers);
    bool released = false;
    long answer = -1;
    while (nowMs() - begin < (uint64_t)timeoutMs) {
        ScreenImage now = x_.grab(probe.x, probe.y, probe.width, probe.height);
        if (now.pixels != before.pixels) {
            answer = (long)(nowMs() - begin);
            break;
        }
        if (!released && nowMs() - begin >= 20) {
            x_.button(1, false, modifiers); // tiles answer the press already
            released = true;
        }
        pauseMs(2);
    }
    // A change within the first 20 ms leaves the loop with the button still down; it must go up
    // before the next click.
    if (!released)
        x_.button(1, false, modifiers);
    return answer;
}

bool Desktop::waitTiles(size_t count, int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    // The deadline is checked only after a full look at the grid, so even a timeout of 0 reads it
    // once. On either result layout_ holds the latest tiles.
    for (;;) {
        x_.waitStill(browser_, 400, 10000);
        relayout();
        if (layout_.tiles.size() == count || (count == 0 && !layout_.tiles.empty()))
            return true;
        if (nowMs() > deadline)
            return false;
        pauseMs(200);
    }
}

// Uses the stored tile boxes without reading the layout again, so images taken before and after a
// job cover the same places and can be compared index by index.
std::vector<ScreenImage> Desktop::tileImages()
{
    x_.waitStill(browser_, 300, 5000);
    std::vector<ScreenImage> out;
    for (const Box &t : layout_.tiles)
        out.push_back(x_.grab(t.x, t.y, t.width, t.height));
    return out;
}

bool Desktop::waitJobStart(int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    while (!jobRunning()) {
        if (nowMs() > deadline)
            return false;
        pauseMs(10);
    }
    return true;
}

void Desktop::selectAll()
{
    const Box &row = layout_.controlRow;
    x_.click(row.x + 60, row.cy());
}

bool Desktop::answerRequester(const std::string &titlePart, int timeoutMs)
{
    // Found by a part of its title, which starts with the program's name and a middle dot.
    std::string title;
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    while (title.empty() && nowMs() < deadline) {
        // If several titles match, the last one listed is taken.
        for (const std::string &t : x_.titles())
            if (t.find(titlePart) != std::string::npos)
                title = t;
        if (title.empty())
            pauseMs(50);
    }
    WindowBox requester = x_.window(title);
    if (!requester.found())
        return false;
    x_.focus(requester);
    pauseMs(200);
    x_.key("Return");
    if (!x_.waitGone(title, 5000))
        return false;
    // The window below draws again where the requester was, and the answer's work shows.
    x_.waitStill(WindowBox(), 300, 5000);
    return true;
}
