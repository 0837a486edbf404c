// The four-operator FM model. Not written yet: until it is, its instruments end
// at their first render call and sound silent.

#include "sound/DrumVoice.h"

namespace dk
{

void GenVoice::renderFm(float*, int)
{
    active = false;
}

} // namespace dk
