// The modal and physical models. Not written yet: until they are, their
// instruments end at their first render call and sound silent.

#include "sound/DrumVoice.h"

namespace dk
{

// The exciter length is set here once the models exist.
void GenVoice::startPhys()
{
    phys.exciterLeft = 0;
}

void GenVoice::renderPhys(float*, int)
{
    active = false;
}

} // namespace dk
