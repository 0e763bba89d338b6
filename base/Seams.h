#pragma once
// Points where a test may hold the program at one moment, so that a fault strikes exactly
// there every time (a server stopped between a job's rows and its outcome). Nothing
// happens at a point unless a test program installed a hook: the programs as shipped
// never do.
namespace seams {

using Hook = void (*)(const char* point);

void setHook(Hook hook);
// Called by the program where a test may hold it; returns at once without a hook.
void reach(const char* point);

} // namespace seams
