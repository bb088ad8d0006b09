// The GUI task's side of the upload job: the window's network-process object, Start, Stop (the
// Abort button, the close gadget and the job's own end) and the 100 ms tick that moves the
// gauge. All of it runs in the GUI task.
#pragma once

#include "platform/mui/mui.h"

struct BrowserData;
struct MUIP_Browser_Stop;

// Makes the window's network-process object (not launched); networkProcess stays NULL when it
// cannot be made, and Start then does nothing.
void uploadControlMakeProcess(struct IClass *cl, Object *window, struct BrowserData *data);

// MUIM_Browser_Start: takes the job's settings, album and tiles, disables the controls that
// could change them, shows the gauge, wakes the network process and starts the tick. 0.
IPTR uploadControlStart(Object *window, struct BrowserData *data);

// MUIM_Browser_Stop: asks the job to stop; when the job is over (finished, or no job record
// left) brings the controls back and puts what the job made of the album into it. Closing the
// window quits the application at once, also during a job: its disposal ends the network
// process, whose transfer lets go as soon as the process is asked to end. 0.
IPTR uploadControlStop(Object *window, struct BrowserData *data, struct MUIP_Browser_Stop *msg);

// MUIM_Browser_Tick: " Aborting..." behind the gauge's text once an abort is asked for, and the
// upload percent on the gauge. 0.
IPTR uploadControlTick(struct BrowserData *data);

// Removes the tick when it is installed.
void uploadControlRemoveTick(struct BrowserData *data);
