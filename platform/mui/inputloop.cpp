// The input loop of the applications: display input, methods pushed from any task, input
// handlers and timers, and the waker that lets the GUI task sleep in Wait until one of them
// (or an exec signal) needs it.
//
// Every application has one signal bit of the GUI task. Wait blocks in the display (the task's
// waker); when the display reports input, a timer or delayed push falls due, or another task
// pushes a method, the application's bit is set, Wait returns and the next NewInput handles
// what is due.
#include <algorithm>
#include <chrono>

#include "application_private.h"
#include "gadgets_private.h"

namespace {

std::mutex g_appsLock; // guards the list of applications
std::vector<Object *> g_apps;

void wakeGui(APTR)
{
    if (const struct DisplayBackend *display = DisplayCurrent())
        display->wake();
}

// The earliest time anything of the application falls due; UINT64_MAX for never.
uint64_t nextDue(ApplicationInstance *a)
{
    uint64_t due = UINT64_MAX;
    for (struct MUI_InputHandlerNode *node : a->inputHandlers)
        if (node->ihn_Flags & MUIIHNF_TIMER)
            due = std::min<uint64_t>(due, node->ihn_Due);
    std::lock_guard<std::mutex> guard(a->pushLock);
    for (const PushedMethod &push : a->pushes)
        due = std::min(due, push.due);
    return due;
}

// Wait's blocking step in the GUI task: sleep in the display until input, a wake or the next
// due time, then let every application look.
void blockGui(APTR)
{
    ULONG pending = SetSignal(0, 0);
    ULONG masks = 0;
    const struct DisplayBackend *display = nullptr;
    uint64_t due = UINT64_MAX;
    struct Task *self = FindTask(nullptr);
    {
        std::lock_guard<std::mutex> guard(g_appsLock);
        for (Object *app : g_apps) {
            ApplicationInstance *a = appData(app);
            if (a->task != self)
                continue;
            masks |= a->signalMask;
            display = a->display;
            // An application whose bit is already set needs no timer: it runs at its next
            // NewInput anyway, and waiting for its due time again would never sleep.
            if (!(pending & a->signalMask))
                due = std::min(due, nextDue(a));
        }
    }
    if (!display)
        return;
    LONG timeout = -1;
    if (due != UINT64_MAX) {
        uint64_t now = muiNowMillis();
        timeout = due <= now ? 0 : (LONG)std::min<uint64_t>(due - now, 0x7FFFFFFF);
    }
    display->waitEvent(timeout);
    SetSignal(masks, masks);
}

bool ownsWindow(Object *app, Object *window)
{
    return muiListContains(&appData(app)->windows, window);
}

void dispatchDisplayEvents(Object *app)
{
    const struct DisplayBackend *display = appData(app)->display;
    struct DisplayEvent event;
    while (display->nextEvent(&event)) {
        Object *window = (Object *)event.userData;
        Object *owner = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_appsLock);
            for (Object *each : g_apps)
                if (ownsWindow(each, window))
                    owner = each;
        }
        if (owner)
            muiWindowEvent(window, event);
        else
            muiPopupDisplayEvent(event);
    }
}

void runPushes(ApplicationInstance *a)
{
    uint64_t before;
    {
        std::lock_guard<std::mutex> guard(a->pushLock);
        before = a->pushSequence;
    }
    // Methods pushed while these run wait for the next pass, so a method that pushes itself
    // cannot hold the loop.
    for (;;) {
        PushedMethod push;
        {
            std::lock_guard<std::mutex> guard(a->pushLock);
            uint64_t now = muiNowMillis();
            auto it = std::find_if(a->pushes.begin(), a->pushes.end(),
                [&](const PushedMethod &p) { return p.sequence < before && p.due <= now; });
            if (it == a->pushes.end())
                return;
            push = std::move(*it);
            a->pushes.erase(it);
        }
        DoMethodA(push.target, (Msg)push.words.data());
    }
}

bool registered(ApplicationInstance *a, struct MUI_InputHandlerNode *node)
{
    return std::find(a->inputHandlers.begin(), a->inputHandlers.end(), node)
        != a->inputHandlers.end();
}

void runInputHandlers(ApplicationInstance *a, ULONG signals)
{
    std::vector<struct MUI_InputHandlerNode *> snapshot = a->inputHandlers;
    uint64_t now = muiNowMillis();
    for (struct MUI_InputHandlerNode *node : snapshot) {
        if (!registered(a, node))
            continue; // an earlier handler removed it
        if (node->ihn_Flags & MUIIHNF_TIMER) {
            if (node->ihn_Due > now)
                continue;
            // A late GUI skips the ticks it missed rather than running them in a burst.
            node->ihn_Due = now + std::max<ULONG>(node->ihn_Millis, 1);
        } else if (!(signals & node->ihn_Signals)) {
            continue;
        }
        DoMethod(node->ihn_Object, (IPTR)node->ihn_Method);
    }
}

} // namespace

uint64_t muiNowMillis(void)
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool muiAppAttach(Object *app)
{
    ApplicationInstance *a = appData(app);
    a->task = FindTask(nullptr);
    a->signalBit = AllocSignal(-1);
    if (a->signalBit < 0)
        return false;
    a->signalMask = 1u << a->signalBit;
    a->display = DisplayOpen();
    if (!a->display) {
        FreeSignal(a->signalBit);
        a->signalBit = -1;
        return false;
    }
    bool first;
    {
        std::lock_guard<std::mutex> guard(g_appsLock);
        first = std::none_of(g_apps.begin(), g_apps.end(),
            [&](Object *other) { return appData(other)->task == a->task; });
        g_apps.push_back(app);
    }
    if (first)
        SetTaskWaker(a->task, wakeGui, blockGui, nullptr);
    return true;
}

void muiAppDetach(Object *app)
{
    ApplicationInstance *a = appData(app);
    bool last;
    {
        std::lock_guard<std::mutex> guard(g_appsLock);
        g_apps.erase(std::remove(g_apps.begin(), g_apps.end(), app), g_apps.end());
        last = std::none_of(g_apps.begin(), g_apps.end(),
            [&](Object *other) { return appData(other)->task == a->task; });
    }
    if (last && a->task)
        SetTaskWaker(a->task, nullptr, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> guard(a->pushLock);
        a->pushes.clear();
    }
    if (a->signalBit >= 0) {
        SetSignal(0, a->signalMask);
        FreeSignal(a->signalBit);
    }
    a->signalBit = -1;
    a->signalMask = 0;
    if (a->display)
        DisplayClose();
    a->display = nullptr;
}

void muiAppForget(Object *obj)
{
    std::lock_guard<std::mutex> guard(g_appsLock);
    for (Object *app : g_apps) {
        ApplicationInstance *a = appData(app);
        std::lock_guard<std::mutex> pushGuard(a->pushLock);
        a->pushes.remove_if([&](const PushedMethod &push) { return push.target == obj; });
        if (muiIsArea(obj) || muiIsKind(obj, MUI_NF_WINDOW)) {
            // Timers of an object that goes away would call into freed memory.
            a->inputHandlers.erase(
                std::remove_if(a->inputHandlers.begin(), a->inputHandlers.end(),
                    [&](struct MUI_InputHandlerNode *node) { return node->ihn_Object == obj; }),
                a->inputHandlers.end());
        }
    }
}

IPTR muiAppPushMethod(Object *app, struct MUIP_Application_PushMethod *msg)
{
    ApplicationInstance *a = appData(app);
    ULONG count = (ULONG)msg->count;
    ULONG words = count & 0xFF;
    if (!msg->dest || words == 0)
        return FALSE;
    uint64_t delay = (count & MUIV_PushMethod_Delay) ? (count >> 8) & 0xFFFFF : 0;
    try {
        PushedMethod push;
        push.target = msg->dest;
        push.words.assign(msg->words, msg->words + words);
        push.words.push_back(0);
        push.due = muiNowMillis() + delay;
        std::lock_guard<std::mutex> guard(a->pushLock);
        if (count & MUIV_PushMethod_Unique)
            a->pushes.remove_if([&](const PushedMethod &other) {
                return other.target == push.target && other.words == push.words;
            });
        push.sequence = a->pushSequence++;
        a->pushes.push_back(std::move(push));
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
    Signal(a->task, a->signalMask);
    return TRUE;
}

void muiAppAddInputHandler(Object *app, struct MUI_InputHandlerNode *node)
{
    ApplicationInstance *a = appData(app);
    if (!node || registered(a, node))
        return;
    node->ihn_Due = muiNowMillis() + std::max<ULONG>(node->ihn_Millis, 1);
    a->inputHandlers.push_back(node);
}

void muiAppRemInputHandler(Object *app, struct MUI_InputHandlerNode *node)
{
    ApplicationInstance *a = appData(app);
    a->inputHandlers.erase(std::remove(a->inputHandlers.begin(), a->inputHandlers.end(), node),
        a->inputHandlers.end());
}

IPTR muiAppNewInput(Object *app, ULONG *signals)
{
    ApplicationInstance *a = appData(app);
    ULONG arrived = signals ? *signals : 0;
    SetSignal(0, a->signalMask);
    dispatchDisplayEvents(app);
    runPushes(a);
    runInputHandlers(a, arrived);
    {
        APTR state = a->windows.lh_Head;
        Object *window;
        while ((window = NextObject(&state)) != nullptr)
            muiWindowFlush(window);
    }
    ULONG wanted = a->signalMask;
    for (struct MUI_InputHandlerNode *node : a->inputHandlers)
        if (!(node->ihn_Flags & MUIIHNF_TIMER))
            wanted |= node->ihn_Signals;
    if (signals)
        *signals = wanted;
    bool morePushes;
    {
        std::lock_guard<std::mutex> guard(a->pushLock);
        uint64_t now = muiNowMillis();
        morePushes = std::any_of(a->pushes.begin(), a->pushes.end(),
            [&](const PushedMethod &push) { return push.due <= now; });
    }
    if (a->returnIDs.empty()) {
        if (morePushes)
            SetSignal(a->signalMask, a->signalMask);
        return 0;
    }
    IPTR id = a->returnIDs.front();
    a->returnIDs.pop_front();
    if (!a->returnIDs.empty() || morePushes)
        SetSignal(a->signalMask, a->signalMask); // the next Wait comes back at once
    return id;
}
