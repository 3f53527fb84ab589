#pragma once

class QThread;

// Starts the thread and keeps serving this thread's events until it has finished: the window
// stays responsive while a fetch runs in its own thread.
void runServingEvents(QThread &thread);
