// Compiled as a file of the core floor is: the platform floor's header must not be found.
#include "platform/Ui.h"
