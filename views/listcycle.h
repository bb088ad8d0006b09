// ListcycleClass: a horizontal group whose one child is a cycle gadget showing the node names of
// an exec list (the browser window's album list). The gadget's MUIA_Cycle_Active is read, set and
// notified on the group; set to -1 it chooses the list's last node. All of it is for the GUI
// task only.
#pragma once

#include "platform/exec/lists.h"
#include "platform/mui/mui.h"

enum : Tag {
    // I S struct List *: the list whose node names (ln_Name, not copied) are the entries, not
    // owned; the list and its names must outlive the gadget or be replaced by a new set before
    // they change. A set rebuilds the cycle at once, keeping the chosen index and notifying
    // nobody.
    MUIA_Listcycle_List = 0x80003001
};

enum : IPTR {
    MUIM_Listcycle_Rebuild = 0x3101 // (): makes the cycle again from the list; answers 0
};

// Instance data of ListcycleClass; starts zeroed.
struct ListcycleData {
    Object *cycle;         // the current Cycle.mui child, NULL when there is none
    struct List *nodeList; // from MUIA_Listcycle_List, not owned
    STRPTR *labels;        // the node names in list order, then NULL; the array is owned
};

// Makes the class on Group.mui; FALSE when that fails. Called once, at start-up.
BOOL listcycleCreateClass(void);
// Frees the class; FALSE (and the class kept) while objects of it live. TRUE when there is none.
BOOL listcycleDeleteClass(void);
// The class to make gadgets of (NewObject(listcycleGetClass(), NULL, ...)), and its MCC; NULL
// before listcycleCreateClass.
struct IClass *listcycleGetClass(void);
struct MUI_CustomClass *listcycleGetMcc(void);
// The class's dispatcher, reached through its objects.
IPTR listcycleDispatcher(struct IClass *cl, Object *obj, Msg msg);
