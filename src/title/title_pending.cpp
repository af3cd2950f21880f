// Placeholder of the title screen: an empty frame until the screen exists.
#include "title/title.h"

void TitleFrame() {}
