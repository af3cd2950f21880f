// Placeholder of the configuration screen: an empty frame until it exists.
#include "config/config.h"

void ConfigFrame() {}
