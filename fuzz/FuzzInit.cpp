// libFuzzer's start-up hook, shared by every fuzz target.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialiseOnce();
    return 0;
}
