// Context menus: a right press over an object that offers one asks it for a Menustrip, which is
// shown as cascading pop-ups at the pointer. Releasing the button on an item chooses it;
// releasing elsewhere leaves the menu open to be clicked. The chosen item's checkmark changes
// (checkit, toggle, mutual exclusion) and the object gets MUIM_ContextMenuChoice.
//
// One menu is open at a time. Levels work in screen coordinates, so that a level can tell which
// level the pointer is over whichever window reported it.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gadgets_private.h"

namespace {

const LONG kPad = 3;         // above and below a row's text
const LONG kCheckWidth = 16; // the checkmark column
const LONG kArrowWidth = 14; // the sub-menu arrow column
const LONG kBarHeight = 6;

class MenuLevel;

struct MenuSession {
    Object *window = nullptr;
    Object *target = nullptr; // the object that offered the menu
    Object *strip = nullptr;
    std::vector<std::unique_ptr<MenuLevel>> levels;
    bool held = true; // the right button that opened the menu is still down
};

std::unique_ptr<MenuSession> g_session;

struct Row {
    Object *object; // a Menuitem, or a Menu of a strip with several menus
    bool header;    // the title of the strip's only menu
};

struct TextFont *menuFont()
{
    return muiFont(MUIV_Font_Normal);
}

LONG textHeight()
{
    struct TextFont *font = menuFont();
    return (font ? font->tf_YSize : 13) + 2 * kPad;
}

CONST_STRPTR titleOf(Object *obj)
{
    if (muiIsInstance(obj, g_muiMenuitemClass))
        return (CONST_STRPTR)xget(obj, MUIA_Menuitem_Title);
    return (CONST_STRPTR)xget(obj, MUIA_Menu_Title);
}

bool isBar(Object *obj)
{
    return muiIsInstance(obj, g_muiMenuitemClass)
        && (CONST_STRPTR)xget(obj, MUIA_Menuitem_Title) == NM_BARLABEL;
}

bool isEnabled(Object *obj)
{
    return muiIsInstance(obj, g_muiMenuitemClass) ? xget(obj, MUIA_Menuitem_Enabled) != 0
                                                  : xget(obj, MUIA_Menu_Enabled) != 0;
}

struct List *childrenOf(Object *obj)
{
    return (struct List *)xget(obj, MUIA_Family_List);
}

bool hasChildren(Object *obj)
{
    struct List *list = childrenOf(obj);
    return list && !IsListEmpty(list);
}

LONG rowHeight(const Row &row)
{
    return !row.header && isBar(row.object) ? kBarHeight : textHeight();
}

void closeMenu()
{
    g_session.reset();
}

void choose(Object *item);

// One pop-up of the menu: the items of one level.
class MenuLevel : public MuiPopup {
public:
    MenuLevel(size_t depth, std::vector<Row> rows)
        : depth_(depth)
        , rows_(std::move(rows))
    { }

    bool show(Object *window, LONG left, LONG top)
    {
        struct RastPort rp;
        InitRastPort(&rp);
        SetFont(&rp, menuFont());
        LONG widest = 0, height = 2;
        for (const Row &row : rows_) {
            CONST_STRPTR title = titleOf(row.object);
            if (!isBar(row.object) && title) {
                LONG w = 0, h = 0;
                muiTextSize(&rp, title, -1, row.header ? MUIX_B : nullptr, &w, &h);
                widest = std::max(widest, w);
            }
            height += rowHeight(row) + (row.header ? kBarHeight : 0);
        }
        // Each level has a title of its own, so that the screen can tell them apart.
        std::string title = "Menu pop-up";
        if (depth_ > 0)
            title += " " + std::to_string(depth_ + 1);
        return open(
            window, left, top, kCheckWidth + widest + kArrowWidth + 8, height, true, title.c_str());
    }

    // The row at a point of this level (screen coordinates); -1 for none.
    LONG rowAt(LONG x, LONG y) const
    {
        if (!isOpen() || x < left() || x >= left() + width())
            return -1;
        LONG at = top() + 1;
        for (size_t i = 0; i < rows_.size(); i++) {
            LONG h = rowHeight(rows_[i]);
            if (y >= at && y < at + h)
                return (LONG)i;
            at += h + (rows_[i].header ? kBarHeight : 0);
        }
        return -1;
    }

    // The screen row where a row starts.
    LONG rowTop(LONG index) const
    {
        LONG at = top() + 1;
        for (LONG i = 0; i < index && i < (LONG)rows_.size(); i++)
            at += rowHeight(rows_[(size_t)i]) + (rows_[(size_t)i].header ? kBarHeight : 0);
        return at;
    }

    bool contains(LONG x, LONG y) const
    {
        return isOpen() && x >= left() && x < left() + width() && y >= top()
            && y < top() + height();
    }

    bool choosable(LONG index) const
    {
        if (index < 0 || index >= (LONG)rows_.size())
            return false;
        const Row &row = rows_[(size_t)index];
        return !row.header && !isBar(row.object) && isEnabled(row.object);
    }

    Object *object(LONG index) const { return rows_[(size_t)index].object; }
    LONG hover() const { return hover_; }
    size_t rowCount() const { return rows_.size(); }
    void setHover(LONG index);

protected:
    void paint(struct RastPort *rp) override;
    bool input(const struct IntuiMessage &im) override;

private:
    size_t depth_;
    std::vector<Row> rows_;
    LONG hover_ = -1;
};

std::vector<Row> rowsOf(Object *parent)
{
    std::vector<Row> rows;
    struct List *list = childrenOf(parent);
    if (!list)
        return rows;
    APTR state = list->lh_Head;
    Object *child;
    while ((child = NextObject(&state)) != nullptr)
        rows.push_back({child, false});
    return rows;
}

// Opens the level below row index of level depth, closing deeper ones first.
void openSubLevel(size_t depth, LONG index)
{
    MenuSession *s = g_session.get();
    s->levels.resize(depth + 1);
    MenuLevel *level = s->levels[depth].get();
    if (index < 0 || !level->choosable(index) || !hasChildren(level->object(index)))
        return;
    std::unique_ptr<MenuLevel> sub(
        new (std::nothrow) MenuLevel(depth + 1, rowsOf(level->object(index))));
    if (sub && sub->show(s->window, level->left() + level->width() - 2, level->rowTop(index) - 1))
        s->levels.push_back(std::move(sub));
}

void MenuLevel::setHover(LONG index)
{
    if (index == hover_)
        return;
    hover_ = index;
    redraw();
    openSubLevel(depth_, index);
}

void MenuLevel::paint(struct RastPort *rp)
{
    muiPopupFrame(rp, width(), height(), muiBackgroundColour(MUII_PopupBack));
    struct TextFont *font = menuFont();
    LONG y = 1;
    for (size_t i = 0; i < rows_.size(); i++) {
        const Row &row = rows_[i];
        LONG h = rowHeight(row);
        if (!row.header && isBar(row.object)) {
            SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor,
                muiPenColour(MPEN_HALFSHADOW));
            RectFill(rp, 4, y + h / 2 - 1, width() - 5, y + h / 2 - 1);
            SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHINE));
            RectFill(rp, 4, y + h / 2, width() - 5, y + h / 2);
            y += h;
            continue;
        }
        bool lit = (LONG)i == hover_ && choosable((LONG)i);
        LONG pen = muiPens()[isEnabled(row.object) ? MPEN_TEXT : MPEN_HALFSHADOW];
        if (lit) {
            SetRPAttrs(
                rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiPenColour(MPEN_FILL));
            RectFill(rp, 1, y, width() - 2, y + h - 1);
            pen = muiPens()[MPEN_SHINE];
        }
        if (!row.header && muiIsInstance(row.object, g_muiMenuitemClass)
            && xget(row.object, MUIA_Menuitem_Checkit)) {
            // The checkmark column: a tick for a checked item.
            if (xget(row.object, MUIA_Menuitem_Checked)) {
                SetRPAttrs(rp, RPTAG_PenMode, TRUE);
                SetAPen(rp, pen);
                LONG cx = 4, cy = y + h / 2;
                for (LONG k = 0; k < 3; k++)
                    RectFill(rp, cx + k, cy + k - 1, cx + k + 1, cy + k);
                for (LONG k = 0; k < 6; k++)
                    RectFill(rp, cx + 3 + k, cy + 1 - k, cx + 4 + k, cy + 2 - k);
            }
        }
        muiTextRender(rp, font, pen, kCheckWidth, y + kPad, width() - kCheckWidth - kArrowWidth,
            titleOf(row.object), -1, row.header ? MUIX_B : nullptr);
        if (!row.header && hasChildren(row.object)) {
            SetRPAttrs(rp, RPTAG_PenMode, TRUE);
            SetAPen(rp, pen);
            LONG ax = width() - kArrowWidth + 4, ay = y + h / 2;
            for (LONG k = 0; k < 4; k++)
                RectFill(rp, ax + k, ay - 3 + k, ax + k, ay + 3 - k);
        }
        y += h;
        if (row.header) {
            SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor,
                muiPenColour(MPEN_HALFSHADOW));
            RectFill(rp, 2, y + kBarHeight / 2 - 1, width() - 3, y + kBarHeight / 2 - 1);
            y += kBarHeight;
        }
    }
}

// The level whose pop-up holds the screen point: the deepest first.
MenuLevel *levelAt(LONG x, LONG y, size_t *depth)
{
    MenuSession *s = g_session.get();
    for (size_t i = s->levels.size(); i-- > 0;) {
        if (s->levels[i]->contains(x, y)) {
            *depth = i;
            return s->levels[i].get();
        }
    }
    return nullptr;
}

bool keyInput(const struct IntuiMessage &im)
{
    MenuSession *s = g_session.get();
    if (im.Class != IDCMP_RAWKEY || (im.Code & IECODE_UP_PREFIX))
        return true;
    MenuLevel *deepest = s->levels.back().get();
    // The level the keys work in: the deepest with a row lit, else the one above it.
    size_t depth = s->levels.size() - 1;
    if (deepest->hover() < 0 && depth > 0)
        deepest = s->levels[--depth].get();
    LONG count = (LONG)deepest->rowCount();
    auto step = [&](int direction) {
        LONG index = deepest->hover();
        for (LONG n = 0; n < count; n++) {
            index
                = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
            if (deepest->choosable(index)) {
                deepest->setHover(index);
                return;
            }
        }
    };
    switch (im.Code) {
    case RAWKEY_ESCAPE:
        closeMenu();
        break;
    case RAWKEY_DOWN:
        step(1);
        break;
    case RAWKEY_UP:
        step(-1);
        break;
    case RAWKEY_RIGHT:
        if (depth + 1 < s->levels.size())
            s->levels[depth + 1]->setHover(0);
        break;
    case RAWKEY_LEFT:
        if (depth > 0) {
            s->levels.resize(depth);
            s->levels.back()->redraw();
        }
        break;
    case RAWKEY_RETURN:
    case RAWKEY_KP_ENTER:
        if (deepest->choosable(deepest->hover()) && !hasChildren(deepest->object(deepest->hover())))
            choose(deepest->object(deepest->hover()));
        break;
    default:
        break;
    }
    return true;
}

bool MenuLevel::input(const struct IntuiMessage &im)
{
    // Every event of the menu goes through the session; `this` may be gone afterwards.
    if (im.Class == IDCMP_RAWKEY || im.Class == IDCMP_VANILLAKEY)
        return keyInput(im);
    LONG x = left() + im.MouseX, y = top() + im.MouseY;
    size_t depth = 0;
    MenuLevel *level = levelAt(x, y, &depth);
    LONG index = level ? level->rowAt(x, y) : -1;
    if (im.Class == IDCMP_MOUSEMOVE) {
        if (level) {
            g_session->levels.resize(std::max(g_session->levels.size(), depth + 1));
            level->setHover(level->choosable(index) ? index : -1);
        }
        return true;
    }
    if (im.Class != IDCMP_MOUSEBUTTONS)
        return true;
    bool release = (im.Code & IECODE_UP_PREFIX) != 0;
    if (!release) {
        if (!level)
            closeMenu(); // a press outside the menu only closes it
        return true;
    }
    bool first = g_session->held;
    g_session->held = false;
    if (level && level->choosable(index) && !hasChildren(level->object(index))) {
        choose(level->object(index));
        return true;
    }
    // The release of the press that opened the menu leaves it open to be clicked.
    if (!first && !level)
        closeMenu();
    return true;
}

void choose(Object *item)
{
    Object *target = g_session->target;
    closeMenu();
    if (muiIsInstance(item, g_muiMenuitemClass) && xget(item, MUIA_Menuitem_Checkit)) {
        bool checked = xget(item, MUIA_Menuitem_Checked) != 0;
        bool toggle = xget(item, MUIA_Menuitem_Toggle) != 0;
        SetAttrs(item, MUIA_Menuitem_Checked, toggle ? !checked : TRUE);
    }
    SetAttrs(item, MUIA_Menuitem_Trigger, (IPTR)item);
    DoMethod(target, MUIM_ContextMenuChoice, item);
}

// The rows of the first level: the only menu's title and items, or the strip's menus.
std::vector<Row> firstRows(Object *strip)
{
    std::vector<Row> menus = rowsOf(strip);
    if (menus.size() != 1)
        return menus;
    std::vector<Row> rows = {{menus[0].object, true}};
    for (const Row &row : rowsOf(menus[0].object))
        rows.push_back(row);
    return rows;
}

} // namespace

bool muiContextMenuEvent(Object *window, Object *hit, const struct IntuiMessage &im)
{
    Object *offering = nullptr;
    for (Object *p = hit; p && muiIsArea(p); p = _parent(p)) {
        if (muiArea(p)->contextMenu) {
            offering = p;
            break;
        }
    }
    if (!offering || !muiEnabled(offering))
        return false;
    closeMenu();
    Object *strip = (Object *)DoMethod(
        offering, MUIM_ContextMenuBuild, (IPTR)(SIPTR)im.MouseX, (IPTR)(SIPTR)im.MouseY);
    LONG left = 0, top = 0;
    if (!muiIsInstance(strip, g_muiMenustripClass) || !muiOpenWindowOf(offering)
        || !muiWindowScreenPos(window, &left, &top))
        return false;
    std::vector<Row> rows = firstRows(strip);
    if (rows.empty())
        return false;
    g_session.reset(new (std::nothrow) MenuSession());
    if (!g_session)
        return false;
    g_session->window = window;
    g_session->target = offering;
    g_session->strip = strip;
    std::unique_ptr<MenuLevel> level(new (std::nothrow) MenuLevel(0, rows));
    if (!level || !level->show(window, left + im.MouseX, top + im.MouseY)) {
        closeMenu();
        return false;
    }
    g_session->levels.push_back(std::move(level));
    return true;
}

void muiContextMenuForget(Object *obj)
{
    if (g_session && (g_session->target == obj || g_session->window == obj))
        closeMenu();
}
