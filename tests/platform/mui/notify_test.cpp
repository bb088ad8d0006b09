// Custom classes on built-in and custom classes, and notifications: values, triggers, targets,
// chains, loops and MUIA_NoNotify.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"

namespace {

// A custom class on Notify with one attribute that keeps its last value and a method that
// records its arguments.
enum : Tag { REC_Value = TAG_USER + 0x0E001 };
enum : IPTR { REC_Record = 0xE101, REC_Count = 0xE102 };

// The dispatcher stores a pointer to the vector because instance data is raw memory that no
// constructor runs on. The vector is made with new in OM_NEW and belongs to the object until
// OM_DISPOSE deletes it.
struct RecorderData {
    LONG value;
    LONG zeroed[16];
    std::vector<std::vector<IPTR>> *calls;
};

IPTR recorderDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // During OM_NEW obj is the class rather than an instance, so data means nothing there and that
    // case takes INST_DATA from the object the superclass returned.
    RecorderData *data = (RecorderData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made)
            ((RecorderData *)INST_DATA(cl, made))->calls = new std::vector<std::vector<IPTR>>();
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // The vector must go before the superclass call, which frees the instance data holding the
        // pointer.
        delete data->calls;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        struct TagItem *tag = FindTagItem(REC_Value, ((struct opSet *)msg)->ops_AttrList);
        // The value is stored before the superclass sees the set, because Notify fires
        // notifications from there and whatever they trigger may read REC_Value back. A set
        // without REC_Value leaves the old value alone.
        if (tag)
            data->value = (LONG)tag->ti_Data;
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET:
        // The value is a signed LONG, so it goes through SIPTR to keep its sign when widened to
        // IPTR.
        if (((struct opGet *)msg)->opg_AttrID == REC_Value) {
            *((struct opGet *)msg)->opg_Storage = (IPTR)(SIPTR)data->value;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    case REC_Record: {
        // The message is an array of words with the method ID first, so words[1] and words[2] are
        // the two arguments. A sender must supply both, which is why the recording notifications
        // here count three words.
        IPTR *words = (IPTR *)msg;
        data->calls->push_back({words[1], words[2]});
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

class Notifications : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mcc = MUI_CreateCustomClass(
            nullptr, MUIC_Notify, nullptr, sizeof(RecorderData), recorderDispatcher);
    }
    Object *make() { return NewObject(mcc->mcc_Class, nullptr, TAG_DONE); }
    // The reference points into the object's own vector and ends with the object, so tests read it
    // before disposing of the target.
    static std::vector<std::vector<IPTR>> &calls(Object *obj)
    {
        return *((RecorderData *)INST_DATA(mcc->mcc_Class, obj))->calls;
    }
    static struct MUI_CustomClass *mcc;
};
struct MUI_CustomClass *Notifications::mcc = nullptr;

TEST_F(Notifications, FireOnTheValueOrEveryTimeWithTheTriggerValue)
{
    Object *source = make();
    Object *target = make();
    ASSERT_NE(source, nullptr);
    // The 3 after the target counts the words of the method that follow: REC_Record, 100 and the
    // placeholder, which is replaced by the new value when the notification fires.
    DoMethod(source, MUIM_Notify, REC_Value, 3, target, 3, REC_Record, 100, MUIV_TriggerValue);
    DoMethod(source, MUIM_Notify, REC_Value, MUIV_EveryTime, target, 3, REC_Record, 200,
        MUIV_NotTriggerValue);
    SetAttrs(source, REC_Value, 1);
    SetAttrs(source, REC_Value, 3);
    SetAttrs(source, REC_Value, 3); // a set of the same value notifies again
    // Setting 1 matches only the every-time notification, whose negated value is 0, giving {200,
    // 0}. Each set of 3 fires both in the order they were added, giving {100, 3} and then {200,
    // 0}.
    std::vector<std::vector<IPTR>> expected = {{200, 0}, {100, 3}, {200, 0}, {100, 3}, {200, 0}};
    EXPECT_EQ(calls(target), expected);
    SetAttrs(source, REC_Value, 0);
    // MUIV_NotTriggerValue is a logical negation, so a value of 0 arrives as 1.
    EXPECT_EQ(calls(target).back(), (std::vector<IPTR> {200, 1}));
    MUI_DisposeObject(source);
    MUI_DisposeObject(target);
}

TEST_F(Notifications, NoNotifySuppressesEveryNotificationOfTheSet)
{
    Object *source = make();
    Object *target = make();
    DoMethod(source, MUIM_Notify, REC_Value, MUIV_EveryTime, target, 3, REC_Record, 1,
        MUIV_TriggerValue);
    // MUIA_NoNotify covers the set it is part of; MUIM_NoNotifySet below does the same for a
    // single attribute.
    SetAttrs(source, MUIA_NoNotify, TRUE, REC_Value, 7);
    DoMethod(source, MUIM_NoNotifySet, REC_Value, 8);
    EXPECT_TRUE(calls(target).empty());
    EXPECT_EQ(xget(source, REC_Value), 8u); // the value itself is set
    DoMethod(source, MUIM_Set, REC_Value, 9);
    // A single entry proves both that the silent sets were not delivered late and that suppression
    // did not stick to the object.
    EXPECT_EQ(calls(target), (std::vector<std::vector<IPTR>> {{1, 9}}));
    MUI_DisposeObject(source);
    MUI_DisposeObject(target);
}

TEST_F(Notifications, ChainsPassValuesOnAndLoopsStop)
{
    Object *a = make(), *b = make(), *c = make();
    // a -> b -> c by MUIM_Set, and back from c to a: the loop must end.
    DoMethod(
        a, MUIM_Notify, REC_Value, MUIV_EveryTime, b, 3, MUIM_Set, REC_Value, MUIV_TriggerValue);
    DoMethod(
        b, MUIM_Notify, REC_Value, MUIV_EveryTime, c, 3, MUIM_Set, REC_Value, MUIV_TriggerValue);
    DoMethod(
        c, MUIM_Notify, REC_Value, MUIV_EveryTime, a, 3, MUIM_Set, REC_Value, MUIV_TriggerValue);
    // Added last on c, this one counts how often c notifies. A loop that went round a second time
    // would leave more than one entry.
    DoMethod(c, MUIM_Notify, REC_Value, MUIV_EveryTime, c, 3, REC_Record, 0, MUIV_TriggerValue);
    SetAttrs(a, REC_Value, 42);
    EXPECT_EQ(xget(b, REC_Value), 42u);
    EXPECT_EQ(xget(c, REC_Value), 42u);
    EXPECT_EQ(calls(c).size(), 1u);
    MUI_DisposeObject(a);
    MUI_DisposeObject(b);
    MUI_DisposeObject(c);
}

TEST_F(Notifications, SpecialTargetsResolveWhenTheNotificationFires)
{
    Object *member = MUI_NewObject(MUIC_Rectangle);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, member);
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, group);
    // Each object now belongs to the one around it, so disposing of the application at the end
    // frees all four.
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Window, window);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(_app(member), app);
    EXPECT_EQ(_win(member), window);
    EXPECT_EQ(_parent(member), group);
    EXPECT_EQ(xget(member, MUIA_WindowObject), (IPTR)window);
    // Self and the application: a user-data set on the object, a return ID on the application.
    DoMethod(
        member, MUIM_Notify, MUIA_Selected, TRUE, MUIV_Notify_Self, 3, MUIM_Set, MUIA_UserData, 77);
    DoMethod(member, MUIM_Notify, MUIA_Selected, TRUE, MUIV_Notify_Application, 2,
        MUIM_Application_ReturnID, 5);
    // This one waits for FALSE, so the set to TRUE below must leave the window's user data
    // untouched.
    DoMethod(member, MUIM_Notify, MUIA_Selected, FALSE, MUIV_Notify_Window, 3, MUIM_Set,
        MUIA_UserData, 99);
    SetAttrs(member, MUIA_Selected, TRUE);
    EXPECT_EQ(xget(member, MUIA_UserData), 77u);
    ULONG signals = 0;
    // The return ID is held by the application until its input method is called, which then
    // answers 5.
    EXPECT_EQ(DoMethod(app, MUIM_Application_NewInput, &signals), 5u);
    SetAttrs(member, MUIA_Selected, FALSE);
    EXPECT_EQ(xget(window, MUIA_UserData), 99u);
    MUI_DisposeObject(app);
}

// The message points at the words after the hook in the method call, and h_Data at the caller's
// result. With words 3 and 4 the result is the object's address plus 7.
IPTR hookSum(struct Hook *hook, APTR object, APTR message)
{
    IPTR *words = (IPTR *)message;
    *(IPTR *)hook->h_Data = (IPTR)object + words[0] + words[1];
    // This value comes back as the result of MUIM_CallHook.
    return 1;
}

TEST_F(Notifications, CallHookPassesTheObjectAndTheWords)
{
    Object *obj = make();
    IPTR result = 0;
    struct Hook hook = {{nullptr, nullptr}, hookSum, nullptr, &result};
    EXPECT_EQ(DoMethod(obj, MUIM_CallHook, &hook, 3, 4), 1u);
    EXPECT_EQ(result, (IPTR)obj + 7);
    // The same through a notification.
    DoMethod(obj, MUIM_Notify, REC_Value, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook, &hook,
        10, MUIV_TriggerValue);
    // The placeholder becomes 5, so the hook adds 10 and 5 to the object's address.
    SetAttrs(obj, REC_Value, 5);
    EXPECT_EQ(result, (IPTR)obj + 15);
    MUI_DisposeObject(obj);
}

TEST_F(Notifications, UserDataObjectIDAndFindUData)
{
    Object *inner = MUI_NewObject(MUIC_Rectangle, MUIA_UserData, 102);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle),
        MUIA_Group_Child, MUI_NewObject(MUIC_Group, MUIA_Group_Child, inner), MUIA_UserData, 100,
        MUIA_ObjectID, 1000);
    EXPECT_EQ(xget(group, MUIA_ObjectID), 1000u);
    // The search goes down through nested groups, as inner sits two levels below. It also
    // considers the object it starts from, and answers 0 when nothing matches.
    EXPECT_EQ(DoMethod(group, MUIM_FindUData, 102), (IPTR)inner);
    EXPECT_EQ(DoMethod(group, MUIM_FindUData, 100), (IPTR)group);
    EXPECT_EQ(DoMethod(group, MUIM_FindUData, 55), 0u);
    MUI_DisposeObject(group);
}

// Custom classes: on a built-in class, on another custom class, their IDs and counters.
struct LevelData {
    // Both classes use this struct, but each has its own copy inside the object.
    int level;
    int zero[32];
};

// Both dispatchers append here, so the entries show the order of calls across the classes. It is
// cleared before each step that is checked.
std::vector<std::string> g_trace;

IPTR lowerDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_NEW) {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            LevelData *data = (LevelData *)INST_DATA(cl, made);
            // Instance data must arrive zeroed, before the class writes anything to it.
            for (int z : data->zero)
                EXPECT_EQ(z, 0);
            data->level = 1;
            g_trace.push_back("lower new");
        }
        return (IPTR)made;
    }
    if (msg->MethodID == MUIM_AskMinMax) {
        // Noted before the superclass call, unlike OM_NEW, so the outermost class comes first in
        // the trace for this method.
        g_trace.push_back("lower minmax");
        return DoSuperMethodA(cl, obj, msg);
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR upperDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_NEW) {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            ((LevelData *)INST_DATA(cl, made))->level = 2;
            g_trace.push_back("upper new");
        }
        return (IPTR)made;
    }
    if (msg->MethodID == MUIM_AskMinMax) {
        g_trace.push_back("upper minmax");
        return DoSuperMethodA(cl, obj, msg);
    }
    return DoSuperMethodA(cl, obj, msg);
}

TEST(CustomClasses, StackOnBuiltInAndCustomClasses)
{
    struct Library *mui = OpenLibrary(MUIMASTER_NAME, 20);
    ASSERT_NE(mui, nullptr);
    EXPECT_GE(mui->lib_Version, 20);
    struct MUI_CustomClass *lower
        = MUI_CreateCustomClass(mui, MUIC_Virtgroup, nullptr, sizeof(LevelData), lowerDispatcher);
    ASSERT_NE(lower, nullptr);
    lower->mcc_Class->cl_ID = "LowerClass";
    struct MUI_CustomClass *upper
        = MUI_CreateCustomClass(mui, nullptr, lower, sizeof(LevelData), upperDispatcher);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->mcc_Super, lower->mcc_Class);
    EXPECT_STREQ(lower->mcc_Class->cl_ID, "LowerClass");

    g_trace.clear();
    Object *obj = NewObject(upper->mcc_Class, nullptr, MUIA_Virtgroup_Top, 0, TAG_DONE);
    ASSERT_NE(obj, nullptr);
    // Construction runs from the bottom up, since each class notes itself after its superclass has
    // succeeded.
    EXPECT_EQ(g_trace, (std::vector<std::string> {"lower new", "upper new"}));
    // The upper class wrote 2 to its own copy; a 1 here shows that the two instance areas do not
    // overlap.
    EXPECT_EQ(((LevelData *)INST_DATA(lower->mcc_Class, obj))->level, 1);
    EXPECT_EQ(((LevelData *)INST_DATA(upper->mcc_Class, obj))->level, 2);
    // The object is still a virtual group underneath.
    IPTR top = 99;
    // top starts at 99 so that the 0 must have been written by the call.
    EXPECT_TRUE(GetAttr(MUIA_Virtgroup_Top, obj, &top));
    EXPECT_EQ(top, 0u);
    g_trace.clear();
    struct MUI_MinMax mm = {};
    DoMethod(obj, MUIM_AskMinMax, &mm);
    EXPECT_EQ(g_trace, (std::vector<std::string> {"upper minmax", "lower minmax"}));

    // A class can be deleted only when nothing depends on it: lower still has upper as a subclass,
    // and upper still has obj. After the disposal upper has to go first, which then releases
    // lower.
    EXPECT_FALSE(MUI_DeleteCustomClass(lower)); // a subclass and an object live
    EXPECT_FALSE(MUI_DeleteCustomClass(upper));
    MUI_DisposeObject(obj);
    EXPECT_TRUE(MUI_DeleteCustomClass(upper));
    EXPECT_TRUE(MUI_DeleteCustomClass(lower));
    EXPECT_EQ(MUI_CreateCustomClass(mui, "NoSuch.mui", nullptr, 4, lowerDispatcher), nullptr);
    CloseLibrary(mui);
}

TEST(CustomClasses, ANullChildFailsTheGroupAndTheOtherChildrenGo)
{
    Object *kept = newProbe(5, 5);
    ASSERT_NE(kept, nullptr);
    struct IClass *cl = probeClass()->mcc_Class;
    // The count already includes kept. The failed group disposes of the child it was given, so the
    // count drops by one and kept must not be used afterwards.
    ULONG before = cl->cl_ObjectCount;
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, kept, MUIA_Group_Child, nullptr);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(cl->cl_ObjectCount, before - 1);
    EXPECT_EQ(MUI_NewObject("Nothing.mui"), nullptr);
    // A window without the root it was given fails too.
    EXPECT_EQ(MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, nullptr), nullptr);
}

} // namespace
