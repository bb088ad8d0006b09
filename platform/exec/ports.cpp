// Message ports. One lock guards every port's queue: a queue operation is a few pointer moves,
// and a single lock keeps a message that moves between ports consistent.
#include <mutex>

#include "exec_private.h"

namespace {
std::mutex g_portLock;

void queueMessage(struct MsgPort *port, struct Message *message)
{
    // The owner is signalled while the lock is held: once it can take the message, it may
    // delete the port, or end its task, before a signal sent afterwards would reach them.
    std::lock_guard<std::mutex> guard(g_portLock);
    AddTail(&port->mp_MsgList, &message->mn_Node);
    if (port->mp_Flags == PA_SIGNAL && port->mp_SigTask)
        Signal((struct Task *)port->mp_SigTask, 1u << port->mp_SigBit);
}
} // namespace

struct MsgPort *CreateMsgPort(void)
{
    BYTE bit = AllocSignal(-1);
    if (bit < 0)
        return nullptr;
    struct MsgPort *port = (struct MsgPort *)AllocVec(sizeof(struct MsgPort), MEMF_CLEAR);
    if (!port) {
        FreeSignal(bit);
        return nullptr;
    }
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    port->mp_SigBit = (UBYTE)bit;
    port->mp_SigTask = FindTask(nullptr);
    NewList(&port->mp_MsgList);
    return port;
}

void DeleteMsgPort(struct MsgPort *port)
{
    if (!port)
        return;
    FreeSignal((BYTE)port->mp_SigBit);
    FreeVec(port);
}

void PutMsg(struct MsgPort *port, struct Message *message)
{
    message->mn_Node.ln_Type = NT_MESSAGE;
    queueMessage(port, message);
}

struct Message *GetMsg(struct MsgPort *port)
{
    std::lock_guard<std::mutex> guard(g_portLock);
    return (struct Message *)RemHead(&port->mp_MsgList);
}

void ReplyMsg(struct Message *message)
{
    struct MsgPort *reply = message->mn_ReplyPort;
    if (!reply) {
        message->mn_Node.ln_Type = NT_FREEMSG;
        return;
    }
    message->mn_Node.ln_Type = NT_REPLYMSG;
    queueMessage(reply, message);
}

struct Message *WaitPort(struct MsgPort *port)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(g_portLock);
            if (!IsListEmpty(&port->mp_MsgList))
                return (struct Message *)port->mp_MsgList.lh_Head;
        }
        Wait(1u << port->mp_SigBit);
    }
}
